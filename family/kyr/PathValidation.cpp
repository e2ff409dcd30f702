// Folder checks by trying what the caller will do: create a file in the folder. Permission bits alone
// would say yes to root on a read-only file system and no under access lists that allow it.
#include "family/kyr/PathValidation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Creates and removes a nameless file, or where the file system has none of those a short-lived named
// one. 0 or an errno.
int TryCreateFileIn(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string probe = folder + "/.amcheck-XXXXXX";  // a dot name no queue reader picks up
  fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

}  // namespace

bool ValidatePath(LPCWSTR path) {
  if (path == nullptr || *path == L'\0') return Fail(ERROR_INVALID_NAME);
  const std::string folder = amwin::NativePath(path);
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0) return Fail(amwin::PathErrorFromErrno(errno, folder));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  const int err = TryCreateFileIn(folder);
  if (err == 0) return true;
  return Fail(amwin::WinErrorFromErrno(err));
}
