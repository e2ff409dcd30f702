// The domain route and relay host dialogs.
#include "monitor/routing/CDomainRouteDlg.h"

#include <cwctype>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/core/CertificateCheck.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CEdit.h"

namespace {

// Help topic shown by the relay host dialog's F1 handler.
constexpr int kRelayHostHelp = 356;

// A whole decimal number within [low, high]; anything else (a sign, letters, empty) is not.
bool ReadRange(const CString& text, int low, int high, int& value) {
  // Nine digits at most keep the value within int, since 999999999 fits. For example, "-1" and "
  // 25" fail on the digit check, and "65536" passes the digit check but fails the range check for
  // ports.
  if (text.IsEmpty() || text.GetLength() > 9) return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (!std::iswdigit(text[i])) return false;
  }
  value = static_cast<int>(std::wcstol(text, nullptr, 10));
  return value >= low && value <= high;
}

// Returns a lowercased copy and leaves the argument unchanged.
CString Lower(const CString& text) {
  CString copy(text);
  copy.MakeLower();
  return copy;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDomainRouteDlg, CDialog)
  ON_BN_CLICKED(kAuth, OnAuthSwitch)
  ON_BN_CLICKED(kTLS, OnTLSSwitch)
  ON_CONTROL_RANGE(BN_CLICKED, kAlways, kSMTPS, OnOption)
END_MESSAGE_MAP()

CDomainRouteDlg::CDomainRouteDlg(DataManager* dataManager, const MailRoute& route, BOOL defaultRouteMode,
                                 CWnd* parent)
    : CDomainRouteDlg(static_cast<UINT>(IDD), Ids{kDomain, kHost, kPort, kSubdomains}, dataManager, route, parent) {
  // Stored as 0 or 1 whatever nonzero value the caller passes.
  m_bDefaultRouteMode = defaultRouteMode ? 1 : 0;
}

// Both dialogs use this constructor; an id of 0 in ids means the template has no such control, as
// in the relay host dialog, which has no domain or subdomains.
CDomainRouteDlg::CDomainRouteDlg(UINT templateId, const Ids& ids, DataManager* dataManager, const MailRoute& route,
                                 CWnd* parent)
    : CDialog(templateId, parent), m_ids(ids), m_dataManager(dataManager), m_route(route) {
  SetTemplateModule(amGuiResources());
  m_strDomain = route.getDomain().c_str();
  m_strHost = route.getHostName().c_str();
  m_bIgnoreSubdomains = route.ignoreSubDomains() ? TRUE : FALSE;
  // Authentication counts as on exactly when a user name is stored; OnOK empties the user name
  // when authentication is off, so the stored route reopens in the same state.
  m_bAuth = route.getUserName().empty() ? FALSE : TRUE;
  m_strUser = route.getUserName().c_str();
  m_strPassword = route.getPassword().c_str();
  // The confirmation starts equal to the password, so an unchanged password passes the match check
  // in OnOK.
  m_strConfirm = m_strPassword;
  m_bTLS = route.isTLSEnabled() ? TRUE : FALSE;
  m_nTLSOption = route.getTLSOption();
}

BOOL CDomainRouteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_ids.domain != 0) {
    SetDlgItemText(m_ids.domain, m_strDomain);
    GetDlgItem(m_ids.domain)->SendMessage(EM_LIMITTEXT, 200);
  }
  SetDlgItemText(m_ids.host, m_strHost);
  GetDlgItem(m_ids.host)->SendMessage(EM_LIMITTEXT, 200);
  SetDlgItemInt(m_ids.port, m_route.getPort());
  // Five characters, enough for ports up to 65535; the preference limit of 3 matches its range of
  // 1 to 999.
  GetDlgItem(m_ids.port)->SendMessage(EM_LIMITTEXT, 5);
  SetDlgItemInt(kPreference, m_route.getPreference());
  GetDlgItem(kPreference)->SendMessage(EM_LIMITTEXT, 3);
  if (m_ids.subdomains != 0) CheckDlgButton(m_ids.subdomains, m_bIgnoreSubdomains ? BST_CHECKED : BST_UNCHECKED);
  // In default-route mode the domain and subdomain controls are shown but cannot be changed.
  if (m_bDefaultRouteMode && m_ids.domain != 0) {
    GetDlgItem(m_ids.domain)->EnableWindow(FALSE);
    GetDlgItem(m_ids.subdomains)->EnableWindow(FALSE);
  }
  CheckDlgButton(kAuth, m_bAuth ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(kUser, m_strUser);
  SetDlgItemText(kPassword, m_strPassword);
  SetDlgItemText(kConfirm, m_strConfirm);
  for (int id : {kUser, kPassword, kConfirm}) GetDlgItem(id)->SendMessage(EM_LIMITTEXT, 200);
  ShowAuthState();
  CheckDlgButton(kTLS, m_bTLS ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(kSMTPSPort, m_route.getSMTPSPort());
  GetDlgItem(kSMTPSPort)->SendMessage(EM_LIMITTEXT, 5);
  ShowTLSState();
  // The certificate warning is shown on opening only when TLS is already on; otherwise it is shown
  // when TLS is switched on.
  if (m_bTLS) WarnUnlessCertificateInstalled(m_dataManager);
  return TRUE;
}

void CDomainRouteDlg::ShowAuthState() {
  const BOOL on = IsDlgButtonChecked(kAuth) == BST_CHECKED;
  for (int id : {kUser, kPassword, kConfirm}) GetDlgItem(id)->EnableWindow(on);
}

// Enables the option radios only while TLS is checked, clears them all, then checks the one for
// m_nTLSOption when it is 0 to 2. The SMTPS port edit is enabled only in SMTPS mode, and the plain
// port edit only outside it.
void CDomainRouteDlg::ShowTLSState() {
  const BOOL tls = IsDlgButtonChecked(kTLS) == BST_CHECKED;
  for (int id : {kAlways, kIfAvailable, kSMTPS}) {
    GetDlgItem(id)->EnableWindow(tls);
    CheckDlgButton(id, BST_UNCHECKED);
  }
  int port = 0;
  CString text;
  GetDlgItemText(kSMTPSPort, text);
  // If the SMTPS port field does not hold a valid port, the stored port is written back into it.
  if (!ReadRange(text, 1, 65535, port)) SetDlgItemInt(kSMTPSPort, m_route.getSMTPSPort());
  const int radios[] = {kAlways, kIfAvailable, kSMTPS};
  if (m_nTLSOption >= 0 && m_nTLSOption <= 2) CheckDlgButton(radios[m_nTLSOption], BST_CHECKED);
  const bool smtps = tls && m_nTLSOption == MailRoute::TLS_SMTPS;
  GetDlgItem(kSMTPSPort)->EnableWindow(smtps);
  GetDlgItem(m_ids.port)->EnableWindow(!smtps);
}

void CDomainRouteDlg::OnAuthSwitch() { ShowAuthState(); }

void CDomainRouteDlg::OnTLSSwitch() {
  if (IsDlgButtonChecked(kTLS) == BST_CHECKED) WarnUnlessCertificateInstalled(m_dataManager);
  ShowTLSState();
}

void CDomainRouteDlg::OnOption(UINT id) {
  // The option is the clicked radio's offset from kAlways, and it indexes the radios array in
  // ShowTLSState.
  m_nTLSOption = static_cast<int>(id) - kAlways;
  ShowTLSState();
}

// Shows the resource message with an exclamation icon and focuses the offending control; the
// dialog stays open because the callers return without calling EndDialog.
bool CDomainRouteDlg::Refuse(UINT message, int focus) {
  AfxMessageBox(LoadResString(message), MB_ICONEXCLAMATION);
  GetDlgItem(focus)->SetFocus();
  return false;
}

// Each check runs in turn and the first failure stops it, so fields are refused in this order:
// domain, host, preference, reserved domain, port, credentials, SMTPS port. m_route is changed
// only after every check passes.
void CDomainRouteDlg::OnOK() {
  CString text;
  if (m_ids.domain != 0) {
    GetDlgItemText(m_ids.domain, m_strDomain);
    m_strDomain.Trim();
    if (m_strDomain.IsEmpty()) {
      Refuse(61511, m_ids.domain);
      return;
    }
  }
  GetDlgItemText(m_ids.host, m_strHost);
  m_strHost.Trim();
  if (m_strHost.IsEmpty()) {
    Refuse(61528, m_ids.host);
    return;
  }
  int preference = 0;
  GetDlgItemText(kPreference, text);
  if (!ReadRange(text, 1, 999, preference)) {
    Refuse(1642, kPreference);
    return;
  }
  // Outside default-route mode the default route's domain name, matched without regard to case, is
  // refused and the field is cleared.
  if (!m_bDefaultRouteMode && m_ids.domain != 0 &&
      m_strDomain.CompareNoCase(MailRoute::DEFAULT_ROUTE_DOMAIN) == 0) {
    SetDlgItemText(m_ids.domain, L"");
    Refuse(61527, m_ids.domain);
    return;
  }
  m_bTLS = IsDlgButtonChecked(kTLS) == BST_CHECKED ? TRUE : FALSE;
  const bool smtps = m_bTLS && m_nTLSOption == MailRoute::TLS_SMTPS;
  // In SMTPS mode the disabled port edit is not read, and the stored port is kept.
  int port = static_cast<int>(m_route.getPort());
  GetDlgItemText(m_ids.port, text);
  if (!smtps && !ReadRange(text, 1, 65535, port)) {
    Refuse(61526, m_ids.port);
    return;
  }
  m_bAuth = IsDlgButtonChecked(kAuth) == BST_CHECKED ? TRUE : FALSE;
  GetDlgItemText(kUser, m_strUser);
  GetDlgItemText(kPassword, m_strPassword);
  GetDlgItemText(kConfirm, m_strConfirm);
  if (m_bAuth) {
    // The user name must be non-empty and contain no ";".
    if (m_strUser.IsEmpty() || m_strUser.Find(L';') >= 0) {
      Refuse(1400, kUser);
      return;
    }
    if (m_strPassword.IsEmpty()) {
      Refuse(1401, kPassword);
      return;
    }
    if (m_strPassword != m_strConfirm) {
      Refuse(1402, kConfirm);
      return;
    }
  } else {
    // Turning authentication off discards the credentials, so the route is stored without them.
    m_strUser.Empty();
    m_strPassword.Empty();
    m_strConfirm.Empty();
  }
  // When TLS is off, or the option is not SMTPS and the field is invalid, the stored SMTPS port is
  // kept without a message; only SMTPS mode refuses an invalid field.
  int smtpsPort = static_cast<int>(m_route.getSMTPSPort());
  if (m_bTLS) {
    GetDlgItemText(kSMTPSPort, text);
    if (!ReadRange(text, 1, 65535, smtpsPort) && smtps) {
      Refuse(61526, kSMTPSPort);
      return;
    }
    if (!ReadRange(text, 1, 65535, smtpsPort)) smtpsPort = static_cast<int>(m_route.getSMTPSPort());
  }
  if (m_ids.subdomains != 0) m_bIgnoreSubdomains = IsDlgButtonChecked(m_ids.subdomains) == BST_CHECKED;
  // The domain and host are stored in lowercase.
  if (m_ids.domain != 0) m_route.setDomain(Lower(m_strDomain).GetString());
  m_route.setHostName(Lower(m_strHost).GetString());
  m_route.setPort(static_cast<unsigned>(port));
  m_route.setPreference(static_cast<unsigned>(preference));
  m_route.setIgnoreSubDomains(m_bIgnoreSubdomains != 0);
  m_route.setUserName(m_strUser.GetString());
  m_route.setPassword(m_strPassword.GetString());
  m_route.setIsTLSEnabled(m_bTLS != 0);
  m_route.setTLSOption(static_cast<MailRoute::TLSOption>(m_nTLSOption));
  m_route.setSMTPSPort(static_cast<unsigned>(smtpsPort));
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CEditSmartRelayHost, CDomainRouteDlg)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditSmartRelayHost::CEditSmartRelayHost(DataManager* dataManager, const MailRoute& route, CWnd* parent)
    : CDomainRouteDlg(static_cast<UINT>(IDD), Ids{0, kHost, kPort, 0}, dataManager, route, parent) {}

// F1 opens the relay host help topic; returning TRUE marks the request as handled.
BOOL CEditSmartRelayHost::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kRelayHostHelp);
  return TRUE;
}
