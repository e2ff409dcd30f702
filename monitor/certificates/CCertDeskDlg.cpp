// The certificate manager's window.
#include "monitor/certificates/CCertDeskDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/certstore/CCertDesk.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/certstore/amCertificateID.h"
#include "family/propstore/amSharedEvent.h"
#include "monitor/certificates/CCertPasswordDlg.h"
#include "monitor/certificates/CCertificateGenerateDlg.h"
#include "monitor/certificates/CCertificateManagementDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/WinUser.h"
#include "platform/win/Utf8.h"

namespace {

// These labels are shown and hidden together with the value fields in ShowState.
constexpr int kLabels[] = {CCertDeskDlg::kIssuedToLabel, CCertDeskDlg::kIssuedByLabel, CCertDeskDlg::kExpiryLabel,
                            CCertDeskDlg::kSerialLabel, CCertDeskDlg::kFriendlyNameLabel};
// String resource ids for the file dialog titles, loaded by PickFile.
constexpr UINT kChainTitle = 61620, kKeyTitle = 61621, kPKCS12Title = 61622, kPendingTitle = 61623;
// The timer polls the shared attention event every 100 ms; its id is what OnTimer and OnDestroy
// check.
constexpr UINT_PTR kAttentionTimer = 35;
constexpr UINT kAttentionPeriod = 100;  // ms
constexpr const wchar_t* kPemFilter = L"PEM files (*.pem;*.crt;*.cer;*.key)|*.pem;*.crt;*.cer;*.key|All files (*.*)|*.*||";
constexpr const wchar_t* kPKCS12Filter = L"PKCS#12 files (*.p12;*.pfx)|*.p12;*.pfx|All files (*.*)|*.*||";

// The desk reports UTF-8 text, and the dialog controls take wide strings.
CString Wide(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

}  // namespace

BEGIN_MESSAGE_MAP(CCertDeskDlg, CDialog)
  ON_BN_CLICKED(kImportPEM, OnImportPEM)
  ON_BN_CLICKED(kImportPKCS12, OnImportPKCS12)
  ON_BN_CLICKED(kInstall, OnInstall)
  ON_BN_CLICKED(kGenerate, OnGenerate)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CCertDeskDlg::CCertDeskDlg(CCertDesk& desk, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent),
      m_desk(desk),
      m_attention(std::make_unique<amSharedEvent>(certstore::kAttentionEventName, TRUE)) {
  // The dialog template is looked up in the GUI resource module.
  SetTemplateModule(amGuiResources());
}

CCertDeskDlg::~CCertDeskDlg() = default;

BOOL CCertDeskDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowState();
  // A click on the page before the window was up asks for nothing more than the window.
  m_attention->ResetEvent();
  // A nonzero m_timer records that the timer exists; OnDestroy kills it only then.
  m_timer = SetTimer(kAttentionTimer, kAttentionPeriod, nullptr);
  return TRUE;
}

void CCertDeskDlg::ShowState() {
  const CCertificateManagementData& state = m_desk.GetState();
  const bool installed = state.IsCertificateInstalled();
  // With no certificate installed, the value fields are emptied and hidden along with their
  // labels, and kNone is shown instead.
  if (installed) {
    const amCertificateID certificate(state.GetCertificateIDString());
    SetDlgItemText(kIssuedTo, Wide(certificate.GetIssuedTo()));
    SetDlgItemText(kIssuedBy, Wide(certificate.GetIssuedBy()));
    SetDlgItemText(kExpiry, CCertificateManagementDlg::ExpiryText(certificate));
    SetDlgItemText(kSerial, Wide(certificate.GetSerialNumber()));
    SetDlgItemText(kFriendlyName, Wide(certificate.GetFriendlyName()));
  }
  for (int id : {kIssuedTo, kIssuedBy, kExpiry, kSerial, kFriendlyName}) {
    if (!installed) SetDlgItemText(id, L"");
    GetDlgItem(id)->ShowWindow(installed ? SW_SHOW : SW_HIDE);
  }
  for (int id : kLabels) GetDlgItem(id)->ShowWindow(installed ? SW_SHOW : SW_HIDE);
  GetDlgItem(kNone)->ShowWindow(installed ? SW_HIDE : SW_SHOW);
  // The pending label and the Install button follow IsCSRPending whether or not a certificate is
  // installed.
  GetDlgItem(kPending)->ShowWindow(state.IsCSRPending() ? SW_SHOW : SW_HIDE);
  GetDlgItem(kInstall)->EnableWindow(state.IsCSRPending() ? TRUE : FALSE);
}

// Returns an empty string when the dialog is cancelled; every caller stops on empty. text stays
// alive through DoModal because lpstrTitle points into it.
std::wstring CCertDeskDlg::PickFile(UINT title, LPCTSTR filter) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, filter, this);
  const CString text = LoadResString(title);
  dialog.m_ofn.lpstrTitle = text.GetString();
  if (dialog.DoModal() != IDOK) return std::wstring();
  return dialog.GetPathName().GetString();
}

// On failure only the desk's error is shown and the display is not refreshed. On success the
// display is refreshed first, so a failed Publish still leaves the new state on screen.
void CCertDeskDlg::Changed(bool ok) {
  if (!ok) {
    AfxMessageBox(Wide(m_desk.GetLastErrorText()), MB_ICONEXCLAMATION);
    return;
  }
  ShowState();
  Invalidate();
  if (!m_desk.Publish()) AfxMessageBox(Wide(m_desk.GetLastErrorText()), MB_ICONEXCLAMATION);
}

void CCertDeskDlg::OnImportPEM() {
  // A PEM import needs the chain and then the key; cancelling either picker stops without calling
  // the desk.
  const std::wstring chain = PickFile(kChainTitle, kPemFilter);
  if (chain.empty()) return;
  const std::wstring key = PickFile(kKeyTitle, kPemFilter);
  if (key.empty()) return;
  Changed(m_desk.ImportPEM(amwin::ToUtf8(chain), amwin::ToUtf8(key)));
}

void CCertDeskDlg::OnImportPKCS12() {
  const std::wstring file = PickFile(kPKCS12Title, kPKCS12Filter);
  if (file.empty()) return;
  CCertPasswordDlg password(this);
  // Cancelling the password dialog stops the import before the desk is called.
  if (password.DoModal() != IDOK) return;
  Changed(m_desk.ImportPKCS12(amwin::ToUtf8(file), amwin::ToUtf8(password.m_strPassword.GetString())));
}

void CCertDeskDlg::OnInstall() {
  const std::wstring chain = PickFile(kPendingTitle, kPemFilter);
  if (chain.empty()) return;
  Changed(m_desk.InstallForPendingRequest(amwin::ToUtf8(chain)));
}

// A signing request made here is pending from now on; the page learns it as after any other change.
void CCertDeskDlg::OnGenerate() {
  CCertificateGenerateDlg dialog(this);
  dialog.SetCertificateFolder(Wide(m_desk.GetFolder()));
  if (dialog.DoModal() != IDOK) return;
  // Only a change in the pending state calls Changed. A request made while one was already pending
  // neither refreshes the display nor publishes.
  const bool wasPending = m_desk.GetState().IsCSRPending();
  m_desk.RefreshPending();
  if (m_desk.GetState().IsCSRPending() != wasPending) Changed(true);
}

void CCertDeskDlg::OnTimer(UINT_PTR id) {
  // Timers other than the attention timer go to the base class.
  if (id != kAttentionTimer) {
    CDialog::OnTimer(id);
    return;
  }
  if (!m_attention->IsPosted()) return;
  // The event is reset before the window is raised, so one posting restores and raises the window
  // only once.
  m_attention->ResetEvent();
  ShowWindow(SW_RESTORE);
  ::SetForegroundWindow(m_hWnd);
}

void CCertDeskDlg::OnDestroy() {
  // KillTimer is called only when SetTimer had given a timer; m_timer is then cleared.
  if (m_timer != 0) KillTimer(kAttentionTimer);
  m_timer = 0;
  CDialog::OnDestroy();
}
