// The Exchange variant's send service page.
#include "monitor/send/CSendExchangeDlg.h"

#include <utility>

#include "family/kyr/ui/KyrDataExchange.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// Log object numbers passed to GetLogInfo: the database switch is object 0 and the monitor switch
// is object 2.
constexpr UINT kDatabaseLogObject = 0, kMonitorLogObject = 2;
}  // namespace

IMPLEMENT_DYNCREATE(CSendExchangeDlg, CSettingsPage)

static SettingsPageRegistration<CSendExchangeDlg> registration("CSendExchangeDlg", &CSendExchangeDlg::SetData);

BEGIN_MESSAGE_MAP(CSendExchangeDlg, CSettingsPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CSendExchangeDlg::CSendExchangeDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// foldersEditable is stored before the null check, so OnInitDialog still disables the folder
// controls when there are no params.
void CSendExchangeDlg::SetData(CExch2kServiceParams* params, CExch2kSinkParams*, DWORD foldersEditable) {
  m_foldersEditable = foldersEditable;
  m_params = params;
  if (params == nullptr) {
    return;
  }
  m_strFolder = params->GetOutDirectory();
  m_nPort = params->GetSMTPVSPort();
  // A log object that GetLogInfo does not return leaves its switch at FALSE.
  if (CLogInfo* log = params->GetLogInfo(kDatabaseLogObject)) m_bDatabaseLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kMonitorLogObject)) m_bMonitorLog = log->GetEnable();
}

void CSendExchangeDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kMonitorLog, m_bMonitorLog);
  DDX_Check(dx, kDatabaseLog, m_bDatabaseLog);
  DDX_Text(dx, kPort, m_nPort);
  DDX_Text(dx, kFolder, m_strFolder);
  DDV_MaxChars(dx, m_strFolder, 256);
  // The path is validated only when it is editable; a disabled folder keeps its loaded text
  // without a check.
  if (m_foldersEditable != 0) DDV_ValidatePath(dx, m_strFolder, 3026);
}

BOOL CSendExchangeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  if (m_foldersEditable == 0) {
    GetDlgItem(kFolder)->EnableWindow(FALSE);
    GetDlgItem(kBrowse)->EnableWindow(FALSE);
  }
  return TRUE;
}

// UpdateData runs first so that m_strFolder holds the edit's text before CheckFolderField looks at
// it.
bool CSendExchangeDlg::Validate() {
  if (!UpdateData(TRUE)) {
    return false;
  }
  return m_foldersEditable == 0 || CheckFolderField(*this, kFolder, m_strFolder);
}

void CSendExchangeDlg::OnBrowse() { BrowseFolderField(*this, kFolder, m_strFolder); }

LRESULT CSendExchangeDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

// Each value is written only when it differs from what the params hold, so applying an untouched
// page marks nothing changed.
LRESULT CSendExchangeDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  // A folder that SameFolder finds equal to the stored one is neither written nor marked.
  if (!SameFolder(m_strFolder, m_params->GetOutDirectory())) {
    m_params->SetOutDirectory(m_strFolder);
    m_params->SetConfigChanged(1);
  }
  bool logChanged = false;
  const std::pair<UINT, int> logs[] = {{kDatabaseLogObject, m_bDatabaseLog}, {kMonitorLogObject, m_bMonitorLog}};
  for (const auto& [number, enable] : logs) {
    CLogInfo* log = m_params->GetLogInfo(number);
    if (log != nullptr && log->GetEnable() != enable) {
      log->SetEnable(enable);
      logChanged = true;
    }
  }
  if (m_nPort != m_params->GetSMTPVSPort()) {
    m_params->SetSMTPVSPort(m_nPort);
    m_params->SetConfigChanged(1);
  }
  // A log switch that changed marks both the configuration and the log as changed; the port marks
  // only the configuration.
  if (logChanged) {
    m_params->SetConfigChanged(1);
    m_params->SetLogChanged(1);
  }
  return 1;
}
