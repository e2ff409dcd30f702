// The receive service's general page.
#include "monitor/receive/CRecvGeneralDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyr/ui/KyrDataExchange.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
constexpr UINT kSystemLogObject = 2, kConsoleLogObject = 4, kConnectionLogObject = 0;
// The level KeepDisabledInRange is given as fallback, equal to the spin default and the member
// default.
constexpr int kDefaultAlertLevel = 1000;
}  // namespace

IMPLEMENT_DYNCREATE(CRecvGeneralDlg, CSettingsPage)

static SettingsPageRegistration<CRecvGeneralDlg> registration("CRecvGeneralDlg", &CRecvGeneralDlg::SetData);

// The system and console switches share one handler that reads both boxes.
BEGIN_MESSAGE_MAP(CRecvGeneralDlg, CSettingsPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kAlert, OnAlertSwitch)
  ON_EN_CHANGE(kLevel, OnLevelChange)
  ON_BN_CLICKED(kSystemLog, OnLogSwitch)
  ON_BN_CLICKED(kConsoleLog, OnLogSwitch)
  ON_BN_CLICKED(kConnectionLog, OnConnectionLogSwitch)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CRecvGeneralDlg::CRecvGeneralDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The folder flag is stored even when params is null; with null params the defaults stay and
// OnApply writes nothing.
void CRecvGeneralDlg::SetData(CReceiveServiceParams* params, DWORD foldersEditable) {
  m_foldersEditable = foldersEditable;
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_strFolder = config.getRecievedPath().c_str();
  m_bAlertEnabled = config.getThresholdAlertParams().isEnabled() ? TRUE : FALSE;
  m_nAlertLevel = config.getThresholdAlertParams().getLevel();
  // A log object that GetLogInfo does not return leaves its member at the default.
  if (CLogInfo* log = params->GetLogInfo(kSystemLogObject)) m_bSystemLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kConsoleLogObject)) m_bConsoleLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kConnectionLogObject)) m_bConnectionLog = log->GetEnable();
}

void CRecvGeneralDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kConsoleLog, m_bConsoleLog);
  DDX_Check(dx, kSystemLog, m_bSystemLog);
  DDX_Check(dx, kConnectionLog, m_bConnectionLog);
  DDX_Text(dx, kFolder, m_strFolder);
  DDV_MaxChars(dx, m_strFolder, 256);
  // Path validation runs only when the folder may be edited.
  if (m_foldersEditable != 0) DDV_ValidatePath(dx, m_strFolder, 3026);
  DDX_Check(dx, kAlert, m_bAlertEnabled);
  DDX_Text(dx, kLevel, m_nAlertLevel);
  // The level's range is checked whether or not the alert is on; ShowAlertState hands
  // KeepDisabledInRange the same 1 to 100000.
  DDV_MinMaxUInt(dx, m_nAlertLevel, 1, 100000);
}

// The first exchange in CDialog::OnInitDialog fills the controls, so ShowAlertState below sees
// m_bAlertEnabled as loaded.
BOOL CRecvGeneralDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  if (m_foldersEditable == 0) {
    GetDlgItem(kFolder)->EnableWindow(FALSE);
    GetDlgItem(kBrowse)->EnableWindow(FALSE);
  }
  GetDlgItem(kFolder)->SendMessage(EM_LIMITTEXT, 256);
  AttachSpin(*this, kSpin, kLevel, 1, 100000, 1000);
  // Six characters hold the largest level, 100000.
  GetDlgItem(kLevel)->SendMessage(EM_LIMITTEXT, 6);
  ShowAlertState();
  // Cleared last, after the exchange has written the level edit, which fires EN_CHANGE and
  // OnLevelChange.
  m_bModified = false;
  return TRUE;
}

void CRecvGeneralDlg::ShowAlertState() {
  // Level, spin and unit label are enabled only when the alert member is exactly 1.
  for (int id : {kLevel, kSpin, kUnit}) GetDlgItem(id)->EnableWindow(m_bAlertEnabled == 1);
  KeepDisabledInRange(*this, kLevel, 1, 100000, kDefaultAlertLevel);
}

bool CRecvGeneralDlg::Validate() {
  if (!UpdateData(TRUE)) {
    return false;
  }
  return m_foldersEditable == 0 || CheckFolderField(*this, kFolder, m_strFolder);
}

void CRecvGeneralDlg::OnBrowse() {
  // The page is marked only when the browse reports a choice.
  if (BrowseFolderField(*this, kFolder, m_strFolder)) m_bModified = true;
}

void CRecvGeneralDlg::OnAlertSwitch() {
  m_bAlertEnabled = IsDlgButtonChecked(kAlert) == BST_CHECKED ? TRUE : FALSE;
  ShowAlertState();
  Invalidate();
  m_bModified = true;
}

void CRecvGeneralDlg::OnLevelChange() { m_bModified = true; }

void CRecvGeneralDlg::OnLogSwitch() {
  m_bConsoleLog = IsDlgButtonChecked(kConsoleLog) == BST_CHECKED ? TRUE : FALSE;
  m_bSystemLog = IsDlgButtonChecked(kSystemLog) == BST_CHECKED ? TRUE : FALSE;
  m_bModified = true;
}

void CRecvGeneralDlg::OnConnectionLogSwitch() {
  // m_bConnectionLog still holds the state before the click, so the question comes only when the
  // log is being switched off; any answer but Yes checks the box again and leaves the member TRUE.
  if (m_bConnectionLog == TRUE && AfxMessageBox(LoadResString(1371), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    CheckDlgButton(kConnectionLog, BST_CHECKED);
  } else {
    m_bConnectionLog = IsDlgButtonChecked(kConnectionLog) == BST_CHECKED ? TRUE : FALSE;
  }
  // The page is marked even when the change was refused.
  m_bModified = true;
}

// 0 lets the page be left.
LRESULT CRecvGeneralDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

LRESULT CRecvGeneralDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  ReceiveServiceConfig& config = m_params->getConfig();
  // Typing in the folder raises no event, so it is compared here; with neither an event nor a new
  // folder nothing is written.
  if (!m_bModified && m_strFolder == config.getRecievedPath().c_str()) {
    return 1;
  }
  // Past the test, folder and alert are written whatever their values, each log object only when
  // its switch differs.
  config.setRecievedPath(m_strFolder.GetString());
  const std::pair<UINT, int> logs[] = {
      {kSystemLogObject, m_bSystemLog}, {kConsoleLogObject, m_bConsoleLog}, {kConnectionLogObject, m_bConnectionLog}};
  for (const auto& [number, enable] : logs) {
    CLogInfo* log = m_params->GetLogInfo(number);
    if (log != nullptr && log->GetEnable() != enable) {
      log->SetEnable(enable);
      m_params->SetLogChanged(1);
    }
  }
  config.setThresholdAlertParams(ThresholdAlertParams(m_bAlertEnabled == 1, m_nAlertLevel));
  // The config flag is set on every write, the log flag only when a log object changed.
  m_params->SetConfigChanged(1);
  return 1;
}
