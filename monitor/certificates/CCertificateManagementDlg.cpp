// The certificate management page.
#include "monitor/certificates/CCertificateManagementDlg.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/certstore/amCertificateID.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/InstallLicenseRegistry.h"
#include "platform/com/ServerModuleTable.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "platform/afx/COleDateTime.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinUser.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/ShortDate.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinProcess.h"

namespace {

// Timer id that OnTimer checks; other timers go to the base class.
constexpr UINT_PTR kStateTimer = 34;
// How often, in milliseconds, the page checks the state event.
constexpr UINT kStatePeriod = 100;
// Each poll waits at most this long before the paint-only pump runs again.
constexpr int kProgramPoll = 4;  // ms

// Certificate texts arrive as UTF-8 and are widened for the dialog fields.
CString Wide(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

}  // namespace

IMPLEMENT_DYNCREATE(CCertificateManagementDlg, CSettingsPage)

CString CCertificateManagementDlg::ExpiryText(const amCertificateID& certificate) {
  COleDateTime expiry(certificate.GetExpiryDate());
  // A certificate that is not valid is shown with the invalid-date text even when it carries an
  // expiry date.
  if (!certificate.IsValid()) expiry.SetStatus(COleDateTime::invalid);
  SYSTEMTIME date;
  // Also falls back when the date cannot be turned into a SYSTEMTIME.
  if (expiry.GetStatus() != COleDateTime::valid || !expiry.GetAsSystemTime(date)) {
    return expiry.Format(VAR_DATEVALUEONLY);  // empty for a null date, the invalid-date text otherwise
  }
  const std::wstring text = amwin::FormatShortDate(date, amwin::UserTimeLocale());
  // An empty result from the short-date formatter is shown as "Invalid DateTime".
  return text.empty() ? CString(L"Invalid DateTime") : CString(text.c_str());
}

// Registers the page's name and its SetData with the settings page registry during static
// initialisation.
static SettingsPageRegistration<CCertificateManagementDlg> registration("CCertificateManagementDlg",
                                                                        &CCertificateManagementDlg::SetData);

BEGIN_MESSAGE_MAP(CCertificateManagementDlg, CSettingsPage)
  ON_BN_CLICKED(kRun, RunCertificateProgram)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CCertificateManagementDlg::CCertificateManagementDlg(CWnd* parent)
    : CSettingsPage(IDD, parent),
      m_stateEvent(new amSharedEvent(certstore::kStateEventName, TRUE)),
      m_attentionEvent(new amSharedEvent(certstore::kAttentionEventName, TRUE)) {}

void CCertificateManagementDlg::SetData(CServerConfigParams* flag, DataManager* dataManager,
                                        CReceiveServiceParams* receive, CSendServiceParams* send) {
  // All four pointers are borrowed and may be null; each use checks for null: m_flag in
  // OnInitDialog, the DataManager in StateNode and TakePublishedState, receive and send in
  // RaiseChangedFlags.
  m_flag = flag;
  m_dataManager = dataManager;
  m_receive = receive;
  m_send = send;
}

BOOL CCertificateManagementDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without the record, or when its folders-editable word is zero, certdesk cannot be started from
  // this page.
  if (m_flag == nullptr || (*m_flag)[CServerConfigParams::kFoldersEditable] == 0) {
    GetDlgItem(kRun)->EnableWindow(FALSE);
  }
  // The pending request is marked with the system's standard information icon.
  SendDlgItemMessage(kPendingIcon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)));
  // Resizes the small icon control to 16 by 16 without moving it or changing its z-order.
  GetDlgItem(kSmallIcon)->SetWindowPos(nullptr, 0, 0, 16, 16, SWP_NOMOVE | SWP_NOZORDER);
  // Shows the configuration's state first; the reset after it drops any state event posted before
  // the page opened.
  ShowCertificateState(StateNode());
  m_stateEvent->ResetEvent();
  // A missing mapping is only traced; the timer still starts, and TakePublishedState then finds no
  // data and ignores the event.
  if (!m_mapping.CreateNamed(certstore::kStateMappingName, certstore::kStateMappingSize)) {
    Tracer::TraceError(L"cannot create the certificate state mapping (error %u)", GetLastError());
  }
  // A non-zero m_timer tells OnDestroy there is a timer to kill.
  m_timer = SetTimer(kStateTimer, kStatePeriod, nullptr);
  return TRUE;
}

// The configuration's node, none without a DataManager or when it has no such node.
IDataStore* CCertificateManagementDlg::StateNode() {
  IDataStore* node = nullptr;
  // A failed lookup is reported as no node, the same as having no DataManager.
  if (m_dataManager == nullptr || !m_dataManager->GetDataStore(CCertificateManagementData::NODE_NAME, node)) {
    return nullptr;
  }
  return node;
}

void CCertificateManagementDlg::ShowCertificateState(IDataStore* node) {
  CCertificateManagementData state;
  // Without a node, or when it does not load, nothing counts as installed or pending: the fields
  // are cleared, the pending marks hidden and the no-certificate text shown.
  const bool loaded = node != nullptr && state.LoadConfigData(node);
  const bool installed = loaded && state.IsCertificateInstalled();
  const bool pending = loaded && state.IsCSRPending();
  if (installed) {
    const amCertificateID certificate(state.GetCertificateIDString());
    SetDlgItemText(kFriendlyName, Wide(certificate.GetFriendlyName()));
    SetDlgItemText(kIssuedTo, Wide(certificate.GetIssuedTo()));
    SetDlgItemText(kIssuedBy, Wide(certificate.GetIssuedBy()));
    SetDlgItemText(kSerial, Wide(certificate.GetSerialNumber()));
    SetDlgItemText(kExpiry, ExpiryText(certificate));
  } else {
    for (int id : {kFriendlyName, kIssuedTo, kIssuedBy, kSerial, kExpiry}) SetDlgItemText(id, L"");
  }
  // The pending request's text and icon are shown independently of whether a certificate is
  // installed.
  for (int id : {kPendingText, kPendingIcon}) GetDlgItem(id)->ShowWindow(pending ? SW_SHOW : SW_HIDE);
  ShowDetails(installed);
}

void CCertificateManagementDlg::ShowDetails(bool installed) {
  for (int id : {kDetails, kIssuedToLabel, kIssuedByLabel, kExpiryLabel, kSerialLabel, kFriendlyNameLabel,
                 kFriendlyName, kIssuedTo, kIssuedBy, kExpiry, kSerial}) {
    GetDlgItem(id)->ShowWindow(installed ? SW_SHOW : SW_HIDE);
  }
  // The no-certificate text is shown exactly when the details are hidden.
  GetDlgItem(kNoCertificate)->ShowWindow(installed ? SW_HIDE : SW_SHOW);
}

void CCertificateManagementDlg::OnTimer(UINT_PTR id) {
  if (id != kStateTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // The event is reset before the state is read, so a state posted during the copy is caught on
  // the next tick.
  if (!m_stateEvent->IsPosted()) return;
  m_stateEvent->ResetEvent();
  TakePublishedState();
}

// Copies the state certdesk published into the node (made when the configuration has none yet); a mapping
// that does not hold a state within its size changes nothing.
void CCertificateManagementDlg::TakePublishedState() {
  // Rewinds so every read starts at the beginning of the mapping.
  m_mapping.SeekToBegin();
  DataStore published;
  // The length is capped at the agreed mapping size, so no more than that size is read even when
  // the mapping reports more.
  const size_t size = std::min<ULONGLONG>(m_mapping.GetLength(), certstore::kStateMappingSize);
  if (m_mapping.GetData() == nullptr || !certstore::LoadCertificateStateNode(m_mapping.GetData(), size, published)) {
    Tracer::TraceError(L"the certificate state mapping holds no certificate state; ignored");
    return;
  }
  // A configuration that never had the node (the default one has none) gets it, numbered after the others;
  // else the certificate just installed would never reach the configuration.
  IDataStore* node = StateNode();
  // A node is added only when there is a DataManager; without one the node stays null and the next
  // check traces the failure.
  if (node == nullptr && m_dataManager != nullptr &&
      !m_dataManager->AddNode(CCertificateManagementData::NODE_NAME, node)) {
    Tracer::TraceError(L"cannot make the configuration node %s", CCertificateManagementData::NODE_NAME);
    return;
  }
  // A failed copy leaves m_bModified unchanged, so it alone does not raise the changed flags.
  if (node == nullptr || !node->Copy(published)) {
    Tracer::TraceError(L"cannot store the certificate state in the configuration");
    return;
  }
  m_bModified = true;  // stays set while the page lives
  ShowCertificateState(node);
  // Repaints the page to show the new state.
  Invalidate();
}

void CCertificateManagementDlg::RunCertificateProgram() {
  std::wstring program = InstallLicenseRegistry().getInstallPath();
  // The slash is added only to a non-empty install path; an empty one leaves the bare name
  // "certdesk".
  if (!program.empty() && program.back() != L'/') program += L'/';
  program += L"certdesk";
  // Run by root, the program must be one only root could have put there, as a module root loads.
  std::string checked;
  if (!amcom::ServerModuleTable::MayLoad(amwin::ToUtf8(program), checked)) {
    Tracer::TraceError(L"not starting %s: a user other than root may change it or a folder above it", program.c_str());
    return;
  }
  // Starts the path that MayLoad checked and handed back, not the one that was built.
  program = amwin::FromUtf8(checked);
  // CreateProcessW needs a writable command-line buffer; this one holds an empty command line.
  wchar_t commandLine[1] = {L'\0'};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handles are inherited, and certdesk gets no console.
  if (!CreateProcessW(program.c_str(), commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    Tracer::TraceError(L"cannot start %s (error %u)", program.c_str(), GetLastError());
    return;
  }
  // Blocks until certdesk has ended; both process handles are closed after the wait.
  const long long exitCode = WaitForProgram(process.hProcess);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // Only a zero exit code repaints the page.
  if (exitCode == 0) Invalidate();
}

long long CCertificateManagementDlg::WaitForProgram(HANDLE process) {
  // A pidfd is readable once the process has ended; none when it ended before it could be opened.
  // (glibc's pidfd_open lacks C linkage in C++: the system call itself.)
  const amwin::kobj::OwnedFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, GetProcessId(process), 0)));
  // Messages the paint-only pump withholds; mouse presses and focus post the attention event
  // instead of reaching the page.
  auto withheld = [this](UINT message, HWND) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
        message == WM_SETFOCUS) {
      m_attentionEvent->PostEvent();
    }
  };
  pollfd ended{pidfd.Get(), POLLIN, 0};
  while (pidfd.Valid() && ::poll(&ended, 1, kProgramPoll) == 0) amui::RunPaintOnly(withheld);
  // Still waits on the process handle so the exit code read below is final.
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) {
    Tracer::TraceError(L"cannot read the exit code of certdesk (error %u)", GetLastError());
    // Every DWORD exit code fits in a long long as a non-negative value, so -1 cannot be mistaken
    // for one.
    return -1;
  }
  return code;
}

void CCertificateManagementDlg::RaiseChangedFlags() {
  // The flags are raised only after a published state was copied into the configuration.
  if (!m_bModified) return;
  if (m_receive != nullptr) m_receive->SetConfigChanged(1);
  if (m_send != nullptr) m_send->SetConfigChanged(1);
}

// The page can always be left: it holds nothing to check.
LRESULT CCertificateManagementDlg::OnQueryLeave(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) return 1;
  // Because m_bModified is never cleared, the flags are raised again each time the page is left or
  // applied after a change.
  RaiseChangedFlags();
  return 0;
}

LRESULT CCertificateManagementDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) return 0;
  RaiseChangedFlags();
  return 1;
}

void CCertificateManagementDlg::OnDestroy() {
  // Kills the timer only when SetTimer succeeded, and clears the id so it is not killed twice.
  if (m_timer != 0) KillTimer(kStateTimer);
  m_timer = 0;
  CDialog::OnDestroy();
}
