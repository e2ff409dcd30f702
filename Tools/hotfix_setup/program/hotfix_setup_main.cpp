// hotfix_setup: the hotfix installer, run from the package folder that holds hotfix_setup.dat.
//   hotfix_setup --install [--yes]    installs the package without a window
//   hotfix_setup --rollback [--yes]   rolls it back without a window
//   hotfix_setup --complete-pending   carries out the changes deferred to this start (the boot unit's call)
//   hotfix_setup                      the main dialog with its Install and Uninstall buttons
// Without a window the run's boxes go to stderr and Hotfix.log; a question is answered Yes only with --yes.
// Exit code 0 when the run completed, 1 otherwise (2 for a wrong command line). Changes a previous run
// deferred are carried out only by the installer that holds the single-instance hold: a second start while a
// run is going must not finish (or consume) that run's pending changes.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CInstallHFThread.h"
#include "Tools/hotfix_setup/CUninstallHFThread.h"
#include "Tools/hotfix_setup/HotfixPrompt.h"
#include "Tools/hotfix_setup/HotfixStartup.h"
#include "Tools/hotfix_setup/PackagePath.h"
#include "Tools/hotfix_setup/program/Chotfix_setupApp.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/ui/UiConstants.h"
#include "platform/win/Utf8.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: hotfix_setup --install [--yes] | --rollback [--yes] | --complete-pending\n");
  return 2;
}

int RunWithoutWindow(bool install, bool yes) {
  const std::vector<std::wstring> missing = hotfix::MissingToolTexts();
  for (const std::wstring& text : missing) std::fprintf(stderr, "Installer: %s\n", amwin::ToUtf8(text).c_str());
  if (!missing.empty()) return 1;
  std::unique_ptr<CBaseThreadHF> run;
  if (install) {
    run = std::make_unique<CInstallHFThread>(hotfix::ProgramFolder());
  } else {
    run = std::make_unique<CUninstallHFThread>(hotfix::ProgramFolder());
  }
  ConsolePrompt prompt(yes);
  run->SetPrompt(&prompt);
  run->Start();
  const int result = run->Join();
  if (run->RestartNeeded()) hotfix::KeepBootCopy();
  return result == 0 ? 0 : 1;
}

int RunDialog() {
  Chotfix_setupApp app;
  app.InitInstance();
  if (!app.Shown()) {
    std::fprintf(stderr, "hotfix_setup: no display (use --install or --rollback without one)\n");
    return 1;
  }
  return app.DialogResult() == IDABORT ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The log and the package's relative paths resolve in the package folder.
  const std::string folder = hotfix::NativePath(hotfix::ProgramFolder());
  if (folder.empty() || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "hotfix_setup: cannot enter the program folder\n");
    return 1;
  }
  if (argc == 1) return RunDialog();  // the dialog takes the hold itself
  if (argc > 3) return Usage();
  const std::string action = argv[1];
  const bool yes = argc == 3 && std::strcmp(argv[2], "--yes") == 0;
  if ((argc == 3 && !yes) || (action == "--complete-pending" && argc != 2)) return Usage();
  if (action != "--install" && action != "--rollback" && action != "--complete-pending") return Usage();
  // The boot unit runs this as root: nothing is done when another user could have changed this program or put
  // it where it stands.
  char* resolved = realpath("/proc/self/exe", nullptr);
  const std::string self = resolved != nullptr ? resolved : "/proc/self/exe";
  std::free(resolved);
  std::string checked;
  if (action == "--complete-pending" && !amcom::ServerModuleTable::MayLoad(self, checked)) {
    std::fprintf(stderr, "hotfix_setup: deferred changes not carried out: this program is not root's alone\n");
    return 1;
  }
  hotfix::SingleInstance instance;
  if (!instance.First()) {
    std::fprintf(stderr, "hotfix_setup: %s\n", instance.Refusal().c_str());
    return 1;
  }
  const int failed = hotfix::CompletePending();
  if (action == "--complete-pending") return failed == 0 ? 0 : 1;
  return RunWithoutWindow(action == "--install", yes);
}
