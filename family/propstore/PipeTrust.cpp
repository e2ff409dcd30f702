// Who may serve a pipe; see PipeTrust.h.
#include "family/propstore/PipeTrust.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "family/propstore/PipeAddress.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/WinError.h"

using amwin::kobj::OwnedFd;

namespace ampipe {
namespace {

// The owner of the run folder, looked at without following a link; false when there is no such folder.
bool ServiceAccountUid(uid_t& uid) {
  const OwnedFd root(::open(amwin::InstallRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!root.Valid() || ::fstatat(root.Get(), "run", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  uid = st.st_uid;
  return true;
}

}  // namespace

bool MayServe(std::wstring_view pipeName, uid_t uid) {
  if (uid == 0 || uid == ::geteuid()) return true;
  uid_t account = 0;
  return OwnerOf(pipeName) == PipeOwner::kService && ServiceAccountUid(account) && uid == account;
}

OwnedFd OpenServedSocket(int folderFd, const std::string& file, std::wstring_view pipeName) {
  OwnedFd socketFile(::openat(folderFd, file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!socketFile.Valid()) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return socketFile;
  }
  struct stat st {};
  // A second name would be a link to a socket from a folder the client may not know of.
  if (::fstat(socketFile.Get(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_nlink != 1 ||
      !MayServe(pipeName, st.st_uid)) {
    SetLastError(ERROR_ACCESS_DENIED);
    socketFile.Reset();
  }
  return socketFile;
}

bool PeerMayServe(int fd, std::wstring_view pipeName) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || !MayServe(pipeName, cred.uid)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace ampipe
