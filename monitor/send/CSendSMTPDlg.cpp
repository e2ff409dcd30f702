// The send service's SMTP properties page.
#include "monitor/send/CSendSMTPDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/CSendServiceParams.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
constexpr int kMoreInfoTopic = 9999;
}  // namespace

IMPLEMENT_DYNCREATE(CSendSMTPDlg, CSettingsPage)

static SettingsPageRegistration<CSendSMTPDlg> registration("CSendSMTPDlg", &CSendSMTPDlg::SetData);

BEGIN_MESSAGE_MAP(CSendSMTPDlg, CSettingsPage)
  ON_BN_CLICKED(kMachineName, OnRadio)
  ON_BN_CLICKED(kCustom, OnRadio)
  ON_EN_CHANGE(kDomain, OnDomainChange)
  ON_CONTROL_RANGE(BN_CLICKED, kChunking, kPipelining, OnOptimization)
  ON_STN_CLICKED(kMoreInfo, OnMoreInfo)
END_MESSAGE_MAP()

CSendSMTPDlg::CSendSMTPDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// Called before the page's window exists. It copies the stored settings into the members that
// DoDataExchange and OnInitDialog then show. With a null pointer the members keep their defaults
// (machine name, pipelining and chunking on), and OnApply writes nothing.
void CSendSMTPDlg::SetData(CSendServiceParams* params) {
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const SendServiceConfig& config = params->getConfig();
  m_bCustomDomain = config.isCustomDomainNameEnabled() ? TRUE : FALSE;
  m_strDomain = config.getCustomDomainName().c_str();
  m_bPipelining = config.isPipeliningEnabled() ? TRUE : FALSE;
  m_bChunking = config.isChunkingEnabled() ? TRUE : FALSE;
}

// The radio pair is not exchanged here: OnInitDialog and OnRadio set it from m_bCustomDomain, and
// OnRadio keeps that member current.
void CSendSMTPDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kMoreInfo, m_moreInfo);
  DDX_Text(dx, kDomain, m_strDomain);
  DDX_Check(dx, kPipelining, m_bPipelining);
  DDX_Check(dx, kChunking, m_bChunking);
}

// Only the custom choice enables the name field. m_bModified is cleared after the base call
// because filling the edit there sends EN_CHANGE, and OnDomainChange would otherwise mark an
// untouched page as changed.
BOOL CSendSMTPDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckRadioButton(kMachineName, kCustom, m_bCustomDomain ? kCustom : kMachineName);
  GetDlgItem(kDomain)->SendMessage(EM_LIMITTEXT, 100);
  GetDlgItem(kDomain)->EnableWindow(m_bCustomDomain);
  m_moreInfo.SetTextColor(0xFF0000);
  m_moreInfo.SetFontUnderline(TRUE);
  m_moreInfo.EnableHandCursor(TRUE);
  m_bModified = false;
  return TRUE;
}

// Reads the field itself rather than m_strDomain, so it works before UpdateData has run. A name of
// "   " trims to empty and is refused.
BOOL CSendSMTPDlg::ValidateCustomDomain() {
  if (m_bCustomDomain != 1) {
    return TRUE;
  }
  CString text;
  GetDlgItemText(kDomain, text);
  text.Trim();
  if (!text.IsEmpty()) {
    return TRUE;
  }
  AfxMessageBox(LoadResString(61511), MB_ICONEXCLAMATION);
  GetDlgItem(kDomain)->SetFocus();
  return FALSE;
}

// The text is read back so the typed name survives the switch. For example, switching back to the
// machine name after typing a domain still stores that domain.
void CSendSMTPDlg::OnRadio() {
  m_bCustomDomain = IsDlgButtonChecked(kCustom) == BST_CHECKED ? TRUE : FALSE;
  CheckRadioButton(kMachineName, kCustom, m_bCustomDomain ? kCustom : kMachineName);
  GetDlgItem(kDomain)->EnableWindow(m_bCustomDomain);
  GetDlgItemText(kDomain, m_strDomain);
  m_bModified = true;
}

void CSendSMTPDlg::OnDomainChange() { m_bModified = true; }

// Both check boxes land here with their own id. The warning appears only when a box is switched
// on, not off.
void CSendSMTPDlg::OnOptimization(UINT id) {
  if (IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED) {
    AfxMessageBox(LoadResString(61571), MB_ICONEXCLAMATION);
  }
  m_bModified = true;
}

void CSendSMTPDlg::OnMoreInfo() { ShowHelpTopic(kMoreInfoTopic); }

// 0 lets the user leave and 1 keeps them on the page. A refused name skips UpdateData.
LRESULT CSendSMTPDlg::OnQueryLeave(WPARAM, LPARAM) { return ValidateCustomDomain() && UpdateData(TRUE) ? 0 : 1; }

// Returns 0 on a refusal, with nothing written. The domain text is written even when the machine's
// name is chosen, and SetConfigChanged(1) marks the settings for the console to save.
LRESULT CSendSMTPDlg::OnApply(WPARAM, LPARAM) {
  if (!ValidateCustomDomain() || !UpdateData(TRUE)) {
    return 0;
  }
  if (m_params != nullptr && m_bModified) {
    SendServiceConfig& config = m_params->getConfig();
    config.setIsCustomDomainNameEnabled(m_bCustomDomain == 1);
    config.setCustomDomainName(m_strDomain.GetString());
    config.setIsPipeliningEnabled(m_bPipelining == 1);
    config.setIsChunkingEnabled(m_bChunking == 1);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
