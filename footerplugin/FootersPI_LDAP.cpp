// The directory query page: the two grids, their rows, query files and the import log.
#include "footerplugin/FootersPI_LDAP.h"

#include "footerplugin/DirectoryServerNames.h"
#include "footerplugin/FooterResources.h"
#include "family/kyrldap/ui/QueryFileDialogs.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/AfxWin.h"

namespace {

// Control ids in dialog 548 used by the message map and OnInitDialog.
constexpr int kFrame = 553, kImport = 554, kExport = 555, kServers = 556, kAttributes = 557, kAdd = 558,
              kRemove = 559, kRemoveAll = 562;
// Shown by OnAdd when the shown table is full.
constexpr const wchar_t* kTooMany = L"Too many queries. Only 32 can be in the table at once.";
constexpr const wchar_t* kLogName = L"RuleObjectFootersImport.log";

// Writes the strings into fixed row 0, one column each from column 0, left-aligned and
// word-wrapped.
void SetHeadings(CGridCtrl& grid, std::initializer_list<const wchar_t*> headings) {
  int col = 0;
  for (const wchar_t* heading : headings) {
    GV_ITEM item;
    item.mask = GVIF_TEXT | GVIF_FORMAT;
    item.row = 0;
    item.col = col++;
    item.format = DT_LEFT | DT_WORDBREAK;
    item.text = heading;
    grid.SetItem(&item);
  }
}

}  // namespace

IMPLEMENT_DYNAMIC(FootersPI_LDAP, CConfigDialog)

BEGIN_MESSAGE_MAP(FootersPI_LDAP, CConfigDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_BN_CLICKED(kRemoveAll, OnRemoveAll)
  ON_BN_CLICKED(kServers, OnServers)
  ON_BN_CLICKED(kAttributes, OnAttributes)
  ON_BN_CLICKED(kImport, OnImport)
  ON_BN_CLICKED(kExport, OnExport)
END_MESSAGE_MAP()

FootersPI_LDAP::FootersPI_LDAP() : CConfigDialog(static_cast<UINT>(IDD)) {
  SetTemplateModule(amFooterResources());
  SetBuiltInTemplate(BuiltInFooterTemplate(IDD));
}

FootersPI_LDAP::~FootersPI_LDAP() = default;

// The result of Load is not returned; LoadQueryLists's result is. The rows are kept so that
// SaveSettings can write them even if the grids never exist.
int FootersPI_LDAP::LoadSettings(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  m_footer.Load(pStore);
  const int result = m_footer.LoadQueryLists();
  m_serverRows = queryrows::RowsOf(m_footer.GetQueryList(CFooter::kServerList), queryrows::kServerColumns);
  m_attributeRows = queryrows::RowsOf(m_footer.GetQueryList(CFooter::kAttributeList), queryrows::kAttributeColumns);
  return result;
}

// The server grid's window is checked because both grids are created together in OnInitDialog.
int FootersPI_LDAP::SaveSettings(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  if (m_serverGrid.m_hWnd != nullptr) {
    m_serverRows = GridRows(m_serverGrid, queryrows::kServerColumns);
    m_attributeRows = GridRows(m_attributeGrid, queryrows::kAttributeColumns);
  }
  // The record writes its tables into the store it last loaded.
  m_footer.Load(pStore);
  m_footer.SetQueryList(queryrows::StoredList(m_serverRows, queryrows::kServerColumns), CFooter::kServerList);
  m_footer.SetQueryList(queryrows::StoredList(m_attributeRows, queryrows::kAttributeColumns),
                        CFooter::kAttributeList);
  return m_footer.SaveQueryLists();
}

// Both grids are created over the same frame rectangle, and ShowTable hides one of them. The combo
// items for server names are fetched and added after the stored server rows are appended. The
// server table is shown first.
BOOL FootersPI_LDAP::OnInitDialog() {
  CConfigDialog::OnInitDialog();
  RECT frame{};
  GetDlgItem(kFrame)->GetWindowRect(&frame);
  ScreenToClient(&frame);
  m_serverGrid.Create(frame, this, kServerGridId);
  m_attributeGrid.Create(frame, this, kAttributeGridId);
  SetHeadings(m_serverGrid, {L"Server", L"Query"});
  SetHeadings(m_attributeGrid, {L"Attribute", L"TAG", L"Default Value"});
  for (const queryrows::Row& row : m_serverRows) AppendRow(m_serverGrid, row);
  m_serverNames = FetchDirectoryServerNames(this);
  CStringList names;
  for (const CString& name : m_serverNames) names.AddTail(name);
  m_serverGrid.AddComboItems(names);
  for (const queryrows::Row& row : m_attributeRows) AppendRow(m_attributeGrid, row);
  m_serverGrid.ExpandColumnsToFit();
  m_attributeGrid.ExpandColumnsToFit();
  ShowTable(true);
  return TRUE;
}

// The grid whose radio button is selected. Add, Remove, Import and Export act on this one only.
CGridCtrl& FootersPI_LDAP::ShownGrid() { return m_bServersShown ? static_cast<CGridCtrl&>(m_serverGrid) : m_attributeGrid; }

int FootersPI_LDAP::ShownColumns() const {
  return m_bServersShown ? queryrows::kServerColumns : queryrows::kAttributeColumns;
}

// Row 0 holds the headings and is skipped. Exactly `columns` cells are read from each row, so the
// result has GetRowCount() - 1 rows.
std::vector<queryrows::Row> FootersPI_LDAP::GridRows(CGridCtrl& grid, int columns) const {
  std::vector<queryrows::Row> rows;
  for (int r = 1; r < grid.GetRowCount(); ++r) {
    queryrows::Row row;
    for (int c = 0; c < columns; ++c) row.push_back(grid.GetItemText(r, c));
    rows.push_back(row);
  }
  return rows;
}

// A row is inserted with a placeholder and its cells are then overwritten from `row`. Cells beyond
// row.size() keep what InsertRow gave them. A failed insert adds nothing.
void FootersPI_LDAP::AppendRow(CGridCtrl& grid, const queryrows::Row& row) {
  const int index = grid.InsertRow(L" ");
  if (index < 0) return;
  for (size_t c = 0; c < row.size(); ++c) grid.SetItemText(index, static_cast<int>(c), row[c]);
}

void FootersPI_LDAP::Refit(CGridCtrl& grid) {
  grid.ExpandColumnsToFit();
  grid.Invalidate();
}

// Keeps the flag, the grids' visibility and the radio buttons in step, so ShownGrid and
// ShownColumns match what is on screen.
void FootersPI_LDAP::ShowTable(bool servers) {
  m_bServersShown = servers;
  m_serverGrid.ShowWindow(servers ? SW_SHOW : SW_HIDE);
  m_attributeGrid.ShowWindow(servers ? SW_HIDE : SW_SHOW);
  CheckRadioButton(kServers, kAttributes, servers ? kServers : kAttributes);
}

void FootersPI_LDAP::OnServers() { ShowTable(true); }

void FootersPI_LDAP::OnAttributes() { ShowTable(false); }

// The heading row is not counted: with the heading plus 32 rows, GetRowCount() - 1 is 32, and the
// add is refused once that reaches queryrows::kMaxRows.
void FootersPI_LDAP::OnAdd() {
  CGridCtrl& grid = ShownGrid();
  if (grid.GetRowCount() - 1 >= queryrows::kMaxRows) {
    AfxMessageBox(kTooMany, MB_ICONEXCLAMATION);
    return;
  }
  // The new row carries one empty cell; its other cells are left as inserted.
  AppendRow(grid, {CString()});
  Refit(grid);
}

// A focus on the heading row, or no focused row, deletes nothing. The grid is refitted either way.
void FootersPI_LDAP::OnRemove() {
  CGridCtrl& grid = ShownGrid();
  const int row = grid.GetFocusCell().row;
  if (row >= 1) grid.DeleteRow(row);
  Refit(grid);
}

// Only rows below the fixed heading row are deleted.
void FootersPI_LDAP::OnRemoveAll() {
  CGridCtrl& grid = ShownGrid();
  grid.DeleteNonFixedRows();
  Refit(grid);
}

// The title depends on which table is shown. The remaining texts and the log name are the same for
// both tables.
queryfiledialogs::Texts FootersPI_LDAP::FileTexts(UINT serversTitle, UINT attributesTitle) const {
  return {LoadFooterString(ServersShown() ? serversTitle : attributesTitle), LoadFooterString(6308),
          LoadFooterString(6307), kLogName};
}

// Exports the shown table's rows with its column count: 2 for servers, 3 for attributes.
void FootersPI_LDAP::OnExport() {
  queryfiledialogs::Export(this, FileTexts(6317, 6315), GridRows(ShownGrid(), ShownColumns()), ShownColumns());
}

// No result means nothing was read, and the grid stays as it was.
void FootersPI_LDAP::OnImport() {
  const std::optional<queryrows::ParsedFile> parsed = queryfiledialogs::Import(this, FileTexts(6316, 6314), ShownColumns());
  if (parsed) FillImported(parsed->rows);
}

// RowsToImport checks the parsed rows against the known server names and the current rows, and
// counts the rows it drops. The grid is replaced only when at least one row is kept, so a file
// whose rows are all dropped leaves it unchanged.
void FootersPI_LDAP::FillImported(const std::vector<queryrows::Row>& parsed) {
  int dropped = 0;
  CGridCtrl& grid = ShownGrid();
  const std::vector<queryrows::Row> kept =
      queryrows::RowsToImport(parsed, ShownColumns(), m_serverNames, dropped, GridRows(grid, ShownColumns()));
  if (!kept.empty()) grid.DeleteNonFixedRows();
  for (const queryrows::Row& row : kept) AppendRow(grid, row);
  Refit(grid);
  if (dropped == 0) return;
  AfxMessageBox(ServersShown() ? L"Some DHD servers from file are missed in QEL configuration and won't be imported."
                               : L"Some tags from file are existed in QEL configuration and won't be imported.",
                MB_ICONEXCLAMATION);
}
