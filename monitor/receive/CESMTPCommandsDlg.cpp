// The ESMTP commands page.
#include "monitor/receive/CESMTPCommandsDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/CertificateCheck.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/connections/CAuthenticatedUsersDlg.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CESMTPCommandsDlg, CSettingsPage)

static SettingsPageRegistration<CESMTPCommandsDlg> registration("CESMTPCommandsDlg", &CESMTPCommandsDlg::SetData);

// The two pages ask each other before AUTH is switched off or users are kept without it; this library knows
// both classes, so it links them for the settings tree.
static void LinkCommandsToUsers(CWnd* from, CWnd* to) {
  // The target is cast with dynamic_cast, so a page of another class arrives as nullptr, which
  // OnAuth treats as no users page.
  static_cast<CESMTPCommandsDlg*>(from)->SetRemoteUsersPage(dynamic_cast<CAuthenticatedUsersDlg*>(to));
}
static void LinkUsersToCommands(CWnd* from, CWnd* to) {
  static_cast<CAuthenticatedUsersDlg*>(from)->SetAuthCommandsPage(dynamic_cast<CESMTPCommandsDlg*>(to));
}
// One registration per direction, so each page gets a pointer to the other.
static SettingsPageLinkRegistration commandsToUsers("CESMTPCommandsDlg", "CAuthenticatedUsersDlg",
                                                    LinkCommandsToUsers);
static SettingsPageLinkRegistration usersToCommands("CAuthenticatedUsersDlg", "CESMTPCommandsDlg",
                                                    LinkUsersToCommands);

// kAuthPlain's ID lies outside the Login-to-CRAM-MD5 range, hence two ranges to one handler;
// PIPELINING and CHUNKING are likewise apart.
BEGIN_MESSAGE_MAP(CESMTPCommandsDlg, CSettingsPage)
  ON_CONTROL_RANGE(BN_CLICKED, kAuthPlain, kAuthPlain, OnAuth)
  ON_CONTROL_RANGE(BN_CLICKED, kAuthLogin, kAuthCRAMMD5, OnAuth)
  ON_CONTROL_RANGE(BN_CLICKED, kPipelining, kPipelining, OnOptimization)
  ON_CONTROL_RANGE(BN_CLICKED, kChunking, kChunking, OnOptimization)
  ON_BN_CLICKED(kStartTLS, OnStartTLS)
  ON_STN_CLICKED(kMoreInfo, OnMoreInfo)
END_MESSAGE_MAP()

CESMTPCommandsDlg::CESMTPCommandsDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The data manager is stored even when params is null; it serves only the certificate warning.
void CESMTPCommandsDlg::SetData(DataManager* dataManager, CReceiveServiceParams* params) {
  m_dataManager = dataManager;
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const ReceiveServiceConfig& c = params->getConfig();
  m_bAuthLogin = c.isAuthLoginEnabled();
  m_bAuthPlain = c.isAuthPlainEnabled();
  m_bAuthCRAMMD5 = c.isAuthCRAMMD5Enabled();
  m_bPipelining = c.isPipeliningEnabled();
  m_bChunking = c.isChunkingEnabled();
  m_bStartTLS = c.isTLSEnabled();
}

// Reads the members, not the boxes, so it also answers before the page has a window.
bool CESMTPCommandsDlg::IsAllAuthDisabled() const { return !m_bAuthLogin && !m_bAuthPlain && !m_bAuthCRAMMD5; }

// The members are set whether or not the page has a window, the boxes only when it has one;
// marking the page modified makes OnApply write the change.
void CESMTPCommandsDlg::EnableAllAuth() {
  m_bAuthLogin = m_bAuthPlain = m_bAuthCRAMMD5 = TRUE;
  if (m_hWnd != nullptr) {
    for (int id : {kAuthLogin, kAuthPlain, kAuthCRAMMD5}) CheckDlgButton(id, BST_CHECKED);
  }
  m_bModified = true;
}

// DDX_Control attaches m_moreInfo on the first exchange, which CDialog::OnInitDialog runs before
// the link styling below.
void CESMTPCommandsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kMoreInfo, m_moreInfo);
  DDX_Check(dx, kAuthLogin, m_bAuthLogin);
  DDX_Check(dx, kAuthPlain, m_bAuthPlain);
  DDX_Check(dx, kAuthCRAMMD5, m_bAuthCRAMMD5);
  DDX_Check(dx, kPipelining, m_bPipelining);
  DDX_Check(dx, kChunking, m_bChunking);
  DDX_Check(dx, kStartTLS, m_bStartTLS);
}

BOOL CESMTPCommandsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_moreInfo.SetTextColor(0xFF0000);
  m_moreInfo.SetFontUnderline(TRUE);
  m_moreInfo.EnableHandCursor(TRUE);
  m_bModified = false;
  return TRUE;
}

// Only the three AUTH IDs are routed here; any ID other than Login or Plain is taken as CRAM-MD5.
void CESMTPCommandsDlg::OnAuth(UINT id) {
  int& member = id == kAuthLogin ? m_bAuthLogin : id == kAuthPlain ? m_bAuthPlain : m_bAuthCRAMMD5;
  member = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
  // Switching off the last mechanism while the users page lists remote users asks first; any
  // answer but Yes re-checks the box and restores its member.
  if (IsAllAuthDisabled() && m_pUsersPage != nullptr && m_pUsersPage->HasRemoteUsers() &&
      AfxMessageBox(LoadResString(61584), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
    member = TRUE;
    CheckDlgButton(static_cast<int>(id), BST_CHECKED);
  }
  // The page is marked modified even when the change was undone.
  m_bModified = true;
}

void CESMTPCommandsDlg::OnOptimization(UINT id) {
  const bool on = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
  (id == kPipelining ? m_bPipelining : m_bChunking) = on;
  // Switching an optimization on shows a notice; switching it off shows nothing.
  if (on) AfxMessageBox(LoadResString(61571), MB_ICONINFORMATION);
  m_bModified = true;
}

void CESMTPCommandsDlg::OnStartTLS() {
  m_bStartTLS = IsDlgButtonChecked(kStartTLS) == BST_CHECKED;
  // The certificate warning runs only when STARTTLS is switched on and a data manager was given.
  if (m_bStartTLS && m_dataManager != nullptr) WarnUnlessCertificateInstalled(m_dataManager);
  m_bModified = true;
}

void CESMTPCommandsDlg::OnMoreInfo() { ShowHelpTopic(9999); }

// Returns 0 only when the exchange fails; all six switches are written only after some event
// marked the page.
LRESULT CESMTPCommandsDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& c = m_params->getConfig();
    c.setIsAuthLoginEnabled(m_bAuthLogin == 1);
    c.setIsAuthPlainEnabled(m_bAuthPlain == 1);
    c.setIsAuthCRAMMD5Enabled(m_bAuthCRAMMD5 == 1);
    c.setIsPipeliningEnabled(m_bPipelining == 1);
    c.setIsChunkingEnabled(m_bChunking == 1);
    c.setIsTLSEnabled(m_bStartTLS == 1);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
