// One directory connection profile: its name, server, port, how the connection is secured, how the bind
// name is formed, the bind user and password and the search base.
#pragma once

#include "family/kyrldap/CLDAPProfile.h"
#include "platform/ui/CDialog.h"

class CLDAPProfileDlg : public CDialog {
 public:
  enum { IDD = 29121 };
  // kSecurity and kLogOn are the first radio buttons of their groups (plain, anonymous).
  enum Control { kName = 1001, kServer = 1002, kPort = 1003, kSecurity = 1004, kLDAPS = 1005, kStartTLS = 1006,
                 kLogOn = 1008, kUser = 1011, kPassword = 1012, kBase = 1013, kDomain = 1014 };
  CLDAPProfileDlg(const CLDAPProfile& profile, CWnd* parent);

  const CLDAPProfile& GetProfile() const { return m_profile; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  CLDAPProfile m_profile;
  CString m_strName, m_strServer, m_strUser, m_strPassword, m_strBase, m_strDomain;
  int m_nPort = CLDAPProfile::kDefaultPort;
  int m_nSecurity = CLDAPProfile::SSL_NONE;
  int m_nLogOn = CLDAPProfile::LOGON_ANONYMOUS;
};
