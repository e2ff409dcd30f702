// amsignal: sets a named event of the installation from the command line, as an administrator would to ask
// a running service for something (e.g. "amsignal amDumpLDAPCache_ORDARCV" writes the receive service's
// directory cache to its trace). Exit code 0 when the event was set, 2 when no process holds such an event,
// 1 on a usage or system error or when another process keeps the event's files locked (it says which; nothing
// waits on them for long). Run by root it sets root's own event of that name, else the service's: it then
// becomes the service account (the owner of the run folder) first, as root never opens the account's objects.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/NamedSync.h"
#include "platform/win/SharedObjectFile.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Root becomes the account that owns the run folder (the service's); false when there is none to become.
bool BecomeRunFolderOwner() {
  struct stat info {};
  const std::string run = amwin::InstallRoot() + "/run";
  if (::lstat(run.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid == 0) return false;
  return ::setgroups(0, nullptr) == 0 && ::setgid(info.st_gid) == 0 && ::setuid(info.st_uid) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: amsignal <event name>\n");
    return 1;
  }
  const std::wstring name = amwin::FromUtf8(argv[1]);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (event == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND && ::geteuid() == 0 && BecomeRunFolderOwner()) {
    event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  }
  if (event == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_BUSY) {
      std::fprintf(stderr, "amsignal: %s.obj is held by another process: the event %s is not set\n",
                   amwin::kobj::SharedObjectFile::PathStem(name).c_str(), argv[1]);
      return 1;
    }
    std::fprintf(stderr, "amsignal: no event named %s (error %u)\n", argv[1], static_cast<unsigned>(error));
    return error == ERROR_FILE_NOT_FOUND ? 2 : 1;
  }
  const BOOL set = SetEvent(event);
  CloseHandle(event);
  if (!set) {
    std::fprintf(stderr, "amsignal: the event %s could not be set\n", argv[1]);
    return 1;
  }
  return 0;
}
