// The entry dialog of a directly connected mail relay (address, description, relay type, trusted, required
// encryption). It checks the address with the IP range validator and the description's characters; the
// page builds the MailRelay.
#pragma once

#include "platform/ui/CDialog.h"

class DataManager;

class CEditRelaySourceDlg : public CDialog {
 public:
  enum { IDD = 21008 };
  // The relay type's radio buttons run from kOutbound to kOpen.
  enum Control { kOutbound = 701, kInbound = 702, kBoth = 703, kOpen = 704, kRequireSSL = 1173, kTrusted = 1220,
                 kAddress = 1221, kDescription = 1044 };
  explicit CEditRelaySourceDlg(const DataManager* dataManager, CWnd* parent = nullptr);

  int m_nType = 0;  // MailRelay::RelayType 0-3
  BOOL m_bRequireSSL = FALSE;
  BOOL m_bTrusted = FALSE;
  CString m_strAddress;
  CString m_strDescription;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnType(UINT id);
  void OnRequireSSL();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  const DataManager* m_dataManager;
};

// The checks both dialogs run on OK: 0 when the fields pass, else the control to focus after the message.
int CheckRelayFields(CDialog& dialog, int addressId, int descriptionId, CString& address, CString& description);
