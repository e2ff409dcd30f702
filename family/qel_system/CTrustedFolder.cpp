// Walking paths below a trusted folder without following links.
#include "family/qel_system/CTrustedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// O_NOFOLLOW with O_DIRECTORY makes a step fail on a link or a non-folder, so no walk passes
// either.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One step down; a missing folder is made first when asked.
int OpenStep(int parent, const std::string& name, bool make, mode_t mode, gid_t group) {
  int fd = openat(parent, name.c_str(), kFolderFlags);
  if (fd >= 0 || errno != ENOENT || !make) return fd;
  // EEXIST is accepted, since another process may have made the folder meanwhile; the reopen then
  // checks whatever stands there.
  if (mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
  fd = openat(parent, name.c_str(), kFolderFlags);
  if (fd < 0) return -1;
  // Through the descriptor: what was made, whatever stands at the name now.
  if (group != static_cast<gid_t>(-1)) (void)fchown(fd, static_cast<uid_t>(-1), group);
  (void)fchmod(fd, mode);
  return fd;
}

}  // namespace

CTrustedFolder::CTrustedFolder(const std::string& path) : m_components(Split(path)) {
  // Only this starting path may pass links; a relative path leaves the descriptor invalid, and
  // OpenFolder then fails with EBADF.
  if (!path.empty() && path[0] == '/') m_fd.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::vector<std::string> CTrustedFolder::Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Using <= keeps the part after the last slash; empty parts and "." are dropped, so "/a//./b/"
  // gives {"a","b"}.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool CTrustedFolder::Below(const std::string& path, std::vector<std::string>& components) const {
  components.clear();
  if (path.empty() || path[0] != '/') return false;
  std::vector<std::string> parts = Split(path);
  for (const std::string& part : parts) {
    if (part == "..") return false;
  }
  // The root itself is refused, so only entries strictly below it count: root "/opt/x" and path
  // "/opt/x/run" give {"run"}.
  if (parts.size() <= m_components.size()) return false;
  for (size_t i = 0; i < m_components.size(); ++i) {
    if (parts[i] != m_components[i]) return false;
  }
  components.assign(parts.begin() + static_cast<std::ptrdiff_t>(m_components.size()), parts.end());
  return true;
}

amwin::kobj::OwnedFd CTrustedFolder::OpenFolder(const std::vector<std::string>& components, bool make, mode_t mode,
                                                gid_t group) const {
  if (!m_fd.Valid()) {
    errno = EBADF;
    return amwin::kobj::OwnedFd();
  }
  // A duplicate, so the caller owns what is returned; with no components that is a second
  // descriptor of the root.
  amwin::kobj::OwnedFd current(fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0));
  for (const std::string& name : components) {
    if (name == ".." || name == "." || name.empty() || name.find('/') != std::string::npos) {
      errno = EINVAL;
      return amwin::kobj::OwnedFd();
    }
    amwin::kobj::OwnedFd next(OpenStep(current.Get(), name, make, mode, group));
    // Returned invalid with OpenStep's errno untouched, so callers can report why the walk
    // stopped.
    if (!next.Valid()) return next;
    current = std::move(next);
  }
  return current;
}
