// The "Accounts" page: the administrators of the management console, web administration and dashboard, a
// row each with its enabled box and its permission words; added, edited (one or several at once) and
// deleted through the account dialog, or taken over from a directory server. The accounts live in the
// queue data the page shares with the queue page (one object per settings dialog); the page keeps which
// directory connection each administrator came from and writes both back into the rules service parameters
// when the settings are applied.
#pragma once

#include <memory>
#include <vector>

#include "monitor/accounts/AdminDirectoryLinks.h"
#include "monitor/accounts/DirectoryUser.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/ui/CListCtrl.h"

class CKyrQueuesData;
class CRulesServiceParams;
class CServerConfigParams;

class CUserConfig : public CSettingsPage {
  DECLARE_DYNCREATE(CUserConfig)

 public:
  enum { IDD = 1009 };
  enum Control { kList = 1108, kAdd = 3020, kEdit = 3021, kDelete = 3022, kDirectory = 1131 };

  explicit CUserConfig(CWnd* parent = nullptr);
  ~CUserConfig() override;

  // The program folder and the rules service parameters (which must outlive the page); loads the accounts.
  void SetData(CString folder, CRulesServiceParams* rules, CServerConfigParams* server);

  // Makes administrators of the directory users that are not ones yet (message search, enabled, no password,
  // no queues), each linked with its directory connection; returns how many were administrators already.
  int TakeOverDirectoryUsers(const std::vector<DirectoryUser>& users);

  const AdminDirectoryLinks& Links() const { return m_links; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnShowWindow(BOOL show, UINT status);
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnDirectoryServer();
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnListDblClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<CString> AdminNames() const;
  void FillList(const CString& select);
  void UpdateButtons();
  void EditOne(const CString& name);
  void EditSeveral(const std::vector<CString>& names);
  std::vector<CString> SelectedNames() const;

  CString m_strFolder;
  CRulesServiceParams* m_pRules = nullptr;
  std::shared_ptr<CKyrQueuesData> m_queues;
  AdminDirectoryLinks m_links;
  CListCtrl m_list;
  bool m_bFilling = false;
};
