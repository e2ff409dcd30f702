// The footer rule's second configuration page, "Directory Entry Attributes" (dialog 548): the two query
// tables of the directory fill, each a grid of at most 32 rows over the frame control. The server table
// (servers offered from the configuration's directory profiles, queries typed) and the attribute table
// (attribute, tag, default value) are shown one at a time by the radio buttons; rows are added and removed,
// and a table is exported to or imported from a query file, lines in the wrong format going to the import
// log "RuleObjectFootersImport.log" in the installation root. Nothing is stored until SaveSettings.
#pragma once

#include <vector>

#include "Common/Gui/GridCtrl/ComboGridCtrl.h"
#include "family/pluginhost/ui/CConfigDialog.h"
#include "footerplugin/CFooter.h"
#include "family/kyrldap/QueryRows.h"
#include "family/kyrldap/ui/QueryFileDialogs.h"

class FootersPI_LDAP : public CConfigDialog {
 public:
  DECLARE_DYNAMIC(FootersPI_LDAP)
  enum { IDD = 548 };
  static constexpr int kServerGridId = 570;
  static constexpr int kAttributeGridId = 571;

  FootersPI_LDAP();
  ~FootersPI_LDAP() override;

  // CFooter::LoadQueryLists's result (0 with no store).
  int LoadSettings(IDataStore* pStore) override;
  // Both tables (from the grids once the page has been shown, else as loaded) written as "LDAPServer" and
  // "LDAPAttrib" of the store; CFooter::SaveQueryLists's result (0 with no store).
  int SaveSettings(IDataStore* pStore) override;
  BOOL ValidateSettings() override { return TRUE; }
  BOOL HasHelp() override { return TRUE; }
  UINT GetHelpID() override { return 584; }

  CComboGridCtrl& GetServerGrid() { return m_serverGrid; }
  CGridCtrl& GetAttributeGrid() { return m_attributeGrid; }

 protected:
  BOOL OnInitDialog() override;
  void OnAdd();
  void OnRemove();
  void OnRemoveAll();
  void OnServers();
  void OnAttributes();
  void OnImport();
  void OnExport();
  DECLARE_MESSAGE_MAP()

 private:
  bool ServersShown() const { return m_bServersShown; }
  CGridCtrl& ShownGrid();
  int ShownColumns() const;
  std::vector<queryrows::Row> GridRows(CGridCtrl& grid, int columns) const;
  void AppendRow(CGridCtrl& grid, const queryrows::Row& row);
  void Refit(CGridCtrl& grid);
  void ShowTable(bool servers);
  void FillImported(const std::vector<queryrows::Row>& parsed);
  queryfiledialogs::Texts FileTexts(UINT serversTitle, UINT attributesTitle) const;

  CFooter m_footer;
  CComboGridCtrl m_serverGrid{1, 2, 1, 0};
  CGridCtrl m_attributeGrid{1, 3, 1, 0};
  // The tables as loaded, kept for a save before (or without) the page being shown.
  std::vector<queryrows::Row> m_serverRows;
  std::vector<queryrows::Row> m_attributeRows;
  std::vector<CString> m_serverNames;
  bool m_bServersShown = true;
};
