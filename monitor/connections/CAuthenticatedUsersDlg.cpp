// The remote user authentication page.
#include "monitor/connections/CAuthenticatedUsersDlg.h"

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/YesToAllDlg.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CEditAuthUser.h"
#include "monitor/connections/ImportLines.h"
#include "monitor/connections/ListImportFile.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CAuthenticatedUsersDlg, CSettingsPage)

static SettingsPageRegistration<CAuthenticatedUsersDlg> registration("CAuthenticatedUsersDlg", &CAuthenticatedUsersDlg::SetData);

BEGIN_MESSAGE_MAP(CAuthenticatedUsersDlg, CSettingsPage)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kImport, OnImport)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
END_MESSAGE_MAP()

CAuthenticatedUsersDlg::CAuthenticatedUsersDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// A null `params` leaves `m_params` null, so OnApply later returns success without writing
// anything. Otherwise the users are copied into `m_users`, and every edit works on that copy until
// apply.
void CAuthenticatedUsersDlg::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  m_users.Load(params->getConfig().getAuthenticatedUsers());
}

void CAuthenticatedUsersDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CAuthenticatedUsersDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_list.GetClientRect(&client);
  m_list.InsertColumn(0, L"User name", LVCFMT_LEFT, 200);
  // The column is created 200 wide and then stretched to the list's full client width.
  m_list.SetColumnWidth(0, client.right - client.left);
  FillRows(CString());
  SelectFirstRow(m_list);
  // The flag is cleared after the first fill, so populating the list is not counted as a change.
  m_bModified = false;
  return TRUE;
}

// Rows are inserted in the map's order with redraw off, then sorted without regard to case. A
// non-empty `select` then selects the row with that name.
void CAuthenticatedUsersDlg::FillRows(const CString& select) {
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  for (const auto& [name, user] : m_users.All()) m_list.InsertItem(m_list.GetItemCount(), name.c_str());
  m_list.SetRedraw(TRUE);
  UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
  SortRowsNoCase(m_list);
  if (!select.IsEmpty()) SelectRowNoCase(m_list, select);
}

void CAuthenticatedUsersDlg::OnAdd() {
  // The question is asked only when a commands page is linked and reports every mechanism off. On
  // "Yes" that page switches them on, and `m_bEnableAuth` lets OnApply set them in the config
  // itself if that page has no window.
  if (m_pAuthPage != nullptr && m_pAuthPage->IsAllAuthDisabled() &&
      AfxMessageBox(LoadResString(61583), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    m_pAuthPage->EnableAllAuth();
    m_bEnableAuth = true;
    m_bModified = true;
  }
  CEditAuthUser dlg(this);
  if (dlg.DoModal() == IDOK) {
    // A name that is already stored shows message 1409 and adds nothing, so the existing user
    // keeps its password.
    if (m_users.Contains(dlg.m_strUserName)) {
      AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
    } else {
      m_users.Store(AuthenticatedUser(dlg.m_strUserName.GetStdString(), dlg.m_strPassword.GetStdString()));
      m_bModified = true;
    }
  }
  // This runs whether the user was added, refused or cancelled, and selects the row matching the
  // dialog's name when that name is not empty.
  FillRows(dlg.m_strUserName);
}

void CAuthenticatedUsersDlg::OnEdit() {
  // Only the first selected row is edited, even when several are selected.
  std::vector<int> selected = SelectedRows(m_list);
  if (selected.empty()) {
    return;
  }
  const CString old = m_list.GetItemText(selected.front(), 0);
  const AuthenticatedUser* user = m_users.Find(old);
  if (user == nullptr) {
    return;
  }
  CEditAuthUser dlg(this);
  dlg.m_strUserName = old;
  // The confirmation field is prefilled with the stored password, so pressing OK without retyping
  // passes the dialog's check.
  dlg.m_strPassword = dlg.m_strConfirm = user->getPassword().c_str();
  // The dialog reopens with the user's own input until the name is either unchanged or unused.
  // Cancelling at any point leaves the user as it was.
  while (true) {
    if (dlg.DoModal() != IDOK) {
      return;
    }
    if (dlg.m_strUserName == old || !m_users.Contains(dlg.m_strUserName)) {
      break;
    }
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  // The old name is removed before the new entry is stored. When the name is unchanged, storing
  // first and then removing `old` would delete the entry just stored.
  m_users.Remove(old);
  m_users.Store(AuthenticatedUser(dlg.m_strUserName.GetStdString(), dlg.m_strPassword.GetStdString()));
  m_bModified = true;
  FillRows(dlg.m_strUserName);
}

void CAuthenticatedUsersDlg::OnDelete() {
  m_list.SetFocus();
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // Selection is re-read after each deletion because deleting shifts later indices. For example,
  // with rows 2 and 5 selected, row 5 becomes row 4 once row 2 is gone.
  for (std::vector<int> selected = SelectedRows(m_list); !selected.empty(); selected = SelectedRows(m_list)) {
    m_users.Remove(m_list.GetItemText(selected.front(), 0));
    m_list.DeleteItem(selected.front());
    m_bModified = true;
  }
  UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
}

void CAuthenticatedUsersDlg::OnImport() {
  CString path, text;
  // A cancelled file choice or a failed read returns silently.
  if (!ChooseImportFile(this, path) || !ReadChosenImportFile(path, text)) {
    return;
  }
  // Each duplicate question is shown in a box offering yes-to-all.
  ImportDuplicateAnswer answer([this](const CString& question) { return YesToAllMessageBox(question, this); });
  CString message;
  if (m_users.Import(SplitImportLines(text), answer)) {
    // After a successful import the list is rebuilt with no row selected.
    FillRows(CString());
    m_bModified = true;
    message.Format(L"Remote User Authentication data successfully imported from the file %s", path.GetString());
    AfxMessageBox(message, MB_ICONINFORMATION);
  } else {
    message.Format(L"The imported file %s contains invalid authentication data. Each Remote User Authentication "
                   L"entry in the file must be in the format:\r\n\t\tKYRAUTH;username;password<CR><LF>\r\nwhere "
                   L"username and password are case sensitive, and password must be at least 6 characters long.",
                   path.GetString());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
}

void CAuthenticatedUsersDlg::OnListChanged(NMHDR*, LRESULT* result) {
  UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
  *result = 0;
}

void CAuthenticatedUsersDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  OnEdit();
  *result = 0;
}

LRESULT CAuthenticatedUsersDlg::OnApply(WPARAM, LPARAM) {
  // A failed data exchange returns 0, so the apply is refused.
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  ReceiveServiceConfig& c = m_params->getConfig();
  // The three AUTH mechanisms are written straight into the config when no commands page is linked
  // or it has no window.
  if (m_bEnableAuth && (m_pAuthPage == nullptr || !m_pAuthPage->HasPageWindow())) {
    c.setIsAuthLoginEnabled(true);
    c.setIsAuthPlainEnabled(true);
    c.setIsAuthCRAMMD5Enabled(true);
    m_params->SetConfigChanged(1);
  }
  // Users are written only when something changed, and each write marks the configuration changed.
  if (m_bModified) {
    c.setAuthenticatedUsers(m_users.Users());
    m_params->SetConfigChanged(1);
  }
  return 1;
}
