// "MX Lookup Properties": what the send service does when an MX lookup fails, how long MX records and
// non-existent domains are cached, TLS for other domains, and the domains with their TLS policies for
// direct connections. The dialog keeps its values; Apply writes them into the send configuration, and the
// routing page calls it when the page itself applies, so cancelling the settings dialog after the
// dialog's OK keeps nothing.
#pragma once

#include "monitor/core/TLSDomainsWithPolicyList.h"
#include "platform/ui/CDialog.h"

class CSendServiceParams;
class DataManager;

class CMXAdvanceDlg : public CDialog {
 public:
  enum { IDD = 20012 };
  enum Control { kAlways = 2003, kNever = 2005, kMXCheck = 40313, kMXHours = 1071, kNEDCheck = 40314,
                 kNEDHours = 1102, kList = 1230, kAdd = 1231, kEdit = 1232, kDelete = 1233, kTLSForOthers = 1179,
                 kOK = 1128, kCancel = 1129 };
  explicit CMXAdvanceDlg(CWnd* parent = nullptr);

  void SetData(CSendServiceParams* params, DataManager* dataManager);
  // The values held by an earlier dialog's OK, shown again.
  void TakeValues(const CMXAdvanceDlg& other);
  // Writes the values into the configuration when the dialog or its list changed; sets the changed flag.
  void Apply();

  int m_bDirectConnect = TRUE;
  int m_bMXCaching = TRUE;
  int m_bNEDCaching = TRUE;
  UINT m_nMXCacheTime = 24;
  UINT m_nNEDCacheTime = 24;
  int m_bTLSForOthers = FALSE;
  bool m_bModified = false;
  // The TLS domains as last edited (kept when the window goes).
  std::vector<TLSDomain> m_tlsDomains;
  bool m_bListChanged = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDirect();
  void OnMXCache();
  void OnNEDCache();
  void OnTLSForOthers();
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnItemChanged(NMHDR*, LRESULT*);
  BOOL OnHelpInfo(HELPINFO*);
  BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*);
  // The settings dialog's page protocol: leaving is refused while a field fails its check; apply writes.
  LRESULT OnQueryLeave(WPARAM, LPARAM);
  LRESULT OnPageApply(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void CacheSwitch(int check, int edit, int& member, const UINT& hours);
  void UpdateButtons();
  // The policy list's domains and changed flag, taken before the window goes.
  void TakeList();

  CSendServiceParams* m_params = nullptr;
  DataManager* m_dataManager = nullptr;
  TLSDomainsWithPolicyList m_list;
};
