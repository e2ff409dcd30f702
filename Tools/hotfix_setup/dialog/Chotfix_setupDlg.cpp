// The main dialog: start-up checks, the package's texts, and the runs' boxes and end.
#include "Tools/hotfix_setup/dialog/Chotfix_setupDlg.h"

#include <unistd.h>

#include "Tools/hotfix_setup/CInstallHFThread.h"
#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/CUninstallHFThread.h"
#include "Tools/hotfix_setup/PackagePath.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WinUser.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kInstall = 1000;
constexpr int kUninstall = 1001;
constexpr int kBanner = 1002;
constexpr int kWaitText = 1004;
constexpr int kWelcome = 1005;
constexpr int kBannerWidth = 802;
constexpr int kBannerHeight = 57;
constexpr UINT_PTR kRunTimer = 1;
constexpr UINT kRunTimerMs = 50;

// The installer's own bundle: beside the program (the package), else the installation's resources.
HMODULE DialogResources(const std::wstring& programFolder) {
  HMODULE module = amres::LoadBundle(L"hotfix_setup_res.dll", hotfix::NativePath(programFolder));
  return module != nullptr
             ? module
             : amres::LoadBundle(L"hotfix_setup_res.dll", amwin::ToUtf8(QELRegistry::getResourceOnlyDLLPath()));
}

}  // namespace

BEGIN_MESSAGE_MAP(Chotfix_setupDlg, CDialog)
  ON_BN_CLICKED(kInstall, OnInstall)
  ON_BN_CLICKED(kUninstall, OnUninstall)
  ON_WM_TIMER()
END_MESSAGE_MAP()

Chotfix_setupDlg::Chotfix_setupDlg(const std::wstring& programFolder, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent),
      m_programFolder(programFolder.empty() ? hotfix::ProgramFolder() : programFolder) {
  const HMODULE resources = DialogResources(m_programFolder);
  SetTemplateModule(resources);
  if (resources != nullptr) m_hIcon.reset(LoadIcon(resources, MAKEINTRESOURCE(IDR_MAINFRAME)));
}

Chotfix_setupDlg::~Chotfix_setupDlg() = default;

void Chotfix_setupDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kWelcome, m_strWelcome);
}

BOOL Chotfix_setupDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon.get(), TRUE);
  SetIcon(m_hIcon.get(), FALSE);
  GetDlgItem(kWaitText)->ShowWindow(SW_HIDE);
  // Each check that ends the dialog lets the rest of the start run; the dialog closes when it returns.
  m_instance = std::make_unique<hotfix::SingleInstance>();
  if (m_instance->First()) {
    hotfix::CompletePending();  // only under the hold: a running installer's deferred changes are its own
  } else if (!m_instance->Made()) {
    // No hold can be had (root's lock folder is not root's alone): said as the runs without a window say it,
    // and the start fails; nothing after it could be of use.
    MessageBox(amwin::FromUtf8("hotfix_setup: " + m_instance->Refusal()).c_str(), L"Installer", MB_OK | MB_ICONERROR);
    EndDialog(IDABORT);
    return TRUE;
  } else {
    EndDialog(IDOK);
  }
  for (const std::wstring& missing : hotfix::MissingToolTexts()) {
    MessageBox(missing.c_str(), L"Installer", MB_OK);
    EndDialog(IDOK);
  }
  const CReadIni ini(m_programFolder, nullptr);
  std::wstring title;
  std::wstring welcome;
  ini.GetTitle(title);
  ini.GetWelcomeText(welcome);
  SetWindowText(title.c_str());
  m_strWelcome = welcome.c_str();
  UpdateData(FALSE);
  CRect client;
  GetClientRect(&client);
  if (CWnd* banner = GetDlgItem(kBanner)) {
    banner->MoveWindow(client.Width() - kBannerWidth, 0, kBannerWidth, kBannerHeight);
    banner->Invalidate();
  }
  // The log and the package's relative paths resolve in the package folder.
  std::wstring current;
  ini.GetCurrentPath(current);
  if (chdir(hotfix::NativePath(current).c_str()) != 0) EndDialog(IDOK);
  return TRUE;
}

void Chotfix_setupDlg::OnInstall() { StartRun(std::make_unique<CInstallHFThread>(m_programFolder)); }

void Chotfix_setupDlg::OnUninstall() { StartRun(std::make_unique<CUninstallHFThread>(m_programFolder)); }

void Chotfix_setupDlg::StartRun(std::unique_ptr<CBaseThreadHF> run) {
  if (m_run) return;
  GetDlgItem(kInstall)->EnableWindow(FALSE);
  GetDlgItem(kUninstall)->EnableWindow(FALSE);
  GetDlgItem(kWaitText)->ShowWindow(SW_SHOW);
  m_run = std::move(run);
  m_run->SetPrompt(&m_bridge);
  m_run->SetCloseRequest([this] { m_bridge.RequestClose(); });
  SetTimer(kRunTimer, kRunTimerMs, nullptr);
  m_run->Start();
}

void Chotfix_setupDlg::OnTimer(UINT_PTR id) {
  if (id != kRunTimer || m_bInBox) return;  // a box is up: its own loop keeps the timer running
  if (const auto box = m_bridge.PendingBox()) {
    m_bInBox = true;
    const int answer = ::MessageBoxW(nullptr, box->text.c_str(), box->caption.c_str(), box->type);
    m_bInBox = false;
    m_bridge.Answer(answer);
    return;
  }
  if (m_bridge.CloseRequested()) {
    KillTimer(kRunTimer);
    m_run->Join();
    if (m_run->RestartNeeded()) hotfix::KeepBootCopy();
    PostMessage(WM_CLOSE);
  }
}
