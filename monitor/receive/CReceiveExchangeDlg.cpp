// The Exchange receiver page.
#include "monitor/receive/CReceiveExchangeDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// Log object numbers passed to GetLogInfo, each tied to its member in the header.
constexpr UINT kMessageLogObject = 0, kMonitorLogObject = 2, kDatabaseLogObject = 3;
}  // namespace

IMPLEMENT_DYNCREATE(CReceiveExchangeDlg, CSettingsPage)

static SettingsPageRegistration<CReceiveExchangeDlg> registration("CReceiveExchangeDlg", &CReceiveExchangeDlg::SetData);

BEGIN_MESSAGE_MAP(CReceiveExchangeDlg, CSettingsPage)
  ON_BN_CLICKED(kInternal, OnDirection)
  ON_BN_CLICKED(kInbound, OnDirection)
  ON_BN_CLICKED(kOutbound, OnDirection)
  ON_BN_CLICKED(kMonitorLog, OnMonitorLog)
  ON_BN_CLICKED(kDatabaseLog, OnDatabaseLog)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CReceiveExchangeDlg::CReceiveExchangeDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The folder flag is stored even when params is null; with null params the defaults stay and
// OnApply writes nothing.
void CReceiveExchangeDlg::SetData(CExch2kSinkParams* params, int foldersEditable) {
  m_foldersEditable = foldersEditable;
  if (params == nullptr) {
    return;
  }
  m_params = params;
  m_strFolder = params->GetInDirectory();
  m_bInternal = params->GetSinkLogInternal();
  m_bInbound = params->GetSinkLogInbound();
  m_bOutbound = params->GetSinkLogOutbound();
  // A log object that GetLogInfo does not return leaves its member at the default.
  if (CLogInfo* log = params->GetLogInfo(kMessageLogObject)) m_bMessageLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kMonitorLogObject)) m_bMonitorLog = log->GetEnable();
  if (CLogInfo* log = params->GetLogInfo(kDatabaseLogObject)) m_bDatabaseLog = log->GetEnable();
}

// m_bMessageLog has no box and is not exchanged; OnDirection derives it.
void CReceiveExchangeDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kInternal, m_bInternal);
  DDX_Check(dx, kInbound, m_bInbound);
  DDX_Check(dx, kOutbound, m_bOutbound);
  DDX_Check(dx, kMonitorLog, m_bMonitorLog);
  DDX_Check(dx, kDatabaseLog, m_bDatabaseLog);
  DDX_Text(dx, kFolder, m_strFolder);
  DDV_MaxChars(dx, m_strFolder, 256);
}

// No modified flag is reset here: OnApply compares every value with the stored one instead.
BOOL CReceiveExchangeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  GetDlgItem(kFolder)->SendMessage(EM_LIMITTEXT, 256);
  if (m_foldersEditable == 0) {
    GetDlgItem(kFolder)->EnableWindow(FALSE);
    GetDlgItem(kBrowse)->EnableWindow(FALSE);
  }
  return TRUE;
}

// Reads every box, then keeps the message log on while any direction is logged: internal and
// inbound off with outbound on still gives TRUE.
void CReceiveExchangeDlg::OnDirection() {
  UpdateData(TRUE);
  m_bMessageLog = (m_bInternal || m_bInbound || m_bOutbound) ? TRUE : FALSE;
}

void CReceiveExchangeDlg::OnMonitorLog() { UpdateData(TRUE); }

void CReceiveExchangeDlg::OnDatabaseLog() {
  // m_bDatabaseLog still holds the state before the click, so the question comes only when the log
  // is being switched off; any answer but Yes checks the box again and leaves the member TRUE.
  if (m_bDatabaseLog == TRUE && AfxMessageBox(LoadResString(1371), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    CheckDlgButton(kDatabaseLog, BST_CHECKED);
    return;
  }
  UpdateData(TRUE);
}

void CReceiveExchangeDlg::OnBrowse() { BrowseFolderField(*this, kFolder, m_strFolder); }

// A failed exchange stops before the folder check, which runs only when the folder is editable.
bool CReceiveExchangeDlg::Validate() {
  if (!UpdateData(TRUE)) {
    return false;
  }
  return m_foldersEditable == 0 || CheckFolderField(*this, kFolder, m_strFolder);
}

// 0 lets the page be left.
LRESULT CReceiveExchangeDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

// Returns 1 with nothing written when params is null; each value is written only when it differs
// from the stored one.
LRESULT CReceiveExchangeDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  bool changed = false;
  // Folders are compared with SameFolder, not as plain strings.
  if (!SameFolder(m_strFolder, m_params->GetInDirectory())) {
    m_params->SetInDirectory(m_strFolder);
    changed = true;
  }
  // Getter and setter pairs in the order of values below, so one loop compares and writes the
  // three directions.
  const std::pair<int (CExch2kSinkParams::*)() const, void (CExch2kSinkParams::*)(int)> fields[] = {
      {&CExch2kSinkParams::GetSinkLogInternal, &CExch2kSinkParams::SetSinkLogInternal},
      {&CExch2kSinkParams::GetSinkLogInbound, &CExch2kSinkParams::SetSinkLogInbound},
      {&CExch2kSinkParams::GetSinkLogOutbound, &CExch2kSinkParams::SetSinkLogOutbound}};
  const int values[] = {m_bInternal, m_bInbound, m_bOutbound};
  for (size_t i = 0; i < 3; ++i) {
    if ((m_params->*fields[i].first)() != values[i]) {
      (m_params->*fields[i].second)(values[i]);
      changed = true;
    }
  }
  const std::pair<UINT, int> logs[] = {
      {kMessageLogObject, m_bMessageLog}, {kMonitorLogObject, m_bMonitorLog}, {kDatabaseLogObject, m_bDatabaseLog}};
  for (const auto& [number, enable] : logs) {
    CLogInfo* log = m_params->GetLogInfo(number);
    // A changed log object sets the log flag and, through changed, the config flag too.
    if (log != nullptr && log->GetEnable() != enable) {
      log->SetEnable(enable);
      m_params->SetLogChanged(1);
      changed = true;
    }
  }
  // With nothing changed neither flag is set and the apply still succeeds.
  if (changed) m_params->SetConfigChanged(1);
  return 1;
}
