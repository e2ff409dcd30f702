// The administrator account dialog.
#include "monitor/accounts/CDlgEditUser.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/AddressValidation.h"
#include "family/kyr/CKyrQueuesData.h"
#include "monitor/accounts/AdminPermissions.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/NameChars.h"

namespace {

constexpr int kHelpTopic = 361;
constexpr UINT kAllUsersText = 1375;

// The boxes beside message administration and the bit each grants.
struct Box {
  int id;
  DWORD bit;
};
// The scope bits are not listed here. Message search, queues and logs come only from the scope
// list, so a box never grants them directly.
constexpr Box kBoxes[] = {{CDlgEditUser::kRules, adminpermissions::kRulesAdministration},
                          {CDlgEditUser::kSystem, adminpermissions::kSystemAdministration},
                          {CDlgEditUser::kDictionary, adminpermissions::kDictionaryManagement},
                          {CDlgEditUser::kUsers, adminpermissions::kUserManagement},
                          {CDlgEditUser::kDashboardAccess, adminpermissions::kDashboardAccess},
                          {CDlgEditUser::kDashboardAdmin, adminpermissions::kDashboardAdministration}};

// This is the same rule as the directory pick's UsableName: only letters, digits (as namechars
// judges them) and plain spaces are allowed. An empty name fails.
bool ValidName(const CString& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    if (!namechars::IsLetterOrDigit(c) && c != L' ') return false;
  }
  return true;
}

bool Holds(const CStringList& list, const CString& text) { return list.Find(text) != nullptr; }

}  // namespace

BEGIN_MESSAGE_MAP(CDlgEditUser, CDialog)
  ON_BN_CLICKED(kAll, OnAll)
  ON_BN_CLICKED(kMessageAdmin, OnMessageAdmin)
  ON_CBN_SELCHANGE(kScope, OnScope)
  ON_BN_CLICKED(kDashboardAccess, OnDashboardAccess)
  ON_BN_CLICKED(IDHELP, OnHelp)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDlgEditUser::CDlgEditUser(const CKyrQueuesData* queues, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_pQueues(queues) {
  SetTemplateModule(amGuiResources());
}

BOOL CDlgEditUser::OnInitDialog() {
  CDialog::OnInitDialog();
  m_tree.SubclassDlgItem(kQueueTree, this);
  m_tree.SetupImages();
  GetDlgItem(kEmail)->SendMessage(EM_LIMITTEXT, kMaxEmail);
  m_scope.SubclassDlgItem(kScope, this);
  for (int s = 0; s < adminpermissions::kScopeCount; ++s) m_scope.AddString(LoadResString(adminpermissions::ScopeTextId(s)));
  // The start mask is taken before any control changes, so OK can tell whether the chosen mask
  // differs from the one the caller passed in.
  m_dwStartPermissions = m_dwPermissions;
  if (m_bMultiple) {
    SetDlgItemText(kName, L"Mulitiple selected accounts");
    SetDlgItemText(kPassword, L"******");
    SetDlgItemText(kConfirm, L"******");
    SetDlgItemText(kEmail, L"Multiple selected accounts emails");
    // Disabled fields are never read back. OnOK skips CheckAccount when several accounts are
    // edited, so the placeholder texts never reach the members.
    for (int id : {kName, kPassword, kConfirm, kEmail}) GetDlgItem(id)->EnableWindow(FALSE);
  } else {
    SetDlgItemText(kName, m_strName);
    SetDlgItemText(kPassword, m_strPassword);
    SetDlgItemText(kConfirm, m_strPassword);
    SetDlgItemText(kEmail, m_strEmail);
  }
  CheckDlgButton(kEnabled, m_bEnabled ? BST_CHECKED : BST_UNCHECKED);
  // Queues are filled before ShowPermissions runs, because its all-permissions case and
  // UpdateControls both change the tree's checks.
  FillQueues();
  ShowPermissions(m_dwPermissions);
  return TRUE;
}

void CDlgEditUser::FillQueues() {
  m_treeQueues.clear();
  if (m_pQueues == nullptr) return;
  CStringList names;
  m_pQueues->GetQueueNames(names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    const CString& queue = names.GetNext(pos);
    CStringList admins;
    m_pQueues->GetQueueAdmins(queue, admins);
    // A queue whose admin list contains the all-users marker gets a suffix on its label. The plain
    // queue name is kept separately so OK returns it unchanged.
    const bool allUsers = Holds(admins, CKyrQueuesData::kAllUsers);
    HTREEITEM item = m_tree.InsertItem(allUsers ? queue + L" - " + LoadResString(kAllUsersText) : queue);
    // Item data is the index into m_treeQueues. OnOK follows that link from a checked item back to
    // its queue name.
    m_tree.SetItemData(item, m_treeQueues.size());
    m_treeQueues.push_back(queue);
    m_tree.SetCheckState(item, Holds(m_queues, queue) ? CQueuesCtrl::kChecked : CQueuesCtrl::kUnchecked);
  }
}

void CDlgEditUser::ShowPermissions(DWORD mask) {
  const bool all = (mask & adminpermissions::kAll) == adminpermissions::kAll;
  CheckDlgButton(kAll, all ? BST_CHECKED : BST_UNCHECKED);
  // The message administration box follows the member flag, not the mask. Only the scope list's
  // selection is taken from the mask's bits.
  CheckDlgButton(kMessageAdmin, m_bMessageAdmin ? BST_CHECKED : BST_UNCHECKED);
  m_scope.SetCurSel(adminpermissions::ScopeOf(mask));
  // With all permissions the separate boxes are shown unchecked, since kAll already covers their
  // bits.
  for (const Box& box : kBoxes) CheckDlgButton(box.id, !all && (mask & box.bit) != 0 ? BST_CHECKED : BST_UNCHECKED);
  if (all) CheckAllQueues(true);
  UpdateControls();
}

bool CDlgEditUser::Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

void CDlgEditUser::CheckAllQueues(bool check) {
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
    m_tree.SetCheckState(item, check ? CQueuesCtrl::kChecked : CQueuesCtrl::kUnchecked);
  }
}

// Which controls may be used follows the boxes: all permissions disables the rest; the scope list needs
// message administration, the tree a scope with queues, dashboard administration dashboard access.
void CDlgEditUser::UpdateControls() {
  const bool all = Checked(kAll);
  const bool messageAdmin = Checked(kMessageAdmin);
  const int scope = m_scope.GetCurSel();
  // The tree applies only when message administration is on and the chosen scope includes queues,
  // which are entries 0 and 2. A selection of -1 gives no bits.
  const bool queues = messageAdmin && (adminpermissions::ScopeBits(scope) & adminpermissions::kQueues) != 0;
  for (const Box& box : kBoxes) GetDlgItem(box.id)->EnableWindow(!all);
  GetDlgItem(kMessageAdmin)->EnableWindow(!all);
  GetDlgItem(kScope)->EnableWindow(!all && messageAdmin);
  GetDlgItem(kDashboardAdmin)->EnableWindow(!all && Checked(kDashboardAccess));
  const bool treeEnabled = !all && queues;
  // Leaving a queue scope clears every queue check, so earlier picks are not kept under a scope
  // that cannot use them. Under all permissions the tree keeps all its checks while disabled.
  if (!all && !treeEnabled) CheckAllQueues(false);
  m_tree.EnableWindow(treeEnabled);
}

void CDlgEditUser::OnAll() {
  // Checking all permissions checks every queue, and unchecking it clears them. UpdateControls
  // then enables the tree only for a queue scope.
  CheckAllQueues(Checked(kAll));
  UpdateControls();
}

void CDlgEditUser::OnMessageAdmin() { UpdateControls(); }

void CDlgEditUser::OnScope() { UpdateControls(); }

void CDlgEditUser::OnDashboardAccess() {
  // Dashboard administration cannot stay granted without dashboard access, so losing access also
  // clears it.
  if (!Checked(kDashboardAccess)) CheckDlgButton(kDashboardAdmin, BST_UNCHECKED);
  UpdateControls();
}

DWORD CDlgEditUser::CheckedBoxes() const {
  DWORD bits = 0;
  for (const Box& box : kBoxes) {
    if (Checked(box.id)) bits |= box.bit;
  }
  return bits;
}

DWORD CDlgEditUser::ChosenMask() const {
  const int scope = m_scope.GetCurSel();
  // Example: with all unchecked, message administration on, scope entry 2 and the rules box
  // checked, the result is kQueues | kRulesAdministration, which is 0x04040000.
  return adminpermissions::MaskOf(Checked(kAll), Checked(kMessageAdmin), scope, CheckedBoxes());
}

bool CDlgEditUser::Refuse(UINT message, int focus) {
  AfxMessageBox(LoadResString(message), MB_ICONEXCLAMATION);
  // Refuse always returns false, so callers can return its result directly from their checks.
  GetDlgItem(focus)->SetFocus();
  return false;
}

// Name, password and e-mail of a single account, in the order the messages are given.
bool CDlgEditUser::CheckAccount() {
  CString name;
  GetDlgItemText(kName, name);
  name.Trim();  // blanks of every kind, as the other pages trim: a pasted tab is no part of a name
  if (!ValidName(name)) {
    SetDlgItemText(kName, L"");
    return Refuse(1397, kName);
  }
  SetDlgItemText(kName, name);
  // m_otherNames leaves out the account being edited, so keeping an unchanged name does not count
  // as a duplicate.
  if (Holds(m_otherNames, name)) return Refuse(1398, kName);
  CString password, confirm, email;
  GetDlgItemText(kPassword, password);
  GetDlgItemText(kConfirm, confirm);
  // The password is checked only when its field is enabled. The checks run in this order: empty,
  // shorter than six characters, containing a space, not matching the confirmation.
  if (GetDlgItem(kPassword)->IsWindowEnabled()) {
    if (password.IsEmpty()) return Refuse(1554, kPassword);
    if (password.GetLength() < 6) return Refuse(1602, kPassword);
    if (password.Find(L' ') >= 0) {
      SetDlgItemText(kPassword, L"");
      return Refuse(1554, kPassword);
    }
    if (password != confirm) {
      SetDlgItemText(kPassword, L"");
      SetDlgItemText(kConfirm, L"");
      return Refuse(1396, kPassword);
    }
  }
  GetDlgItemText(kEmail, email);
  if (!ValidateEmailAddress(email.GetStdString())) return Refuse(1530, kEmail);
  // Members are written only after every check passes, so a refusal leaves the caller's values
  // untouched.
  m_strName = name;
  m_strPassword = password;
  m_strConfirm = confirm;
  m_strEmail = email;
  return true;
}

void CDlgEditUser::OnOK() {
  if (!m_bMultiple && !CheckAccount()) return;
  const DWORD mask = ChosenMask();
  // A zero mask grants nothing, for example message administration with no scope selected and no
  // boxes checked. The dialog then stays open.
  if (mask == 0) {
    Refuse(1556, kAll);
    return;
  }
  // The queue list is rebuilt from the tree's checked items, replacing the list the caller passed
  // in.
  m_queues.RemoveAll();
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
    if (m_tree.GetCheckState(item) == CQueuesCtrl::kChecked) m_queues.AddTail(m_treeQueues[m_tree.GetItemData(item)]);
  }
  m_bEnabled = Checked(kEnabled);
  m_bMessageAdmin = Checked(kMessageAdmin);
  m_bPermissionsChanged = mask != m_dwStartPermissions;
  m_dwPermissions = mask;
  EndDialog(IDOK);
}

void CDlgEditUser::OnHelp() { ShowHelpTopic(kHelpTopic); }

BOOL CDlgEditUser::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kHelpTopic);
  return TRUE;
}
