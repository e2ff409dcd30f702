// "Select Administrators from directory server": the table of directory queries (server, filter) kept in the
// configuration store, at most 32 rows, imported from and exported to query files; "Submit Query" runs the
// focused row's query on its directory server and lists the users found (newest above), whose boxes the
// user checks. OK stores the table and hands the checked users to the accounts page. The server names and
// profiles come from the rules administration server; without it the dialog shows no directory data, and
// OK then leaves the stored table alone (a table is saved only when it was loaded).
#pragma once

#include <memory>
#include <vector>

#include "Common/Gui/GridCtrl/ComboGridCtrl.h"
#include "family/kyrldap/CRulesAdminProfiles.h"
#include "family/kyrldap/QueryRows.h"
#include "family/kyrldap/ui/QueryFileDialogs.h"
#include "monitor/accounts/DirectoryUser.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class CLDAPUserConfig : public CDialog {
 public:
  enum { IDD = 32 };
  enum Control {
    kAdd = 1107, kRemove = 1032, kRemoveAll = 1252, kImport = 1112, kExport = 1249, kSubmit = 1250,
    kFrame = 1251, kResults = 1108, kGrid = 1260
  };
  static constexpr const wchar_t* kLogName = L"AccountsConfigurationImport.log";

  CLDAPUserConfig(const std::vector<CString>& adminNames, CWnd* parent = nullptr);
  ~CLDAPUserConfig() override;

  // After OK: the checked users, in the list's order.
  const std::vector<DirectoryUser>& ChosenUsers() const { return m_chosen; }
  CComboGridCtrl& GetGrid() { return m_grid; }
  // Whether the profiles and the stored table were loaded when the dialog started.
  bool HasDirectoryData() const { return m_bLoaded; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy();
  void OnAdd();
  void OnRemove();
  void OnRemoveAll();
  void OnImport();
  void OnExport();
  void OnSubmit();
  void OnResultActivate(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void SetUpGrid();
  void SetUpResults();
  void AppendRow(const queryrows::Row& row);
  std::vector<queryrows::Row> GridRows() const;
  void Refit();
  void RunQuery(const CString& server, const CString& query);
  void FillImported(const std::vector<queryrows::Row>& parsed);
  queryfiledialogs::Texts FileTexts(UINT title) const;

  std::vector<CString> m_adminNames;
  CRulesAdminProfiles m_profiles;
  std::vector<CString> m_serverNames;
  CComboGridCtrl m_grid{1, 2, 1, 0};
  CListCtrl m_results;
  std::vector<DirectoryUser> m_found;  // one a result row, in row order
  std::vector<DirectoryUser> m_chosen;
  bool m_bLoaded = false;
  // The stored queries were read; without them OK must not write the table over them.
  bool m_bQueriesLoaded = false;
};
