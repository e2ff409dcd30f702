// The receive service's SMTP properties page.
#include "monitor/receive/CSMTPDlg.h"

#include "Common/Gui/GuiResources.h"
#include <ctime>

#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/CertificateCheck.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/receive/CSMTPGreetingTextDlg.h"
#include "monitor/receive/GreetingPreview.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {

// Inclusive port range, the same one the DDV checks use.
bool IsPort(int value) { return value >= 1 && value <= 65535; }
// Written into the SMTPS port edit when the stored SMTP port is itself out of range.
constexpr UINT kDefaultSMTPPort = 25;
}  // namespace

IMPLEMENT_DYNCREATE(CSMTPDlg, CSettingsPage)

static SettingsPageRegistration<CSMTPDlg> registration("CSMTPDlg", &CSMTPDlg::SetData);

// Both radio buttons share OnNameChoice; the port edits and the preview share OnFieldChange.
BEGIN_MESSAGE_MAP(CSMTPDlg, CSettingsPage)
  ON_BN_CLICKED(kUseDefault, OnNameChoice)
  ON_BN_CLICKED(kSpecify, OnNameChoice)
  ON_EN_CHANGE(kName, OnNameChange)
  ON_BN_CLICKED(kCustomize, OnCustomize)
  ON_BN_CLICKED(kSMTPS, OnSMTPSSwitch)
  ON_EN_CHANGE(kPort, OnFieldChange)
  ON_EN_CHANGE(kSMTPSPort, OnFieldChange)
  ON_EN_CHANGE(kPreview, OnFieldChange)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CSMTPDlg::CSMTPDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The data manager is stored even when params is null; with null params the defaults stay and
// OnApply writes nothing.
void CSMTPDlg::SetData(DataManager* dataManager, CReceiveServiceParams* params) {
  m_dataManager = dataManager;
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_nPort = config.getSMTPPort();
  m_bSMTPS = config.isSMTPSEnabled() ? TRUE : FALSE;
  m_nSMTPSPort = config.getSMTPSPort();
  m_bUseDefaultName = config.useDefaultComputerName() ? TRUE : FALSE;
  m_strComputerName = config.getComputerNameToUse().c_str();
  m_strGreetingText = config.getGreetingText().c_str();
}

// Both ports are range-checked even while SMTPS is off; the name choice and greeting text are not
// exchanged and live only in their members.
void CSMTPDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kPort, m_nPort);
  DDV_MinMaxUInt(dx, m_nPort, 1, 65535);
  DDX_Check(dx, kSMTPS, m_bSMTPS);
  DDX_Text(dx, kSMTPSPort, m_nSMTPSPort);
  DDV_MinMaxUInt(dx, m_nSMTPSPort, 1, 65535);
  DDX_Text(dx, kName, m_strComputerName);
  DDV_MaxChars(dx, m_strComputerName, 100);
}

BOOL CSMTPDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // The radio pair and the name edit follow m_bUseDefaultName, which the exchange does not set.
  CheckRadioButton(kUseDefault, kSpecify, m_bUseDefaultName ? kUseDefault : kSpecify);
  GetDlgItem(kName)->EnableWindow(!m_bUseDefaultName);
  // CreatePointFont takes tenths of a point, so 95 gives 9.5 point; the face name comes from a
  // resource string.
  m_previewFont.CreatePointFont(95, LoadResString(1620));
  GetDlgItem(kPreview)->SetFont(&m_previewFont);
  GetDlgItem(kPort)->SendMessage(EM_LIMITTEXT, 5);
  GetDlgItem(kSMTPSPort)->SendMessage(EM_LIMITTEXT, 5);
  GetDlgItem(kName)->SendMessage(EM_LIMITTEXT, 100);
  // Runs after the first exchange, so the SMTPS port edit already holds the loaded value.
  SMTPSPortFollowsSwitch();
  ShowPreview();
  // Cleared last, since the exchange and the preview text fire EN_CHANGE and so OnFieldChange or
  // OnNameChange.
  m_bModified = false;
  return TRUE;
}

void CSMTPDlg::ShowPreview() {
  // Uses GreetingHostName when the default name is chosen, otherwise the typed name, with the
  // current time.
  const CString host = m_bUseDefaultName ? GreetingHostName() : m_strComputerName;
  SetDlgItemText(kPreview, BuildGreetingPreview(host, m_strGreetingText, time(nullptr)));
}

void CSMTPDlg::OnNameChoice() {
  m_bUseDefaultName = IsDlgButtonChecked(kUseDefault) == BST_CHECKED ? TRUE : FALSE;
  GetDlgItem(kName)->EnableWindow(!m_bUseDefaultName);
  ShowPreview();
  m_bModified = true;
}

void CSMTPDlg::OnNameChange() {
  // Only the name is read back: a half-typed port must not raise its range message while a name is typed.
  GetDlgItemText(kName, m_strComputerName);
  ShowPreview();
  m_bModified = true;
}

void CSMTPDlg::OnFieldChange() { m_bModified = true; }

// The dialog edits a copy; the text changes only on OK, but the page is marked modified even on
// cancel.
void CSMTPDlg::OnCustomize() {
  CSMTPGreetingTextDlg dlg(this);
  dlg.m_strGreetingText = m_strGreetingText;
  if (dlg.DoModal() == IDOK) {
    m_strGreetingText = dlg.m_strGreetingText;
    ShowPreview();
  }
  m_bModified = true;
}

void CSMTPDlg::OnSMTPSSwitch() {
  m_bSMTPS = IsDlgButtonChecked(kSMTPS) == BST_CHECKED ? TRUE : FALSE;
  SMTPSPortFollowsSwitch();
  // The certificate warning runs only when SMTPS is switched on and a data manager was given.
  if (m_bSMTPS && m_dataManager != nullptr) WarnUnlessCertificateInstalled(m_dataManager);
  m_bModified = true;
}

// A disabled SMTPS port edit never holds a value out of range: the range check of the data exchange would
// point at a field the user cannot change, and the page could not be left.
void CSMTPDlg::SMTPSPortFollowsSwitch() {
  // Only a disabled, out-of-range edit is refilled, and only when params are known: an edit
  // reading 0 with stored SMTP port 25 becomes 25, and with 70000 stored it also becomes 25.
  if (!m_bSMTPS && !IsPort(ReadPageInt(*this, kSMTPSPort)) && m_params != nullptr) {
    // A stored SMTP port out of range too would leave the same trap: the default port stands in for it.
    const UINT smtp = m_params->getConfig().getSMTPPort();
    SetDlgItemInt(kSMTPSPort, smtp >= 1 && smtp <= 65535 ? smtp : kDefaultSMTPPort);
  }
  // Enabled only when m_bSMTPS is exactly TRUE.
  GetDlgItem(kSMTPSPort)->EnableWindow(m_bSMTPS == TRUE);
}

// A zero port stops at once; other out-of-range ports are left to the DDV check in UpdateData.
bool CSMTPDlg::Validate() {
  const int port = ReadPageInt(*this, kPort);
  if (port == 0) {
    AfxMessageBox(LoadResString(61526), MB_ICONEXCLAMATION);
    GetDlgItem(kPort)->SetFocus();
    return false;
  }
  bool valid = true;
  // A blank name only clears valid, so the SMTPS port check still runs and can show a second
  // message.
  if (IsDlgButtonChecked(kSpecify) == BST_CHECKED) {
    CString name;
    GetDlgItemText(kName, name);
    if (name.Trim().IsEmpty()) {
      AfxMessageBox(LoadResString(61487), MB_ICONEXCLAMATION);
      GetDlgItem(kName)->SetFocus();
      valid = false;
    }
  }
  const int smtpsPort = ReadPageInt(*this, kSMTPSPort);
  // The two ports may match while SMTPS is off; the clash counts only when it is on.
  if (IsDlgButtonChecked(kSMTPS) == BST_CHECKED && smtpsPort == port) {
    AfxMessageBox(LoadResString(61578), MB_ICONEXCLAMATION);
    GetDlgItem(kSMTPSPort)->SetFocus();
    return false;
  }
  m_nSMTPSPort = static_cast<UINT>(smtpsPort);
  // UpdateData is skipped when the name failed, so its range messages do not follow the name
  // message.
  return valid && UpdateData(TRUE);
}

// 0 lets the page be left.
LRESULT CSMTPDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

LRESULT CSMTPDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  // All six settings are written only after some event marked the page.
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setSMTPPort(m_nPort);
    config.setUseDefaultComputerName(m_bUseDefaultName == 1);
    config.setComputerNameToUse(m_strComputerName.GetString());
    config.setGreetingText(m_strGreetingText.GetString());
    config.setIsSMTPSEnabled(m_bSMTPS == 1);
    config.setSMTPSPort(m_nSMTPSPort);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
