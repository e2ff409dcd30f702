// One send route in a dialog: "Domain Route properties" (a domain's route, or the default route with its
// domain fixed) and, as CEditSmartRelayHost, "Relay Host properties" (a relay host of a smart host, without
// domain and sub-domain fields). Both refuse on OK, in this order: an empty domain (61511), an empty host
// (61528), a preference that is not a number from 1 to 999 (1642), a domain named "default" outside the
// default route (61527), a port outside 1-65535 unless SMTPS is used (61526), with authentication a user
// name that is empty or holds ";" (1400), an empty password (1401), a confirmation that differs (1402),
// and with SMTPS an SMTPS port outside 1-65535 (61526). Domain and host are stored lower-cased; without
// authentication the user name and password are emptied.
#pragma once

#include "family/sysconfig/MailRoute.h"
#include "platform/ui/CDialog.h"

class DataManager;

class CDomainRouteDlg : public CDialog {
 public:
  enum { IDD = 178 };
  enum Control { kDomain = 12031, kHost = 12032, kPort = 13033, kPreference = 1199, kSubdomains = 1230, kAuth = 1066,
                 kUser = 1071, kPassword = 1087, kConfirm = 1088, kTLS = 1175, kAlways = 1176, kIfAvailable = 1177,
                 kSMTPS = 1178, kSMTPSPort = 1044 };
  CDomainRouteDlg(DataManager* dataManager, const MailRoute& route, BOOL defaultRouteMode, CWnd* parent = nullptr);

  // The route built at OK.
  const MailRoute& GetRoute() const { return m_route; }

  CString m_strDomain;
  CString m_strHost;
  CString m_strUser;
  CString m_strPassword;
  CString m_strConfirm;
  int m_bAuth = FALSE;
  int m_bTLS = FALSE;
  int m_nTLSOption = MailRoute::TLS_IF_AVAILABLE;
  int m_bIgnoreSubdomains = FALSE;
  BYTE m_bDefaultRouteMode = 0;

 protected:
  // The relay host dialog's template and control ids.
  struct Ids {
    int domain;  // 0: none
    int host;
    int port;
    int subdomains;  // 0: none
  };
  CDomainRouteDlg(UINT templateId, const Ids& ids, DataManager* dataManager, const MailRoute& route, CWnd* parent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAuthSwitch();
  void OnTLSSwitch();
  void OnOption(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  bool Refuse(UINT message, int focus);
  void ShowAuthState();
  void ShowTLSState();

  Ids m_ids;
  DataManager* m_dataManager;
  MailRoute m_route;
};

class CEditSmartRelayHost : public CDomainRouteDlg {
 public:
  enum { IDD = 1056 };
  // The relay host's own host and port edits; the other controls are those of the domain route dialog.
  enum Control { kHost = 1173, kPort = 1174 };
  CEditSmartRelayHost(DataManager* dataManager, const MailRoute& route, CWnd* parent = nullptr);

 protected:
  BOOL OnHelpInfo(HELPINFO*);
  DECLARE_MESSAGE_MAP()
};
