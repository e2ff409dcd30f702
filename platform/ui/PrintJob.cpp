// Print jobs through the window system.
#include "platform/ui/PrintJob.h"

#include "platform/ui/WindowSystem.h"

namespace amui {

namespace {
// A function-local static, built on its first call; an empty function means no hook is installed.
PrintDialogHook& Hook() {
  static PrintDialogHook hook;
  return hook;
}
}  // namespace

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) {
  PrintDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

bool RunPrintJob(HWND owner, const std::wstring& document, PrintClient& client) {
  WindowSystem* system = GetWindowSystem();
  if (system == nullptr) return false;
  // With no hook the window system shows its own dialog, given an empty file name; with a hook, an
  // empty answer means Cancel and nothing is run.
  if (!Hook()) return system->RunPrintJob(owner, document, client, L"");
  std::wstring file = Hook()(document);
  return !file.empty() && system->RunPrintJob(owner, document, client, file);
}

}  // namespace amui
