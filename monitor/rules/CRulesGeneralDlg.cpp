// The rules service's general page.
#include "monitor/rules/CRulesGeneralDlg.h"

#include "Common/Gui/GuiResources.h"
#include <cstdio>

#include "family/kyr/ui/KyrDataExchange.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {

// These log object numbers are used with GetLogInfo in both SetData and OnApply. kDefaultThreshold
// is the value handed to KeepDisabledInRange.
constexpr UINT kSystemLogObject = 2, kConsoleLogObject = 4, kTrafficLogObject = 0;
constexpr int kDefaultThreshold = 1000;

}  // namespace

IMPLEMENT_DYNCREATE(CRulesGeneralDlg, CSettingsPage)

static SettingsPageRegistration<CRulesGeneralDlg> registration("CRulesGeneralDlg", &CRulesGeneralDlg::SetData);

BEGIN_MESSAGE_MAP(CRulesGeneralDlg, CSettingsPage)
  ON_CONTROL_RANGE(BN_CLICKED, kProcessedBrowse, kWorkBrowse, OnBrowse)
  ON_BN_CLICKED(kAlert, OnAlertSwitch)
  ON_BN_CLICKED(kTrafficLog, OnTrafficLog)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CRulesGeneralDlg::CRulesGeneralDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// m_foldersEditable is set even when params is null; m_params and the fields are then left as they
// were.
void CRulesGeneralDlg::SetData(CRulesServiceParams* params, DWORD foldersEditable) {
  m_foldersEditable = foldersEditable;
  if (params == nullptr) {
    return;
  }
  m_params = params;
  m_strPickup = params->GetInDirectory();
  m_strProcessed = params->GetOutDirectory();
  m_strWork = params->GetWorkDirectory();
  m_bAlert = TRUE;
  m_nThreshold = 1000;
  int alert = m_bAlert;
  int threshold = m_nThreshold;
  // The stored text has the form "alert:threshold". "0:500" gives alert 0 and threshold 500, while
  // "1" keeps the threshold at 1000. Empty or unreadable text makes swscanf return EOF or 0, so
  // TRUE and 1000 stay.
  const int read = std::swscanf(params->GetThresholdAlert().GetString(), L"%d:%d", &alert, &threshold);
  if (read >= 1) m_bAlert = alert;
  if (read >= 2) m_nThreshold = threshold;
  // A log checkbox is loaded only for a log object that GetLogInfo returns.
  if (CLogInfo* log = params->GetLogInfo(kSystemLogObject)) m_bSystemLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kConsoleLogObject)) m_bConsoleLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kTrafficLogObject)) m_bTrafficLog = log->GetEnable();
}

void CRulesGeneralDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Both arrays must stay in the same order, since index i pairs each folder string with its edit
  // control.
  CString* folders[] = {&m_strPickup, &m_strProcessed, &m_strWork};
  const int ids[] = {kPickup, kProcessed, kWork};
  for (int i = 0; i < 3; ++i) {
    DDX_Text(dx, ids[i], *folders[i]);
    DDV_MaxChars(dx, *folders[i], 256);
    // A path is validated with message 3026 only when the folders are editable. Disabled folders
    // are still exchanged and limited to 256 characters.
    if (m_foldersEditable != 0) DDV_ValidatePath(dx, *folders[i], 3026);
  }
  DDX_Check(dx, kSystemLog, m_bSystemLog);
  DDX_Check(dx, kConsoleLog, m_bConsoleLog);
  DDX_Check(dx, kTrafficLog, m_bTrafficLog);
  DDX_Check(dx, kAlert, m_bAlert);
  DDX_Text(dx, kThreshold, m_nThreshold);
  DDV_MinMaxInt(dx, m_nThreshold, 1, 100000);
}

BOOL CRulesGeneralDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  if (m_foldersEditable == 0) {
    for (int id : {kPickup, kPickupBrowse, kProcessed, kProcessedBrowse, kWork, kWorkBrowse}) {
      GetDlgItem(id)->EnableWindow(FALSE);
    }
  }
  AttachSpin(*this, kSpin, kThreshold, 1, 100000, 1000);
  // The six-character limit allows 999999, so DDV_MinMaxInt is what rejects values above 100000.
  GetDlgItem(kThreshold)->SendMessage(EM_LIMITTEXT, 6);
  ShowAlertState();
  return TRUE;
}

void CRulesGeneralDlg::ShowAlertState() {
  // The threshold controls are enabled only when m_bAlert is exactly 1. The same 1 to 100000 range
  // and kDefaultThreshold are then passed to KeepDisabledInRange.
  for (int id : {kThreshold, kSpin, kUnit, kAlertLabel}) GetDlgItem(id)->EnableWindow(m_bAlert == 1);
  KeepDisabledInRange(*this, kThreshold, 1, 100000, kDefaultThreshold);
}

// UpdateData runs all the DDX/DDV checks first. The folder checks then go pickup, processed, work,
// and stop at the first failure.
bool CRulesGeneralDlg::Validate() {
  if (!UpdateData(TRUE)) {
    return false;
  }
  if (m_foldersEditable == 0) {
    return true;
  }
  return CheckFolderField(*this, kPickup, m_strPickup) && CheckFolderField(*this, kProcessed, m_strProcessed) &&
         CheckFolderField(*this, kWork, m_strWork);
}

// The message map sends every id from kProcessedBrowse to kWorkBrowse here. Ids not listed fall to
// default and do nothing.
void CRulesGeneralDlg::OnBrowse(UINT id) {
  switch (id) {
    case kPickupBrowse:
      BrowseFolderField(*this, kPickup, m_strPickup);
      break;
    case kProcessedBrowse:
      BrowseFolderField(*this, kProcessed, m_strProcessed);
      break;
    case kWorkBrowse:
      BrowseFolderField(*this, kWork, m_strWork);
      break;
    default:
      break;
  }
}

void CRulesGeneralDlg::OnAlertSwitch() {
  m_bAlert = IsDlgButtonChecked(kAlert) == BST_CHECKED ? TRUE : FALSE;
  ShowAlertState();
}

// Only unchecking asks, with message 1371; any answer other than Yes checks the box again.
// Checking never asks.
void CRulesGeneralDlg::OnTrafficLog() {
  if (IsDlgButtonChecked(kTrafficLog) != BST_CHECKED &&
      AfxMessageBox(LoadResString(1371), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    CheckDlgButton(kTrafficLog, BST_CHECKED);
  }
}

// Returning 1 keeps the user on the page while validation fails.
LRESULT CRulesGeneralDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

LRESULT CRulesGeneralDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  CRulesServiceParams& params = *m_params;
  bool changed = false;
  if (!SameFolder(m_strPickup, params.GetInDirectory())) {
    params.SetInDirectory(m_strPickup);
    changed = true;
  }
  if (!SameFolder(m_strProcessed, params.GetOutDirectory())) {
    params.SetOutDirectory(m_strProcessed);
    changed = true;
  }
  if (!SameFolder(m_strWork, params.GetWorkDirectory())) {
    params.SetWorkDirectory(m_strWork);
    changed = true;
  }
  CString alert;
  // The string is rebuilt and compared exactly. Alert on with threshold 500 gives "1:500", so a
  // stored "1:0500" counts as changed.
  alert.Format(L"%d:%d", m_bAlert, m_nThreshold);
  if (alert != m_params->GetThresholdAlert()) {
    m_params->SetThresholdAlert(alert);
    changed = true;
  }
  const std::pair<UINT, int> logs[] = {
      {kSystemLogObject, m_bSystemLog}, {kConsoleLogObject, m_bConsoleLog}, {kTrafficLogObject, m_bTrafficLog}};
  // SetLogChanged is called for each log whose enable flag differs. A log object that GetLogInfo
  // does not return is skipped.
  for (const auto& [number, enable] : logs) {
    CLogInfo* log = m_params->GetLogInfo(number);
    if (log != nullptr && log->GetEnable() != enable) {
      log->SetEnable(enable);
      m_params->SetLogChanged(1);
      changed = true;
    }
  }
  if (changed) m_params->SetConfigChanged(1);
  return 1;
}
