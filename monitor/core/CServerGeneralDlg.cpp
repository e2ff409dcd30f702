// The Administration page: e-mail, port and synchronisation switch, the report and the text log dialog.
#include "monitor/core/CServerGeneralDlg.h"

#include <ctime>
#include <string>

#include "family/kyr/ui/KyrDataExchange.h"
#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/SystemSyncConfig.h"
#include "monitor/CConfigurationReport.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "monitor/core/CLoggingDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/Utf8.h"

IMPLEMENT_DYNCREATE(CServerGeneralDlg, CSettingsPage)

// The settings trees' "Administration" row.
static SettingsPageRegistration<CServerGeneralDlg> registration("CServerGeneralDlg", &CServerGeneralDlg::SetData);

BEGIN_MESSAGE_MAP(CServerGeneralDlg, CSettingsPage)
  ON_BN_CLICKED(kPrint, OnPrintConfiguration)
  ON_BN_CLICKED(kTextLogs, OnTextLogs)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CServerGeneralDlg::CServerGeneralDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The e-mail comes from the send object when there is one, otherwise from the rules object's local
// admin; the port comes only from the Exchange object, so without one it stays at 25. The sync
// switch is read through the data manager, and a copy is kept in m_bSyncLoaded so Apply can tell
// whether the user changed it.
void CServerGeneralDlg::SetData(DataManager* pDataManager, CServerConfigParams* pConfig,
                                CReceiveServiceParams* pReceive, CRulesServiceParams* pRules,
                                CSendServiceParams* pSend, CExch2kServiceParams* pExchange,
                                CExch2kSinkParams* pSink) {
  m_pDataManager = pDataManager;
  m_pConfig = pConfig;
  m_pReceive = pReceive;
  m_pRules = pRules;
  m_pSend = pSend;
  m_pExchange = pExchange;
  m_pSink = pSink;
  if (pSend != nullptr) {
    m_strEmail = pSend->getConfig().getAdminEmail();
  } else if (pRules != nullptr) {
    m_strEmail = pRules->GetLocalAdmin();
  }
  if (pExchange != nullptr) m_nPort = pExchange->GetSMTPVSPort();
  SystemSyncConfig sync;
  sync.readConfigData(pDataManager);
  m_bSync = m_bSyncLoaded = sync.isSystemInfoSyncEnabled() ? 1 : 0;
}

// With no config object the port is shown; otherwise the kHideExchangePort word must be 0.
bool CServerGeneralDlg::PortShown() const {
  return m_pConfig == nullptr || (*m_pConfig)[CServerConfigParams::kHideExchangePort] == 0;
}

BOOL CServerGeneralDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // DoDataExchange uses the same test, so a hidden port is never exchanged or validated and
  // m_nPort keeps the value SetData read, which Apply then sees as unchanged.
  if (!PortShown()) {
    GetDlgItem(kPortLabel)->ShowWindow(SW_HIDE);
    GetDlgItem(kPort)->ShowWindow(SW_HIDE);
  }
  // The text log button follows the current user's monitor registry setting each time the page is
  // made.
  GetDlgItem(kTextLogs)->ShowWindow(QELRegistryCurrentUser::getMonitorRegistry().showTextLogConfig() ? SW_SHOW
                                                                                                     : SW_HIDE);
  UpdateData(FALSE);
  return TRUE;
}

void CServerGeneralDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  if (PortShown()) {
    DDX_Text(dx, kPort, m_nPort);
    // Values outside 1 to 65535, such as 0 or 70000, fail validation, so UpdateData(TRUE) returns
    // FALSE and OnApply refuses.
    DDV_MinMaxInt(dx, m_nPort, 1, 65535);
  }
  DDX_Text(dx, kEmail, m_strEmail);
  DDV_MaxChars(dx, m_strEmail, 250);
  // The address is checked for length first and then for form.
  DDV_EmailAddress(dx, m_strEmail, 1530);
  DDX_Check(dx, kSync, m_bSync);
}

// The settings dialog's ApplyPages reads 0 as a refusal, which stops the apply and keeps the
// dialog open on OK.
LRESULT CServerGeneralDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) return 0;
  Apply();
  return 1;
}

void CServerGeneralDlg::Apply() {
  // An e-mail change is stored only through the send object; it also marks the receive parameters
  // changed and raises kAdminEmailChanged.
  if (m_pSend != nullptr && m_strEmail.GetStdString() != m_pSend->getConfig().getAdminEmail()) {
    m_pSend->getConfig().setAdminEmail(m_strEmail.GetStdString());
    m_pSend->SetConfigChanged(1);
    if (m_pConfig != nullptr) (*m_pConfig)[CServerConfigParams::kAdminEmailChanged] = 1;
    if (m_pReceive != nullptr) m_pReceive->SetConfigChanged(1);
  }
  // The port is written and flagged only when it differs from the stored value.
  if (m_pExchange != nullptr && m_nPort != m_pExchange->GetSMTPVSPort()) {
    m_pExchange->SetSMTPVSPort(m_nPort);
    m_pExchange->SetConfigChanged(1);
  }
  // The switch is written on every apply, even when unchanged; a write failure is only reported,
  // and the page still returns 1.
  if (m_pDataManager != nullptr) {
    SystemSyncConfig sync;
    sync.setIsSystemInfoSyncEnabled(m_bSync != 0);
    try {
      sync.writeConfigData(m_pDataManager);
    } catch (const ConfigException& e) {
      AfxMessageBox(e.toString().c_str(), MB_ICONEXCLAMATION);
    }
  }
  // The change word is raised only when the switch differs from what SetData read, not from the
  // last write.
  if (m_bSync != m_bSyncLoaded && m_pConfig != nullptr) (*m_pConfig)[CServerConfigParams::kServerConfigChanged] = 1;
}

void CServerGeneralDlg::OnTextLogs() {
  CLoggingDlg dlg(this);
  // The logging dialog edits the same receive, rules and send objects, so its edits land in what
  // this settings session applies.
  dlg.SetServiceParams(m_pReceive, m_pRules, m_pSend);
  dlg.DoModal();
}

void CServerGeneralDlg::OnPrintConfiguration() {
  // Gathering the versions and writing the file take a moment: the wait cursor shows it, messages included.
  HCURSOR previous = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  PrintConfiguration();
  ::SetCursor(previous);
}

void CServerGeneralDlg::PrintConfiguration() {
  // The report covers the five service objects; the server config words are not passed.
  CConfigurationReport report({m_pReceive, m_pRules, m_pSend, m_pExchange, m_pSink});
  const std::time_t now = std::time(nullptr);
  const std::string path = report.WriteReport(now);
  // An empty path is how WriteReport reports failure; no editor is tried then.
  if (path.empty()) {
    AfxMessageBox(L"Unable to save configuration file", MB_ICONEXCLAMATION);
    return;
  }
  // The path is converted from UTF-8 for the message so the user can open the file by hand.
  if (!CConfigurationReport::OpenInEditor(path)) {
    CString text;
    text.Format(L"Unable to locate a text editor ($VISUAL or xdg-open), to view your current system "
                L"configuration parameters\n"
                L"please load \"%s\" into your default text editor.",
                amwin::FromUtf8(path).c_str());
    AfxMessageBox(text, MB_ICONEXCLAMATION);
  }
}
