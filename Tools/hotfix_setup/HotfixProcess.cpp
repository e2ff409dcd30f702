// Command runs through CreateProcessW; ending programs found under /proc, waited for on a pidfd.
#include "Tools/hotfix_setup/HotfixProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

extern char** environ;

#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/Handle.h"
#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinProcess.h"

namespace hotfix {

namespace {

constexpr int kTermGraceMs = 10000;

// The file name of the process's program; empty when it cannot be read (gone, or not ours to look at).
std::wstring ImageName(pid_t pid) {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf.data(), buf.size());
  if (n <= 0) return std::wstring();
  buf.resize(static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0) {
    buf.resize(buf.size() - deleted.size());
  }
  return amwin::FromUtf8(buf.substr(buf.rfind('/') + 1));
}

// Waits on the pidfd until the process has ended; false on time-out. timeoutMs < 0: no limit.
bool WaitGone(int pidfd, int timeoutMs) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    const int rc = poll(&p, 1, timeoutMs);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;  // nothing left to wait on
  }
}

void EndProcess(pid_t pid, DWORD timeoutMs) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;  // already gone
  syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
  if (!WaitGone(pidfd, kTermGraceMs)) {
    syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    WaitGone(pidfd, timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs));
  }
  close(pidfd);
}

}  // namespace

// This process's environment with one more variable, as a wide environment block.
std::wstring EnvironmentWith(const std::wstring& variable) {
  std::wstring block;
  const std::wstring name = variable.substr(0, variable.find(L'=') + 1);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::wstring text = amwin::FromUtf8(*entry);
    if (text.compare(0, name.size(), name) == 0) continue;
    block += text;
    block += L'\0';
  }
  block += variable;
  block += L'\0';
  return block;
}

BOOL RunAndWait(const std::wstring& commandLine, DWORD timeoutMs, DWORD& exitCode, const std::wstring& extraVariable) {
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  std::wstring environment = extraVariable.empty() ? std::wstring() : EnvironmentWith(extraVariable);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info)) {
    return FALSE;
  }
  WaitForSingleObject(info.hProcess, timeoutMs);
  GetExitCodeProcess(info.hProcess, &exitCode);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return TRUE;
}

int CloseProcess(const std::wstring& imageName, DWORD timeoutMs) {
  const pid_t self = getpid();
  std::vector<pid_t> found;
  for (const std::string& name : ListFolder("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid != self && namechars::EqualNoCase(ImageName(pid), imageName)) found.push_back(pid);
  }
  for (const pid_t pid : found) EndProcess(pid, timeoutMs);
  return static_cast<int>(found.size());
}

}  // namespace hotfix
