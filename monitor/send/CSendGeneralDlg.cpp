// The send service's general page.
#include "monitor/send/CSendGeneralDlg.h"

#include <utility>

#include "family/kyr/ui/KyrDataExchange.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// Log object numbers passed to GetLogInfo: the system switch is object 0 and the console switch is
// object 2.
constexpr UINT kSystemLogObject = 0, kConsoleLogObject = 2;
// The value handed to KeepDisabledInRange for the alert level field.
constexpr int kDefaultAlertLevel = 1000;
}  // namespace

IMPLEMENT_DYNCREATE(CSendGeneralDlg, CSettingsPage)

static SettingsPageRegistration<CSendGeneralDlg> registration("CSendGeneralDlg", &CSendGeneralDlg::SetData);

BEGIN_MESSAGE_MAP(CSendGeneralDlg, CSettingsPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kAlert, OnAlertSwitch)
  ON_EN_CHANGE(kFolder, OnChange)
  ON_EN_CHANGE(kLevel, OnChange)
  ON_BN_CLICKED(kSystemLog, OnChange)
  ON_BN_CLICKED(kConsoleLog, OnChange)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CSendGeneralDlg::CSendGeneralDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// When params is null, m_params keeps whatever it held before, unlike in CSendExchangeDlg.
void CSendGeneralDlg::SetData(CSendServiceParams* params, DWORD foldersEditable) {
  m_foldersEditable = foldersEditable;
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const SendServiceConfig& config = params->getConfig();
  m_strFolder = config.getProcessedPath().c_str();
  m_bAlertEnabled = config.getThresholdAlertParams().isEnabled() ? TRUE : FALSE;
  m_nAlertLevel = config.getThresholdAlertParams().getLevel();
  if (CLogInfo* log = params->GetLogInfo(kSystemLogObject)) m_bSystemLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kConsoleLogObject)) m_bConsoleLog = log->GetEnable();
}

void CSendGeneralDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kConsoleLog, m_bConsoleLog);
  DDX_Check(dx, kSystemLog, m_bSystemLog);
  DDX_Text(dx, kFolder, m_strFolder);
  // Only an editable folder is validated. The alert level's 1 to 100000 range is checked even
  // while the alert is off, so a 0 is refused either way.
  if (m_foldersEditable != 0) DDV_ValidatePath(dx, m_strFolder, 3026);
  DDX_Check(dx, kAlert, m_bAlertEnabled);
  DDX_Text(dx, kLevel, m_nAlertLevel);
  DDV_MinMaxUInt(dx, m_nAlertLevel, 1, 100000);
}

BOOL CSendGeneralDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  if (m_foldersEditable == 0) {
    GetDlgItem(kFolder)->EnableWindow(FALSE);
    GetDlgItem(kBrowse)->EnableWindow(FALSE);
  }
  // The spin uses the same 1 to 100000 range as DDV, and six characters are enough to type 100000.
  AttachSpin(*this, kSpin, kLevel, 1, 100000, 1000);
  GetDlgItem(kLevel)->SendMessage(EM_LIMITTEXT, 6);
  ShowAlertState();
  // Filling the edits fires EN_CHANGE into OnChange, so the flag is cleared after initialisation.
  m_bModified = false;
  return TRUE;
}

// Enabling follows m_bAlertEnabled, so OnAlertSwitch must update the member before calling here.
void CSendGeneralDlg::ShowAlertState() {
  for (int id : {kLevel, kSpin, kUnit, kLabel}) GetDlgItem(id)->EnableWindow(m_bAlertEnabled == 1);
  KeepDisabledInRange(*this, kLevel, 1, 100000, kDefaultAlertLevel);
}

bool CSendGeneralDlg::Validate() {
  if (!UpdateData(TRUE)) {
    return false;
  }
  return m_foldersEditable == 0 || CheckFolderField(*this, kFolder, m_strFolder);
}

void CSendGeneralDlg::OnBrowse() {
  // Only a browse that BrowseFolderField reports as successful marks the page modified.
  if (BrowseFolderField(*this, kFolder, m_strFolder)) m_bModified = true;
}

void CSendGeneralDlg::OnAlertSwitch() {
  m_bAlertEnabled = IsDlgButtonChecked(kAlert) == BST_CHECKED ? TRUE : FALSE;
  ShowAlertState();
  m_bModified = true;
}

void CSendGeneralDlg::OnChange() { m_bModified = true; }

LRESULT CSendGeneralDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

LRESULT CSendGeneralDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  // An unmodified page stores nothing and reports success.
  if (m_params == nullptr || !m_bModified) {
    return 1;
  }
  SendServiceConfig& config = m_params->getConfig();
  // The folder and the alert are written whenever the page was modified, even if their values are
  // the same as before.
  config.setProcessedPath(m_strFolder.GetString());
  config.setThresholdAlertParams(ThresholdAlertParams(m_bAlertEnabled == 1, m_nAlertLevel));
  const std::pair<UINT, int> logs[] = {{kSystemLogObject, m_bSystemLog}, {kConsoleLogObject, m_bConsoleLog}};
  for (const auto& [number, enable] : logs) {
    CLogInfo* log = m_params->GetLogInfo(number);
    if (log != nullptr && log->GetEnable() != enable) {
      log->SetEnable(enable);
      // Only a log switch that differs from its object sets the log-changed mark; the
      // configuration is marked after the loop in every case.
      m_params->SetLogChanged(1);
    }
  }
  m_params->SetConfigChanged(1);
  return 1;
}
