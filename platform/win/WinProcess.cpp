// Processes: the Windows functions; see WinProcess.h.
#include "platform/win/WinProcess.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/CommandLine.h"
#include "platform/win/ProcessObject.h"
#include "platform/win/Utf8.h"

extern char** environ;

using amwin::kobj::ProcessObject;

namespace {

// Backslashes become slashes before the UTF-8 conversion, so "bin\tool" is looked up as
// "bin/tool"; nothing else in the path is rewritten.
std::string PosixPath(std::wstring_view path) {
  std::wstring copy(path);
  for (wchar_t& c : copy) {
    if (c == L'\\') c = L'/';
  }
  return amwin::ToUtf8(copy);
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // Falls back to "." when getcwd fails, for example when the folder is longer than PATH_MAX.
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink does not add a terminator, so one byte is held back and the returned length bounds
  // the string; an empty result makes SearchProgram skip this folder.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  // Keeps everything before the last slash: "/opt/app/bin/prog" gives "/opt/app/bin".
  return path.substr(0, path.rfind('/'));
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // Lowers only ASCII letters, so "PROG.EXE" and "prog.Exe" both count.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".exe";
}

// ERROR_SUCCESS for a runnable file, else why it is not one.
DWORD Runnable(const std::string& path) {
  // A failed stat reads as a missing file; anything that exists but is not a regular file the
  // caller may execute (a folder, a file without the x bit) reads as ERROR_ACCESS_DENIED.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The path as given, or without its ".exe".
DWORD ResolvePath(std::string path, std::string* program) {
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  if (path[0] != '/') path = CurrentFolder() + "/" + path;  // before the child changes folder
  DWORD result = Runnable(path);
  // Only a failed ".exe" path gets a second try: with "/work/tool.exe" missing and "/work/tool"
  // runnable, *program becomes "/work/tool" and the result ERROR_SUCCESS; otherwise the first
  // failure is kept.
  if (result != ERROR_SUCCESS && EndsWithExe(path)) {
    const std::string bare = path.substr(0, path.size() - 4);
    if (Runnable(bare) == ERROR_SUCCESS) {
      path = bare;
      result = ERROR_SUCCESS;
    }
  }
  if (result == ERROR_SUCCESS) *program = path;
  return result;
}

// Windows' search order for a bare program name: the running program's folder, the current folder, PATH.
DWORD SearchProgram(const std::string& name, std::string* program) {
  // A name with a slash is a path and is resolved as given, with no search.
  if (name.find('/') != std::string::npos) return ResolvePath(name, program);
  std::vector<std::string> folders = {ProgramFolder(), CurrentFolder()};
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // Splits PATH on ':' with an empty entry meaning the current folder: "a::b" adds "a", "." and
  // "b", a trailing ':' adds a final ".", and an empty PATH adds only ".". The loop runs while
  // start <= size so that the last entry, which has no ':' after it, is taken too.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(':', start), list.size());
    folders.push_back(end > start ? list.substr(start, end - start) : std::string("."));
    start = end + 1;
  }
  for (const std::string& folder : folders) {
    // The empty check skips ProgramFolder's failure result; the first folder holding a runnable
    // match wins.
    if (!folder.empty() && ResolvePath(folder + "/" + name, program) == ERROR_SUCCESS) return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

// "NAME=value\0...\0\0", wide or in the ANSI code page.
std::vector<std::string> EnvironmentFromBlock(const void* block, bool wide) {
  std::vector<std::string> entries;
  if (wide) {
    // The block ends at the first empty entry, so a block without a double terminator is read past
    // its end.
    for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry != L'\0'; entry += wcslen(entry) + 1) {
      entries.push_back(amwin::ToUtf8(entry));
    }
  } else {
    for (const char* entry = static_cast<const char*>(block); *entry != '\0'; entry += strlen(entry) + 1) {
      // Narrow entries go through the ANSI code page to wide and then to UTF-8, so both kinds of
      // block give the child UTF-8.
      entries.push_back(amwin::ToUtf8(amwin::NarrowToWide(entry, CP_ACP)));
    }
  }
  return entries;
}

std::vector<char*> PointerList(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  // The pointers point into `strings`, which must neither be changed nor destroyed while the list
  // is in use; the trailing null ends the list as argv and envp require.
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn reports a failed exec (and a failed change of folder) as its own result, and reaps the child
// that failed, so a missing program never shows up as a child exiting with 127.
int Spawn(const std::string& program, std::vector<std::string>& args, const std::string& folder, char** envp,
          bool ownGroup, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Only descriptors 0-2 reach the child; any others the parent has open are closed in the child
  // before exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // Every signal goes back to its default handler in the child, and the mask is emptied, so the
  // parent's ignored or blocked signals do not carry over.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    // Group 0 makes the child's own pid its process group id, which is the group
    // TerminateProcessGroup signals.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  std::vector<char*> argv = PointerList(args);
  // The result is an error number, not -1 with errno set; the attribute and action objects are
  // destroyed whatever it is.
  const int rc = posix_spawn(pid, program.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    default:
      // ENOENT and ENOEXEC get the Windows codes a caller looks for when a program is missing or
      // not a program; the rest go through the general errno mapping.
      return amwin::WinErrorFromErrno(err);
  }
}

// Returns false so a caller can end with `return Fail(code);` whether it returns bool or BOOL.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The arguments and the program to run; false with the last error set.
bool PrepareProgram(LPCWSTR applicationName, LPCWSTR commandLine, std::vector<std::string>* args,
                    std::string* program) {
  const bool haveApplication = applicationName != nullptr && *applicationName != L'\0';
  std::vector<std::wstring> wideArgs;
  if (commandLine != nullptr) wideArgs = amwin::SplitCommandLine(commandLine);
  // With no command line, or one that splits into nothing, the application name becomes the only
  // argument.
  if (wideArgs.empty() && haveApplication) wideArgs.push_back(applicationName);
  if (wideArgs.empty()) return Fail(ERROR_INVALID_PARAMETER);
  // An application name is resolved as a path without searching, and the command-line tokens stay
  // the arguments; without one, the first token is searched.
  const DWORD found = haveApplication ? ResolvePath(PosixPath(applicationName), program)
                                      : SearchProgram(PosixPath(wideArgs[0]), program);
  if (found != ERROR_SUCCESS) return Fail(found);
  for (const std::wstring& arg : wideArgs) args->push_back(amwin::ToUtf8(arg));
  return true;
}

// The child's working folder ("" keeps ours); false with ERROR_DIRECTORY when it is no folder.
bool PrepareFolder(LPCWSTR currentDirectory, std::string* folder) {
  // An empty folder makes Spawn add no change of folder, so the child starts in ours.
  if (currentDirectory == nullptr || *currentDirectory == L'\0') return true;
  *folder = PosixPath(currentDirectory);
  struct stat info {};
  if (stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Fail(ERROR_DIRECTORY);
  return true;
}

// The process behind a handle or GetCurrentProcess(); null with ERROR_INVALID_HANDLE.
std::shared_ptr<ProcessObject> ProcessFromHandle(HANDLE process) {
  // The pseudo handle is turned into a fresh object for our own pid, so the per-process functions
  // accept it.
  if (process == GetCurrentProcess()) return ProcessObject::Open(getpid());
  return amwin::ReferenceHandleAs<ProcessObject>(process);
}

struct PriorityStep {
  DWORD priorityClass;
  int nice;
};

// SetPriorityClass and GetPriorityClass share this table; its order, from lowest to highest
// priority, decides GetPriorityClass's ties.
constexpr PriorityStep kPriorities[] = {
    {IDLE_PRIORITY_CLASS, 19},        {BELOW_NORMAL_PRIORITY_CLASS, 10}, {NORMAL_PRIORITY_CLASS, 0},
    {ABOVE_NORMAL_PRIORITY_CLASS, -5}, {HIGH_PRIORITY_CLASS, -10},       {REALTIME_PRIORITY_CLASS, -20},
};

// Linux keeps a nice value per thread, so every thread of the process is set.
bool SetNiceOfAllThreads(pid_t pid, int nice) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  bool ok = true;
  int err = 0;
  while (dirent* entry = readdir(tasks)) {
    // Skips "." and "..", leaving the numeric thread ids.
    if (entry->d_name[0] == '.') continue;
    const id_t tid = static_cast<id_t>(std::strtol(entry->d_name, nullptr, 10));
    // ESRCH is ignored because a thread may end between readdir and setpriority; a failure does
    // not stop the loop, and the last errno seen is the one reported.
    if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) {
      ok = false;
      err = errno;
    }
  }
  closedir(tasks);
  if (!ok) return Fail(err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : amwin::WinErrorFromErrno(err));
  return true;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
  if (processInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Refused because the child is started running and cannot be held before its first instruction.
  if ((creationFlags & CREATE_SUSPENDED) != 0) return Fail(ERROR_NOT_SUPPORTED);
  std::vector<std::string> args;
  std::string program;
  std::string folder;
  if (!PrepareProgram(applicationName, commandLine, &args, &program)) return FALSE;
  if (!PrepareFolder(currentDirectory, &folder)) return FALSE;
  std::vector<std::string> envStrings;
  std::vector<char*> envPointers;
  // The caller's block, when given, replaces our environment entirely; envStrings and envPointers
  // hold it until Spawn returns.
  char** envp = environ;
  if (environment != nullptr) {
    envStrings = EnvironmentFromBlock(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    envPointers = PointerList(envStrings);
    envp = envPointers.data();
  }

  pid_t pid = 0;
  const int rc = Spawn(program, args, folder, envp, (creationFlags & CREATE_NEW_PROCESS_GROUP) != 0, &pid);
  if (rc != 0) return Fail(SpawnError(rc));
  // If the object cannot be made, the function fails; its error is left as AdoptChild set it.
  std::shared_ptr<ProcessObject> process = ProcessObject::AdoptChild(pid);
  if (!process) {
    // Nobody could reap it later: end it now rather than leave a zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return FALSE;
  }
  // The two handles refer to the same process object; each must be closed.
  processInformation->hProcess = amwin::InsertHandle(process);
  processInformation->hThread = amwin::InsertHandle(process);
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  // There is no separate thread id, so the main thread is named by the pid.
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (exitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<ProcessObject> object = ProcessFromHandle(process);
  if (!object) return FALSE;
  return object->GetExitCode(exitCode) ? TRUE : FALSE;
}

BOOL GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                     LPFILETIME userTime) {
  if (creationTime == nullptr || exitTime == nullptr || kernelTime == nullptr || userTime == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::shared_ptr<ProcessObject> object = ProcessFromHandle(process);
  if (!object) return FALSE;
  return object->GetTimes(creationTime, exitTime, kernelTime, userTime) ? TRUE : FALSE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  std::shared_ptr<ProcessObject> object = ProcessFromHandle(process);
  if (!object) return FALSE;
  return object->Terminate(exitCode) ? TRUE : FALSE;
}

BOOL TerminateProcessGroup(HANDLE process, UINT exitCode) {
  // Unlike the functions above, this one does not turn the pseudo handle into our own process.
  std::shared_ptr<ProcessObject> object = amwin::ReferenceHandleAs<ProcessObject>(process);
  if (!object) return FALSE;
  return object->TerminateGroup(exitCode) ? TRUE : FALSE;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  // pid_t is a signed int, so an id above INT_MAX would turn negative, and 0 names no process.
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<ProcessObject> object = ProcessObject::Open(static_cast<pid_t>(processId));
  if (!object) return nullptr;
  return amwin::InsertHandle(std::move(object));
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return static_cast<DWORD>(getpid());
  std::shared_ptr<ProcessObject> object = amwin::ReferenceHandleAs<ProcessObject>(process);
  // 0 means the handle does not refer to a process; SetPriorityClass and GetPriorityClass take 0
  // as failure.
  return object ? static_cast<DWORD>(object->Pid()) : 0;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return FALSE;
  for (const PriorityStep& step : kPriorities) {
    // Classes not in the table fail with ERROR_INVALID_PARAMETER.
    if (step.priorityClass == priorityClass) return SetNiceOfAllThreads(static_cast<pid_t>(pid), step.nice);
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

DWORD GetPriorityClass(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return 0;
  // getpriority may legitimately return -1, so errno is cleared first and only -1 with errno set
  // counts as failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  if (nice == -1 && errno != 0) {
    amwin::SetLastErrorFromErrno();
    return 0;
  }
  DWORD best = NORMAL_PRIORITY_CLASS;
  int bestDistance = INT_MAX;
  // The strict comparison keeps the earlier entry on a tie: nice 5 is 5 away from both
  // BELOW_NORMAL and NORMAL and gives BELOW_NORMAL; nice -15 gives HIGH rather than REALTIME.
  for (const PriorityStep& step : kPriorities) {
    const int distance = std::abs(step.nice - nice);
    if (distance < bestDistance) {
      best = step.priorityClass;
      bestDistance = distance;
    }
  }
  return best;
}

void GetStartupInfoW(LPSTARTUPINFOW startupInfo) {
  if (startupInfo == nullptr) return;
  // Built once and never changed: the program's own path, which is what the title holds for a program that was
  // not given one.
  static std::wstring* title = [] {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // The length from readlink bounds the view because no terminator is written; when readlink
    // fails the title is empty. The string is never freed, so every caller's lpTitle stays valid.
    return new std::wstring(amwin::FromUtf8(std::string_view(buffer, length > 0 ? static_cast<size_t>(length) : 0)));
  }();
  *startupInfo = STARTUPINFOW{};
  startupInfo->cb = sizeof(STARTUPINFOW);
  startupInfo->lpTitle = title->data();
}
