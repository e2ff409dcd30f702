// The administrator accounts page.
#include "monitor/accounts/CUserConfig.h"

#include <algorithm>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/accounts/AdminPermissions.h"
#include "monitor/accounts/CDlgEditUser.h"
#include "monitor/accounts/CLDAPUserConfig.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {

constexpr UINT kDuplicates = 61613;

std::vector<CString> Names(const CStringList& list) {
  std::vector<CString> names;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) names.push_back(list.GetNext(pos));
  return names;
}

}  // namespace

IMPLEMENT_DYNCREATE(CUserConfig, CSettingsPage)

static SettingsPageRegistration<CUserConfig> registration("CUserConfig", &CUserConfig::SetData);

BEGIN_MESSAGE_MAP(CUserConfig, CSettingsPage)
  ON_WM_SHOWWINDOW()
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kDirectory, OnDirectoryServer)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CUserConfig::CUserConfig(CWnd* parent) : CSettingsPage(IDD, parent) {}

CUserConfig::~CUserConfig() = default;

void CUserConfig::SetData(CString folder, CRulesServiceParams* rules, CServerConfigParams*) {
  m_strFolder = folder;
  m_pRules = rules;
  // Without rules parameters nothing else is loaded, and OnApply later writes nothing.
  if (rules == nullptr) return;
  // m_queues is the source of every account read and change on this page, and OnApply copies it
  // back into the rules parameters.
  m_queues = rules->ShareQueuesData();
  // The directory links are loaded against the current administrator names, so m_queues must be
  // set first.
  m_links.Load(AdminNames(), rules->DirectoryAccounts());
  // SetData can come before or after the window exists. The list is filled here only when the
  // window already exists; otherwise OnInitDialog fills it.
  if (m_list.m_hWnd != nullptr) FillList(CString());
}

std::vector<CString> CUserConfig::AdminNames() const {
  CStringList names;
  if (m_queues != nullptr) m_queues->GetAdminNames(names);
  return Names(names);
}

void CUserConfig::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CUserConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  m_list.InsertColumn(0, LoadResString(1359), LVCFMT_LEFT, 110);
  m_list.InsertColumn(1, LoadResString(61479), LVCFMT_LEFT, 400);
  EnableToolTips(TRUE);
  FillList(CString());
  return TRUE;
}

// The queue page may have changed the shared accounts while another page was shown.
void CUserConfig::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show && m_list.m_hWnd != nullptr) FillList(CString());
}

void CUserConfig::FillList(const CString& select) {
  // m_bFilling makes OnListChanged ignore the changes the refill itself causes, so SetCheck here
  // is not taken as the user enabling or disabling an account.
  m_bFilling = true;
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  // selectRow stays 0 when select is empty or not found, so the first row is selected, for example
  // after a delete.
  int selectRow = 0;
  for (const CString& name : AdminNames()) {
    CString password, email;
    DWORD permissions = 0;
    BOOL enabled = FALSE, messageAdmin = FALSE;
    m_queues->GetAdminData(name, password, email, permissions, enabled, messageAdmin);
    const int row = m_list.InsertItem(m_list.GetItemCount(), name);
    m_list.SetItemText(row, 1, adminpermissions::Words(permissions));
    m_list.SetCheck(row, enabled);
    if (name == select) selectRow = row;
  }
  m_list.SetRedraw(TRUE);
  if (m_list.GetItemCount() > 0) {
    m_list.SetItemState(selectRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(selectRow, FALSE);
  }
  m_bFilling = false;
  UpdateButtons();
}

void CUserConfig::UpdateButtons() {
  const bool selected = m_list.GetSelectedCount() > 0;
  GetDlgItem(kEdit)->EnableWindow(selected);
  GetDlgItem(kDelete)->EnableWindow(selected);
}

std::vector<CString> CUserConfig::SelectedNames() const {
  std::vector<CString> names;
  POSITION pos = m_list.GetFirstSelectedItemPosition();
  while (pos != nullptr) names.push_back(m_list.GetItemText(m_list.GetNextSelectedItem(pos), 0));
  return names;
}

void CUserConfig::OnAdd() {
  CDlgEditUser dialog(m_queues.get(), this);
  // A new account's name must differ from every existing name.
  m_queues->GetAdminNames(dialog.m_otherNames);
  if (dialog.DoModal() != IDOK) return;
  m_queues->AddAdmin(dialog.m_strName, dialog.m_strPassword, dialog.m_strEmail, dialog.m_dwPermissions,
                     dialog.m_bEnabled, dialog.m_queues, dialog.m_bMessageAdmin);
  m_bModified = true;
  FillList(dialog.m_strName);
}

void CUserConfig::OnEdit() {
  const std::vector<CString> names = SelectedNames();
  if (names.size() == 1) {
    EditOne(names.front());
  } else if (names.size() > 1) {
    EditSeveral(names);
  }
}

void CUserConfig::EditOne(const CString& name) {
  CDlgEditUser dialog(m_queues.get(), this);
  // An account that can no longer be read is not edited.
  if (!m_queues->GetAdminData(name, dialog.m_strPassword, dialog.m_strEmail, dialog.m_dwPermissions,
                              dialog.m_bEnabled, dialog.m_bMessageAdmin)) {
    return;
  }
  dialog.m_strName = name;
  dialog.m_strConfirm = dialog.m_strPassword;
  m_queues->GetAdminQueues(name, dialog.m_queues);
  // The edited account's own name is left out, so keeping it passes the duplicate check.
  for (const CString& other : AdminNames()) {
    if (other != name) dialog.m_otherNames.AddTail(other);
  }
  if (dialog.DoModal() != IDOK) return;
  // Deleting before adding lets the account keep its name or take a new one. Rename then moves its
  // directory link to the new name.
  m_queues->DeleteAdmin(name);
  m_queues->AddAdmin(dialog.m_strName, dialog.m_strPassword, dialog.m_strEmail, dialog.m_dwPermissions,
                     dialog.m_bEnabled, dialog.m_queues, dialog.m_bMessageAdmin);
  m_links.Rename(name, dialog.m_strName);
  m_bModified = true;
  FillList(dialog.m_strName);
}

// Only permissions, flags and queues go to every selected account; each keeps its name, password and e-mail.
void CUserConfig::EditSeveral(const std::vector<CString>& names) {
  CDlgEditUser dialog(m_queues.get(), this);
  CString password, email;
  // The dialog starts from the first selected account's values, and whatever OK returns is given
  // to all the selected accounts.
  if (!m_queues->GetAdminData(names.front(), password, email, dialog.m_dwPermissions, dialog.m_bEnabled,
                              dialog.m_bMessageAdmin)) {
    return;
  }
  m_queues->GetAdminQueues(names.front(), dialog.m_queues);
  // No other names are given, because the several-accounts mode does not check names.
  dialog.m_bMultiple = true;
  if (dialog.DoModal() != IDOK) return;
  for (const CString& name : names) {
    DWORD permissions = 0;
    BOOL enabled = FALSE, messageAdmin = FALSE;
    // Reading each account again supplies the password and e-mail AddAdmin needs. An account that
    // can no longer be read is skipped.
    if (!m_queues->GetAdminData(name, password, email, permissions, enabled, messageAdmin)) continue;
    m_queues->DeleteAdmin(name);
    m_queues->AddAdmin(name, password, email, dialog.m_dwPermissions, dialog.m_bEnabled, dialog.m_queues,
                       dialog.m_bMessageAdmin);
  }
  m_bModified = true;
  FillList(names.front());
}

void CUserConfig::OnDelete() {
  if (AfxMessageBox(LoadResString(61469), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  for (const CString& name : SelectedNames()) {
    m_queues->DeleteAdmin(name);
    // Forgetting the link keeps the directory links in step with the remaining accounts.
    m_links.Forget(name);
  }
  m_bModified = true;
  FillList(CString());
}

void CUserConfig::OnDirectoryServer() {
  CLDAPUserConfig pick(AdminNames(), this);
  if (pick.DoModal() != IDOK) return;
  CString message;
  // The count of users already present is put into the loaded format text.
  message.Format(LoadResString(kDuplicates), TakeOverDirectoryUsers(pick.ChosenUsers()));
  AfxMessageBox(message, MB_ICONINFORMATION);
}

int CUserConfig::TakeOverDirectoryUsers(const std::vector<DirectoryUser>& users) {
  int duplicates = 0;
  CString last;
  for (const DirectoryUser& user : users) {
    // Names are read again for each user. A user chosen twice therefore counts as a duplicate the
    // second time, as does any name already added in this loop.
    const std::vector<CString> names = AdminNames();
    if (std::find(names.begin(), names.end(), user.name) != names.end()) {
      ++duplicates;
      continue;
    }
    const CStringList noQueues;
    // A taken-over user gets an empty password, the e-mail found, message search only, enabled, no
    // queues and the message administration flag. It is then linked to the server that found it.
    m_queues->AddAdmin(user.name, CString(), user.email, adminpermissions::kMessageSearch, TRUE, noQueues, TRUE);
    m_links.Link(user.name, user.server);
    m_bModified = true;
    last = user.name;
  }
  // last is the last name added. If none was added, the list selects its first row.
  if (m_list.m_hWnd != nullptr) FillList(last);
  return duplicates;
}

void CUserConfig::OnListChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  // Only changes to the state image, which is the check box, enable or disable an account.
  // Selection changes just update the buttons.
  if (!m_bFilling && change->iItem >= 0 &&
      ((change->uOldState ^ change->uNewState) & LVIS_STATEIMAGEMASK) != 0) {
    // In a check-box list view, state image 2 is the checked box and 1 the unchecked one.
    const BOOL enabled = (change->uNewState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    m_queues->EnableAdmin(m_list.GetItemText(change->iItem, 0), enabled);
    m_bModified = true;
  }
  if (!m_bFilling) UpdateButtons();
}

void CUserConfig::OnListDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  OnEdit();
}

LRESULT CUserConfig::OnQueryLeave(WPARAM, LPARAM) { return 0; }

LRESULT CUserConfig::OnApply(WPARAM, LPARAM) {
  // Nothing is written unless something changed, and the result is 1 either way.
  if (!m_bModified || m_pRules == nullptr || m_queues == nullptr) return 1;
  CRulesServiceParams& rules = *m_pRules;
  m_queues->GetQueueDataLists(rules.IsolateQueues(), rules.QueueAdmins(), rules.AdminProfile(),
                              rules.QueueManagement(), rules.QueueProfile(), rules.QueueAdminAlerts(),
                              rules.AuditQueues());
  // The links are written against the names m_queues now holds.
  m_links.Write(AdminNames(), rules.DirectoryAccounts());
  rules.SetConfigChanged(1);
  return 1;
}
