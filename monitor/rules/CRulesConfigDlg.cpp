// The rules service's configuration page.
#include "monitor/rules/CRulesConfigDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyr/FolderChecks.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {

// An empty path is refused here even before IsValidFolderPath is asked. The UNC flag that
// IsValidFolderPath reports is not used.
bool IsValidPath(const CString& path) {
  bool unc = false;
  return !path.IsEmpty() && IsValidFolderPath(path.GetString(), unc);
}

}  // namespace

IMPLEMENT_DYNCREATE(CRulesConfigDlg, CSettingsPage)

static SettingsPageRegistration<CRulesConfigDlg> registration("CRulesConfigDlg", &CRulesConfigDlg::SetData);

BEGIN_MESSAGE_MAP(CRulesConfigDlg, CSettingsPage)
  ON_CONTROL_RANGE(BN_CLICKED, kRelease, kCopy, OnAction)
  ON_BN_CLICKED(kBrowse, OnBrowse)
END_MESSAGE_MAP()

CRulesConfigDlg::CRulesConfigDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The variant, params and editable flag are stored even when params is null. In that case every
// other field keeps its initial value (1 thread, 4 TNEF threads, Release, empty folder).
void CRulesConfigDlg::SetData(int variant, CRulesServiceParams* params, DWORD editable) {
  m_nVariant = variant;
  m_params = params;
  m_bEditable = editable;
  if (params == nullptr) {
    return;
  }
  m_nThreads = params->GetRuleCheckerThreads();
  m_nTNEFThreads = params->GetTNEFConversionThreads();
  m_strFolder = params->GetBadFilesPath();
  m_nAction = params->GetAllowBadFiles();
  // In variant 0 with no bad-files path stored, the folder and action are taken from the TNEF
  // failure directory and the TNEF bypass setting instead.
  if (variant == 0 && m_strFolder.IsEmpty()) {
    m_strFolder = params->GetTNEFFailedDir();
    m_nAction = params->GetTNEFBypassRules();
  }
}

void CRulesConfigDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kThreads, m_nThreads);
  DDV_MinMaxInt(dx, m_nThreads, 1, 16);
  DDX_Text(dx, kTNEF, m_nTNEFThreads);
  // Hidden in the SMTP variant: a stored count nobody can see or correct must not hold the page.
  if (m_nVariant == 0) DDV_MinMaxInt(dx, m_nTNEFThreads, 1, 16);
  DDX_Text(dx, kFolder, m_strFolder);
  DDV_MaxChars(dx, m_strFolder, 256);
}

BOOL CRulesConfigDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The two-character limit stops typing at 99, so 17 to 99 can still be entered. DDV_MinMaxInt
  // and Check catch those values.
  AttachSpin(*this, kThreadsSpin, kThreads, 1, 16);
  GetDlgItem(kThreads)->SendMessage(EM_LIMITTEXT, 2);
  // GetWindowRect gives screen coordinates, so ScreenToClient is needed before MoveWindow. Each
  // TNEF control is hidden and the matching rules-thread control takes its rectangle.
  if (m_nVariant == 1) {
    // The TNEF row is hidden and the rules threads take its place.
    const int moved[][2] = {{kThreadsLabel, kTNEFLabel}, {kThreads, kTNEF}, {kThreadsSpin, kTNEFSpin}};
    for (const auto& [from, to] : moved) {
      CRect place;
      GetDlgItem(to)->GetWindowRect(&place);
      ScreenToClient(&place);
      GetDlgItem(to)->ShowWindow(SW_HIDE);
      GetDlgItem(from)->MoveWindow(&place);
    }
  } else {
    AttachSpin(*this, kTNEFSpin, kTNEF, 1, 16);
    GetDlgItem(kTNEF)->SendMessage(EM_LIMITTEXT, 2);
  }
  const int radios[] = {kRelease, kMove, kCopy};
  // Only actions 1 and 2 select Move or Copy through the array; 0 or any other stored value checks
  // Release. For example, m_nAction 2 gives radios[2], which is kCopy.
  CheckRadioButton(kRelease, kCopy, m_nAction == 1 || m_nAction == 2 ? radios[m_nAction] : kRelease);
  // When the page is not editable, ShowFolderState is skipped, so the folder and Browse stay
  // disabled whatever the action is.
  if (m_bEditable == 0) {
    for (int id : {kRelease, kMove, kCopy, kFolder, kBrowse}) GetDlgItem(id)->EnableWindow(FALSE);
  } else {
    ShowFolderState();
  }
  return TRUE;
}

void CRulesConfigDlg::ShowFolderState() {
  const bool folder = m_nAction == 1 || m_nAction == 2;
  GetDlgItem(kFolder)->EnableWindow(folder);
  GetDlgItem(kBrowse)->EnableWindow(folder);
}

// It reads the folder's live text, not m_strFolder. It passes when the page is not editable, when
// Release is the action with an empty folder, or when the path is valid. Otherwise it clears the
// field and passes when Release is checked or refuse is false, and shows 3026 only when refusing.
bool CRulesConfigDlg::FolderRule(bool refuse) {
  CString folder;
  GetDlgItemText(kFolder, folder);
  if (m_bEditable == 0 || (m_nAction == 0 && folder.IsEmpty()) || IsValidPath(folder)) {
    return true;
  }
  if (IsDlgButtonChecked(kRelease) == BST_CHECKED || !refuse) {
    SetDlgItemText(kFolder, L"");
    return true;
  }
  AfxMessageBox(LoadResString(3026), MB_ICONEXCLAMATION);
  GetDlgItem(kFolder)->SetFocus();
  return false;
}

// The threads field is read directly so that message 61508 appears before any DDX runs. UpdateData
// runs only after the folder rule passes.
bool CRulesConfigDlg::Check() {
  const int threads = ReadPageInt(*this, kThreads);
  if (threads < 1 || threads > 16) {
    AfxMessageBox(LoadResString(61508), MB_ICONEXCLAMATION);
    GetDlgItem(kThreads)->SetFocus();
    return false;
  }
  return FolderRule(true) && UpdateData(TRUE);
}

void CRulesConfigDlg::OnAction(UINT id) {
  // This runs while m_nAction still holds the previous action, so switching action clears an
  // invalid folder silently instead of refusing it.
  FolderRule(false);
  // Radio ids 2210 to 2212 map to actions 0 to 2. For example, kMove 2211 minus 2210 gives 1.
  m_nAction = static_cast<int>(id) - kRelease;
  ShowFolderState();
}

void CRulesConfigDlg::OnBrowse() { BrowseFolderField(*this, kFolder, m_strFolder); }

// The page stays on screen only when Check fails. CheckFolderField's result does not change the
// return value.
LRESULT CRulesConfigDlg::OnQueryLeave(WPARAM, LPARAM) {
  if (!Check()) {
    return 1;
  }
  if (m_bEditable != 0 && m_nAction != 0) CheckFolderField(*this, kFolder, m_strFolder);
  return 0;
}

// Each value is written only when it differs. The TNEF thread count is written only in variant 0,
// and the folder is compared with SameFolder. SetConfigChanged is called once if anything changed.
LRESULT CRulesConfigDlg::OnApply(WPARAM, LPARAM) {
  if (!Check()) {
    return 0;
  }
  if (m_bEditable != 0 && m_nAction != 0 && !CheckFolderField(*this, kFolder, m_strFolder)) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  bool changed = false;
  if (m_nThreads != m_params->GetRuleCheckerThreads()) {
    m_params->SetRuleCheckerThreads(m_nThreads);
    changed = true;
  }
  if (m_nVariant == 0 && m_nTNEFThreads != m_params->GetTNEFConversionThreads()) {
    m_params->SetTNEFConversionThreads(m_nTNEFThreads);
    changed = true;
  }
  if (m_nAction != m_params->GetAllowBadFiles()) {
    m_params->SetAllowBadFiles(m_nAction);
    changed = true;
  }
  if (!SameFolder(m_strFolder, m_params->GetBadFilesPath())) {
    m_params->SetBadFilesPath(m_strFolder);
    changed = true;
  }
  if (changed) m_params->SetConfigChanged(1);
  return 1;
}
