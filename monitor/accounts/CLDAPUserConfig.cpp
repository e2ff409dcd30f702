// The directory pick of administrators.
#include "monitor/accounts/CLDAPUserConfig.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/CLDAPProviderFactory.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "monitor/accounts/AdminQueryStore.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/NameChars.h"

namespace {

constexpr const wchar_t* kTooMany = L"Too many queries. Only 32 can be in the table at once.";
// These attributes are requested from each search as one semicolon-separated list. RunQuery reads
// mail and sAMAccountName from the results.
constexpr const wchar_t* kAttributes = L"objectClass;objectCategory;mail;sAMAccountName;";

// Account names of letters, digits and blanks only.
bool UsableName(const CString& name) {
  // This is the same rule the account dialog applies to a typed name, so a taken-over directory
  // user's name meets that dialog's name check.
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    if (!namechars::IsLetterOrDigit(name[i]) && name[i] != L' ') return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLDAPUserConfig, CDialog)
  ON_WM_DESTROY()
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_BN_CLICKED(kRemoveAll, OnRemoveAll)
  ON_BN_CLICKED(kImport, OnImport)
  ON_BN_CLICKED(kExport, OnExport)
  ON_BN_CLICKED(kSubmit, OnSubmit)
  ON_NOTIFY(NM_CLICK, kResults, OnResultActivate)
END_MESSAGE_MAP()

CLDAPUserConfig::CLDAPUserConfig(const std::vector<CString>& adminNames, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_adminNames(adminNames) {
  SetTemplateModule(amGuiResources());
}

CLDAPUserConfig::~CLDAPUserConfig() = default;

BOOL CLDAPUserConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without the rules administration profiles nothing is set up and m_bLoaded stays false. Every
  // button handler then returns at once, and OK stores nothing.
  if (!m_profiles.Fetch(this, 1)) return TRUE;
  // Unreadable stored queries leave an empty table to work with; OK then keeps the stored ones.
  std::vector<queryrows::Row> stored;
  m_bQueriesLoaded = adminqueries::Load(stored);
  SetUpGrid();
  for (const queryrows::Row& row : stored) AppendRow(row);
  CStringList names;
  GetLDAPConnectionNames(m_profiles.GetConfiguration(), &names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) m_serverNames.push_back(names.GetNext(pos));
  // The server names feed both the grid's combo choices and the server check in FillImported.
  m_grid.AddComboItems(names);
  Refit();
  m_grid.ShowWindow(SW_SHOW);
  SetUpResults();
  m_bLoaded = true;
  return TRUE;
}

void CLDAPUserConfig::SetUpGrid() {
  RECT frame{};
  GetDlgItem(kFrame)->GetWindowRect(&frame);
  ScreenToClient(&frame);
  m_grid.Create(frame, this, kGrid);
  int column = 0;
  // Row 0 is the grid's fixed header row and data rows start at 1. GridRows, OnAdd, OnRemove and
  // OnSubmit all count from that.
  for (const wchar_t* heading : {L"Directory Server", L"Query"}) {
    GV_ITEM item;
    item.mask = GVIF_TEXT | GVIF_FORMAT;
    item.row = 0;
    item.col = column++;
    item.format = DT_LEFT | DT_WORDBREAK;
    item.text = heading;
    m_grid.SetItem(&item);
  }
}

void CLDAPUserConfig::SetUpResults() {
  m_results.SubclassDlgItem(kResults, this);
  m_results.SetExtendedStyle(m_results.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES |
                             LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  m_results.InsertColumn(0, L"", LVCFMT_CENTER, 20);
  m_results.InsertColumn(1, L"User name", LVCFMT_CENTER, 100);
  m_results.InsertColumn(2, L"Email address", LVCFMT_CENTER, 200);
}

void CLDAPUserConfig::AppendRow(const queryrows::Row& row) {
  const int index = m_grid.InsertRow(L" ");
  if (index < 0) return;
  // A row with fewer than two cells fills only what it has, so OnAdd's single empty cell leaves
  // the query column blank.
  for (size_t c = 0; c < row.size() && c < 2; ++c) m_grid.SetItemText(index, static_cast<int>(c), row[c]);
}

std::vector<queryrows::Row> CLDAPUserConfig::GridRows() const {
  std::vector<queryrows::Row> rows;
  for (int r = 1; r < m_grid.GetRowCount(); ++r) rows.push_back({m_grid.GetItemText(r, 0), m_grid.GetItemText(r, 1)});
  return rows;
}

void CLDAPUserConfig::Refit() {
  m_grid.ExpandColumnsToFit();
  m_grid.Invalidate();
}

void CLDAPUserConfig::OnAdd() {
  if (!m_bLoaded) return;
  // The row count includes the header, so with kMaxRows data rows the count is one more and Add
  // refuses.
  if (m_grid.GetRowCount() - 1 >= queryrows::kMaxRows) {
    AfxMessageBox(kTooMany, MB_ICONEXCLAMATION);
    return;
  }
  AppendRow({CString()});
  Refit();
}

void CLDAPUserConfig::OnRemove() {
  if (!m_bLoaded) return;
  const int row = m_grid.GetFocusCell().row;
  // A focus row below 1, such as the header, deletes nothing.
  if (row >= 1) m_grid.DeleteRow(row);
  Refit();
}

void CLDAPUserConfig::OnRemoveAll() {
  if (!m_bLoaded) return;
  m_grid.DeleteNonFixedRows();
  Refit();
}

void CLDAPUserConfig::OnSubmit() {
  if (!m_bLoaded) return;
  const int row = m_grid.GetFocusCell().row;
  // A focused data row is required. The query runs with whatever text its two cells hold.
  if (row < 1 || row >= m_grid.GetRowCount()) return;
  RunQuery(m_grid.GetItemText(row, 0), m_grid.GetItemText(row, 1));
}

void CLDAPUserConfig::RunQuery(const CString& server, const CString& query) {
  CLDAPProfile profile;
  profile.SetName(server);
  // The profile is looked up by server name, and the connection settings loaded for that name
  // decide where Connect goes.
  m_profiles.GetProfileManager()->LoadConnectionConfig(profile);
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 0);
  ILDAPProvider* provider = factory.GetProvider();
  CString message;
  if (provider == nullptr || !provider->Connect(profile)) {
    message.Format(L"Fail to connect to directory server %s", server.GetString());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    return;
  }
  CamTypedPtrArray<CLDAPResult> results;
  if (!provider->Search(profile, kAttributes, query, results, 0)) {
    message.Format(L"Fail to search directory users with filter \"%s\"", query.GetString());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    return;
  }
  for (int i = 0; i < results.GetSize(); ++i) {
    const CLDAPResult* result = results.GetAt(i);
    // Only person entries with a usable account name and a non-empty e-mail address become result
    // rows.
    if (result->GetObjectType(&profile) != CLDAPResult::OBJECT_PERSON) continue;
    const wchar_t* account = result->GetAttributeValue(L"sAMAccountName");
    const wchar_t* mail = result->GetAttributeValue(L"mail");
    const CString name = account != nullptr ? account : L"";
    const CString email = mail != nullptr ? mail : L"";
    if (!UsableName(name) || email.IsEmpty()) continue;
    const int row = m_results.InsertItem(0, L"");
    m_results.SetItemText(row, 1, name);
    m_results.SetItemText(row, 2, email);
    // Each row is inserted at the top and its user at the same index, so m_found stays in list
    // order across repeated queries. OnOK relies on this when it maps checked rows to users.
    m_found.insert(m_found.begin() + row, DirectoryUser{name, email, server});
  }
}

void CLDAPUserConfig::OnResultActivate(NMHDR* header, LRESULT* result) {
  *result = 0;
  const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
  // Clicks that hit no item give -1 and are ignored.
  if (row >= 0 && row < m_results.GetItemCount()) m_results.SetCheck(row, !m_results.GetCheck(row));
}

void CLDAPUserConfig::OnOK() {
  if (m_bLoaded) {
    if (m_bQueriesLoaded) adminqueries::Save(GridRows());
    m_chosen.clear();
    // The checked users are collected before EndDialog, while the list control still exists.
    for (int row = 0; row < m_results.GetItemCount(); ++row) {
      if (m_results.GetCheck(row)) m_chosen.push_back(m_found[static_cast<size_t>(row)]);
    }
  }
  EndDialog(IDOK);
}

void CLDAPUserConfig::OnDestroy() {
  // Profiles are released when the window goes away, whether the dialog ended with OK or Cancel.
  m_profiles.Release();
  CDialog::OnDestroy();
}

queryfiledialogs::Texts CLDAPUserConfig::FileTexts(UINT title) const {
  return {LoadResString(title), LoadResString(61610), LoadResString(61609), kLogName};
}

void CLDAPUserConfig::OnExport() {
  if (m_bLoaded) queryfiledialogs::Export(this, FileTexts(61612), GridRows(), queryrows::kServerColumns);
}

void CLDAPUserConfig::OnImport() {
  if (!m_bLoaded) return;
  const std::optional<queryrows::ParsedFile> parsed = queryfiledialogs::Import(this, FileTexts(61611), queryrows::kServerColumns);
  if (parsed) FillImported(parsed->rows);
}

void CLDAPUserConfig::FillImported(const std::vector<queryrows::Row>& parsed) {
  int dropped = 0;
  const std::vector<queryrows::Row> kept =
      queryrows::RowsToImport(parsed, queryrows::kServerColumns, m_serverNames, dropped);
  // The table is replaced only when the file gave at least one usable row. An import with none
  // leaves the current table in place.
  if (!kept.empty()) m_grid.DeleteNonFixedRows();
  for (const queryrows::Row& row : kept) AppendRow(row);
  Refit();
  // dropped counts the rows RowsToImport refused. The warning comes after the kept rows are
  // already in the table.
  if (dropped > 0) {
    AfxMessageBox(L"Some DHD servers from file are missed in QEL configuration and won't be imported.",
                  MB_ICONEXCLAMATION);
  }
}
