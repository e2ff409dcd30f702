// File helpers of the certificate store.
#include "family/certstore/CertFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/win/InstallRoot.h"

namespace certstore {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return !in.bad();
}

namespace {

// Writes and syncs `temp` with exactly `mode`; false (and `temp` removed) on failure.
bool WriteTemporary(const std::string& temp, const std::string& bytes, mode_t mode) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  // The mode asked for even where the umask took bits away or an old ".new" file had others.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (ok) amwin::GiveToFolderOwner(fd, temp);
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temp = path + ".new";
  if (!WriteTemporary(temp, bytes, mode)) return false;
  const bool ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temp = path + ".new";
  if (!WriteTemporary(temp, bytes, mode)) return false;
  // link() never replaces: a file made meanwhile by someone else is kept.
  const bool ok = ::link(temp.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(temp.c_str());
  errno = error;
  return ok;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (name.empty() || name.front() == '/' || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace certstore
