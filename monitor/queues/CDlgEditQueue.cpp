// The queue editor.
#include "monitor/queues/CDlgEditQueue.h"

#include <vector>

#include "Common/Gui/CNewFolderDlg.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/kyr/FolderChecks.h"
#include "family/kyr/amSubFolderUtils.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ItemCodec.h"
#include "monitor/core/CFolderDialog.h"
#include "monitor/core/FolderField.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/queues/CDlgConfigQueueAction.h"
#include "monitor/queues/QueueFolderCheck.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/NameChars.h"
#include "platform/win/WinFile.h"

namespace {

// Longest queue name, counted in characters after trimming.
constexpr int kMaxNameLength = 50;
constexpr int kDefaultAlertCount = 10000;
// Punctuation that CheckName accepts in a name alongside letters, digits and white space.
constexpr const wchar_t* kNamePunctuation = L"-_:[]{}(),.";

// The "Move To" text for a target queue, built from resource 1382. The same text fills the combo,
// selects the stored target, and finds the target again in OnOK, so all three must build it
// identically.
CString MoveText(const CString& queue) {
  CString text;
  text.FormatMessage(LoadResString(1382).GetString(), queue.GetString());
  return text;
}

bool IsFolder(const CString& path) {
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EndsInSeparator(const CString& path) {
  // An empty path has no last character and counts as not ending in a separator.
  const wchar_t last = path.IsEmpty() ? L'\0' : path[path.GetLength() - 1];
  return last == L'/' || last == L'\\';
}

void SetReadOnly(CWnd* edit, BOOL readOnly, const wchar_t* expression) {
  // EM_SETREADONLY returns zero on failure. A missing control or a failed call is only traced, and
  // the dialog goes on.
  if (edit == nullptr || edit->SendMessage(EM_SETREADONLY, readOnly) == 0) {
    Tracer::TraceError(L"ASSERT(%s) false at %s:%d", expression, L"DlgEditQueue", 0);
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgEditQueue, CDialog)
  ON_BN_CLICKED(CDlgEditQueue::kAllUsers, OnAdministration)
  ON_BN_CLICKED(CDlgEditQueue::kSelectedUsers, OnAdministration)
  ON_BN_CLICKED(CDlgEditQueue::kAudit, OnAudit)
  ON_BN_CLICKED(CDlgEditQueue::kManagement, OnManagement)
  ON_CBN_SELCHANGE(CDlgEditQueue::kAction, OnActionChange)
  ON_BN_CLICKED(CDlgEditQueue::kConfigure, OnConfigure)
  ON_BN_CLICKED(CDlgEditQueue::kAlerts, OnAlerts)
  ON_BN_CLICKED(CDlgEditQueue::kBrowse, OnBrowse)
  ON_BN_CLICKED(CDlgEditQueue::kNewFolder, OnNewFolder)
END_MESSAGE_MAP()

CDlgEditQueue::CDlgEditQueue(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CDlgEditQueue::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kAdmins, m_tree);
  DDX_Control(dx, kAction, m_combo);
  DDX_Text(dx, kAlertCount, m_nAlertCount);
  // With this range check, UpdateData(TRUE) in OnOK fails and the dialog stays open when the alert
  // count is outside 1 to 100000.
  DDV_MinMaxInt(dx, m_nAlertCount, 1, 100000);
}

BOOL CDlgEditQueue::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kName, m_strName);
  SetDlgItemText(kFolder, m_strFolder);
  // On a remote server when not adding, the folder can only be typed: Browse and New Folder are
  // disabled.
  if (!m_bLocalServer && !m_bAddFlag) {
    SetReadOnly(GetDlgItem(kFolder), FALSE, L"m_editQueuePath.SetReadOnly( FALSE )");
    GetDlgItem(kNewFolder)->EnableWindow(FALSE);
    GetDlgItem(kBrowse)->EnableWindow(FALSE);
  }
  // A non-empty starting folder makes the name and folder fields read-only, and this runs after
  // the remote-server step above.
  if (!m_strFolder.IsEmpty()) {
    SetReadOnly(GetDlgItem(kName), TRUE, L"m_editQueueName.SetReadOnly( TRUE )");
    SetReadOnly(GetDlgItem(kFolder), TRUE, L"m_editQueuePath.SetReadOnly( TRUE )");
  }
  CheckDlgButton(kAudit, m_bAudit ? BST_CHECKED : BST_UNCHECKED);
  FillAdmins();

  m_bHadManagement = !m_strManagement.IsEmpty();
  // The dialog counts as configured only when both a management string and a profile were passed
  // in. Otherwise OnOK asks for Configure first.
  m_bConfigured = m_bHadManagement && !m_strProfile.IsEmpty();
  FillActions();
  if (m_bHadManagement) {
    const std::vector<std::wstring> fields = sysconfig::SplitFields(m_strManagement.GetString());
    const bool move = fields.size() >= 3 && fields[0] == L"3";
    // The action is picked by combo text, because every move entry carries the same code. For
    // "3;Archive;1" the target is Archive and the option is 1. For "2;0" the option is 0, and a
    // lone field defaults the option to "0".
    SelectAction(std::wcstol(fields[0].c_str(), nullptr, 10), move ? CString(fields[1].c_str()) : CString());
    const std::wstring& option = move ? fields[2] : (fields.size() >= 2 ? fields[1] : std::wstring(L"0"));
    m_nOption = std::wcstol(option.c_str(), nullptr, 10) != 0 ? 1 : 0;
    // An action whose text is not in the combo leaves no selection, and TakeAction then records
    // -1.
    TakeAction();
  }
  CheckDlgButton(kManagement, m_bHadManagement ? BST_CHECKED : BST_UNCHECKED);
  ShowManagementState();

  AttachSpin(*this, kAlertSpin, kAlertCount, 1, 100000);
  CheckDlgButton(kAlerts, m_bAlerts ? BST_CHECKED : BST_UNCHECKED);
  ShowAlertState();
  // The setup above changes controls but is not an edit by the user, so the flag starts clear.
  m_bModified = FALSE;
  return TRUE;
}

void CDlgEditQueue::FillAdmins() {
  m_tree.SetupImages(kAdminImages, kAdminImageWidth);
  // All users is recognised only when the list holds kAllUsers and nothing else. Then no
  // administrator box is checked and the tree is disabled.
  const bool allUsers = m_lstQueueAdmins.GetCount() == 1 && m_lstQueueAdmins.GetHead() == CKyrQueuesData::kAllUsers;
  for (POSITION pos = m_lstAdminNames.GetHeadPosition(); pos != nullptr;) {
    const CString& name = m_lstAdminNames.GetNext(pos);
    const HTREEITEM item = m_tree.InsertItem(name);
    m_tree.SetCheckState(item, !allUsers && m_lstQueueAdmins.Find(name) != nullptr ? CQueuesCtrl::kChecked
                                                                                      : CQueuesCtrl::kUnchecked);
  }
  CheckRadioButton(kAllUsers, kSelectedUsers, allUsers ? kAllUsers : kSelectedUsers);
  m_tree.EnableWindow(!allUsers);
}

void CDlgEditQueue::FillActions() {
  m_combo.ResetContent();
  // Each entry's item data is its action code, so TakeAction can read the code back from the
  // selected row.
  auto add = [this](const CString& text, int code) { m_combo.SetItemData(m_combo.AddString(text), code); };
  // An auditing queue offers only Delete: Release and the move targets are left out.
  if (!m_bAudit) add(LoadResString(1380), CKyrQueuesData::kRelease);
  add(LoadResString(1381), CKyrQueuesData::kDelete);
  if (m_bAudit) return;
  for (POSITION pos = m_lstOtherQueues.GetHeadPosition(); pos != nullptr;) {
    add(MoveText(m_lstOtherQueues.GetNext(pos)), CKyrQueuesData::kMoveTo);
  }
}

void CDlgEditQueue::SelectAction(int code, const CString& target) {
  const CString text = code == CKyrQueuesData::kMoveTo ? MoveText(target)
                       : code == CKyrQueuesData::kRelease ? LoadResString(1380)
                                                          : LoadResString(1381);
  // FindStringExact returns -1 for text that is not present, and SetCurSel(-1) then clears the
  // selection.
  m_combo.SetCurSel(m_combo.FindStringExact(-1, text));
}

void CDlgEditQueue::TakeAction() {
  const int selected = m_combo.GetCurSel();
  if (selected < 0) {
    m_nAction = -1;
    m_strAction.Empty();
    return;
  }
  m_combo.GetLBText(selected, m_strAction);
  m_nAction = static_cast<int>(m_combo.GetItemData(selected));
}

void CDlgEditQueue::ShowManagementState() {
  const BOOL on = IsDlgButtonChecked(kManagement) == BST_CHECKED;
  GetDlgItem(kActionLabel)->EnableWindow(on);
  // The combo stays disabled for an auditing queue, whose only action is Delete.
  m_combo.EnableWindow(on && !m_bAudit);
  GetDlgItem(kConfigure)->EnableWindow(on);
}

void CDlgEditQueue::ShowAlertState() {
  const BOOL on = IsDlgButtonChecked(kAlerts) == BST_CHECKED;
  for (int id : {kAlertLabel, kAlertCount, kAlertSpin, kAlertUnit}) GetDlgItem(id)->EnableWindow(on);
  KeepDisabledInRange(*this, kAlertCount, 1, 100000, kDefaultAlertCount);
}

void CDlgEditQueue::OnAdministration() {
  m_tree.EnableWindow(IsDlgButtonChecked(kSelectedUsers) == BST_CHECKED);
  m_bModified = TRUE;
}

void CDlgEditQueue::OnAudit() {
  // The flag is toggled rather than read from the check box, so it stays in step only while each
  // click reaches this handler.
  m_bAudit = !m_bAudit;
  const BOOL management = IsDlgButtonChecked(kManagement) == BST_CHECKED;
  if (m_bAudit) {
    // The user's action is saved so that turning auditing off can restore it. It is restored by
    // text, since move entries share one code.
    m_nSavedAction = m_nAction;
    m_strSavedAction = m_strAction;
    FillActions();
    if (management) {
      SelectAction(CKyrQueuesData::kDelete, L"");
      TakeAction();
    }
    // Auditing clears the alert check box, and turning auditing off checks it again, whatever it
    // was before.
    CheckDlgButton(kAlerts, BST_UNCHECKED);
  } else {
    FillActions();
    if (management && m_nSavedAction > 0) {
      m_combo.SetCurSel(m_combo.FindStringExact(-1, m_strSavedAction));
      TakeAction();
    }
    CheckDlgButton(kAlerts, BST_CHECKED);
  }
  ShowManagementState();
  ShowAlertState();
  m_bModified = TRUE;
}

void CDlgEditQueue::OnManagement() {
  if (IsDlgButtonChecked(kManagement) == BST_CHECKED) {
    if (m_bAudit) SelectAction(CKyrQueuesData::kDelete, L"");
    TakeAction();
    // m_nManagementCount counts this queue while its box is checked. OnOK compares the count
    // against m_nManagementLimit.
    ++m_nManagementCount;
  } else {
    // Unchecking discards the action, profile and management string, so checking the box again
    // needs a new Configure before OnOK accepts it.
    m_bConfigured = FALSE;
    m_nAction = -1;
    m_strAction.Empty();
    m_strProfile.Empty();
    m_strManagement.Empty();
    m_combo.SetCurSel(-1);
    --m_nManagementCount;
  }
  ShowManagementState();
  m_bModified = TRUE;
}

void CDlgEditQueue::OnActionChange() {
  TakeAction();
  // A new action keeps the old profile and the configured flag.
  GetDlgItem(kConfigure)->EnableWindow(TRUE);
  m_bModified = TRUE;
}

void CDlgEditQueue::OnConfigure() {
  CDlgConfigQueueAction dialog(this);
  // The action is passed on so the configuration dialog shows the audit-log option only for a
  // move.
  dialog.m_nAction = m_nAction;
  dialog.m_strProfile = m_strProfile;
  dialog.m_nOption = m_nOption;
  if (dialog.DoModal() != IDOK) return;
  m_strProfile = dialog.m_strProfile;
  m_nOption = dialog.m_nOption;
  m_bConfigured = TRUE;
  m_bModified = TRUE;
}

void CDlgEditQueue::OnAlerts() {
  ShowAlertState();
  m_bModified = TRUE;
}

bool CDlgEditQueue::CheckQueueFolder(CString& folder) {
  std::wstring path = folder.GetString();
  int length = 0;
  int limit = 0;
  const UINT refusal = CheckBrowsedQueueFolder(path, m_bLocalServer != FALSE, length, limit);
  if (refusal != 0) {
    // The refusal code and the measured length and limit are turned into the message. The folder
    // field takes the focus.
    Refuse(FolderRefusalText(refusal, path, length, limit), kFolder);
    return false;
  }
  // The check may have rewritten the path, and the caller receives the rewritten form.
  folder = path.c_str();
  return true;
}

void CDlgEditQueue::OnBrowse() {
  CString start;
  GetDlgItemText(kFolder, start);
  if (start.IsEmpty()) start = m_strDefaultFolder;
  // A trailing separator is dropped except on a root of three characters or fewer. For example,
  // "C:/Queues/" becomes "C:/Queues" while "C:/" is kept.
  if (start.GetLength() > 3 && EndsInSeparator(start)) start = start.Left(start.GetLength() - 1);
  for (;;) {
    CFolderDialog dialog(start, BIF_RETURNONLYFSDIRS, this);
    if (dialog.DoModal() != IDOK) return;
    CString chosen = dialog.GetFolderPath();
    start = chosen;
    // A refused folder reopens the browser at that folder. Cancel leaves the field as it was.
    if (!CheckQueueFolder(chosen)) continue;
    // The modified flag is set only when the chosen folder differs from the queue's starting
    // folder.
    if (!SameFolder(chosen, m_strFolder)) m_bModified = TRUE;
    SetDlgItemText(kFolder, chosen);
    return;
  }
}

void CDlgEditQueue::OnNewFolder() {
  CString start;
  GetDlgItemText(kFolder, start);
  CNewFolderDlg dialog(this);
  dialog.Init(m_bLocalServer, start.IsEmpty() ? m_strDefaultFolder : start);
  if (dialog.DoModal() != IDOK) return;
  SetDlgItemText(kFolder, dialog.GetFolderPath());
  m_bModified = TRUE;
}

void CDlgEditQueue::Refuse(const CString& text, int focus, UINT icon) {
  AfxMessageBox(text, icon);
  if (CWnd* control = GetDlgItem(focus)) control->SetFocus();
}

bool CDlgEditQueue::CheckName(CString& name) {
  GetDlgItemText(kName, name);
  name.Trim();
  // An empty name, after trimming, gets the same message (1388) as a name with a refused
  // character.
  if (name.IsEmpty()) {
    Refuse(LoadResString(1388), kName);
    return false;
  }
  // The length is judged before the characters: a long name draws 1389 whatever it holds.
  if (name.GetLength() > kMaxNameLength) {
    Refuse(LoadResString(1389), kName);
    return false;
  }
  // Only the first 256 characters are judged: letters of other scripts make valid names.
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    if (c <= 255 && !namechars::IsLetterOrDigit(c) && !namechars::IsWhiteSpace(c) &&
        std::wcschr(kNamePunctuation, c) == nullptr) {
      Refuse(LoadResString(1388), kName);
      return false;
    }
  }
  for (POSITION pos = m_lstOtherQueues.GetHeadPosition(); pos != nullptr;) {
    // Names must differ, ignoring case, from every other queue. For example, "Hold" clashes with
    // "HOLD".
    if (m_lstOtherQueues.GetNext(pos).CompareNoCase(name) == 0) {
      Refuse(LoadResString(1383), kName);
      return false;
    }
  }
  return true;
}

bool CDlgEditQueue::CheckFolder(CString& folder) {
  GetDlgItemText(kFolder, folder);
  if (folder.IsEmpty()) {
    Refuse(LoadResString(1384), kFolder);
    return false;
  }
  // The existence and write checks, and the trailing "/", apply only on a local server or when
  // adding. Otherwise the typed path is measured as it is.
  if (m_bLocalServer || m_bAddFlag) {
    if (!IsFolder(folder)) {
      Refuse(LoadResString(1384), kFolder);
      return false;
    }
    if (!IsFolderHasWriteAccess(folder.GetString())) {
      Refuse(LoadResString(1604), kFolder);
      return false;
    }
    // The stored folder always ends in a separator after these checks, so "/data/q" is stored as
    // "/data/q/".
    if (!EndsInSeparator(folder)) folder += L"/";
  }
  const int length = static_cast<int>(amwin::NativePath(folder.GetString()).size());  // the limit counts bytes
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  if (length > limit) {
    CString text;
    text.FormatMessage(LoadResString(61559).GetString(), length, limit);
    Refuse(text, kFolder);
    return false;
  }
  return true;
}

void CDlgEditQueue::OnOK() {
  // The alert count is range-checked first, then the name, then the folder. The first failure
  // stops OnOK with its message shown.
  if (!UpdateData(TRUE)) return;
  CString name;
  CString folder;
  if (!CheckName(name) || !CheckFolder(folder)) return;
  const BOOL management = IsDlgButtonChecked(kManagement) == BST_CHECKED;
  if (management) {
    if (m_nAction < 0) {
      Refuse(LoadResString(1385), kAction);
      return;
    }
    if (!m_bConfigured) {
      Refuse(LoadResString(1386), kConfigure);
      return;
    }
    m_bNewManagement = !m_bHadManagement;
    // Going over the limit only shows an information message: the queue is still saved.
    if (m_bNewManagement && m_nManagementCount > m_nManagementLimit) {
      CString text;
      text.FormatMessage(LoadResString(1654).GetString(), m_nManagementLimit);
      AfxMessageBox(text, MB_ICONINFORMATION);
    }
  }
  m_strName = name;
  m_strFolder = folder;
  m_bAlerts = IsDlgButtonChecked(kAlerts) == BST_CHECKED;
  // The administrator list is rebuilt: either kAllUsers alone, or the checked top-level tree items
  // in order.
  m_lstQueueAdmins.RemoveAll();
  if (IsDlgButtonChecked(kAllUsers) == BST_CHECKED) {
    m_lstQueueAdmins.AddTail(CKyrQueuesData::kAllUsers);
  } else {
    for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
      if (m_tree.GetCheckState(item) == CQueuesCtrl::kChecked) m_lstQueueAdmins.AddTail(m_tree.GetItemText(item));
    }
  }
  m_strManagement.Empty();
  if (management && m_nAction == CKyrQueuesData::kMoveTo) {
    for (POSITION pos = m_lstOtherQueues.GetHeadPosition(); pos != nullptr;) {
      const CString& target = m_lstOtherQueues.GetNext(pos);
      // The move target is recovered by comparing each queue's MoveText with the chosen combo
      // text.
      if (MoveText(target) == m_strAction) {
        m_strManagement.FormatMessage(LoadResString(1387).GetString(), 3, target.GetString(), 1);
      }
    }
  } else if (management) {
    // Release or delete is stored as code and option. For example, delete with the option off
    // gives "2;0"; %x and %d agree for these one-digit codes.
    m_strManagement.Format(L"%x;%d", m_nAction, m_nOption);
  }
  // Without management, the profile is cleared, and so is m_strManagement above, so the caller
  // sees both empty.
  if (!management) m_strProfile.Empty();
  EndDialog(IDOK);
}
