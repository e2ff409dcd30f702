// A listener planted by another user; see PlantedListener.h.
#include "tests/harness/PlantedListener.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/harness/InstallRoot.h"

namespace harness {
namespace {

// SIGALRM's default action ends a child after 300 s when Finish never comes.
constexpr int kChildSeconds = 300;  // a child the test forgot ends by itself

// Groups are cleared and the gid set before setuid, because once the uid is no longer root setgid
// would fail.
bool BecomeUser(uid_t uid, gid_t gid) { return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }

// Binds `path` from inside its folder, so long paths fit the address.
int BindInFolder(int fd, const std::string& path) {
  // "/a/b/sock" gives folder "/a/b/" and name "sock"; a path without '/' binds in the current
  // folder. The chdir affects only the forked child; the result is 0 or an errno value.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // ">=" keeps room for the terminating zero.
  if (name.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
  std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
  if (::chdir(folder.c_str()) != 0) return errno;
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

// Accepts what waits in the backlog and counts it with the bytes already sent on it.
PlantedListener::Seen Count(int listenFd) {
  PlantedListener::Seen seen;
  for (;;) {
    // The listening socket is non-blocking, so accept4 fails once the backlog is empty and the
    // count ends; accepted sockets are non-blocking too, so recv stops at the bytes already queued
    // or at the peer's close.
    const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK);
    if (connection < 0) return seen;
    ++seen.connections;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(connection, buffer, sizeof buffer, 0)) > 0) seen.bytes += n;
    ::close(connection);
  }
}

[[noreturn]] void ChildListens(const std::string& path, uid_t uid, gid_t gid, bool bindAsRoot, int ready, int control,
                               int result) {
  ::alarm(kChildSeconds);
  int error = 0;
  // With bindAsRoot the socket is bound before the switch, so root creates the socket file;
  // otherwise the target user creates it.
  if (!bindAsRoot && !BecomeUser(uid, gid)) error = EPERM;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (error == 0) error = fd < 0 ? errno : BindInFolder(fd, path);
  if (error == 0 && bindAsRoot && !BecomeUser(uid, gid)) error = EPERM;
  if (error == 0 && ::listen(fd, 16) != 0) error = errno;
  (void)!::write(ready, &error, sizeof error);
  if (error != 0) ::_exit(1);
  char byte = 0;
  // Blocks until Finish writes a byte or every writing end is closed; EINTR is retried.
  while (::read(control, &byte, 1) < 0 && errno == EINTR) {
  }
  const PlantedListener::Seen seen = Count(fd);
  (void)!::write(result, &seen, sizeof seen);
  ::_exit(0);
}

}  // namespace

PlantedListener::PlantedListener(const std::string& path, uid_t uid, gid_t gid, bool bindAsRoot) {
  int ready[2];
  int control[2];
  int result[2];
  // O_CLOEXEC keeps the pipes out of any program a later exec starts.
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) {
    throw std::runtime_error("PlantedListener: no pipes");
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    ::close(control[1]);
    ChildListens(path, uid, gid, bindAsRoot, ready[1], control[0], result[1]);
  }
  ::close(ready[1]);
  ::close(control[0]);
  ::close(result[1]);
  m_nControl = control[1];
  m_nResult = result[0];
  // A failed fork, or a child that ended without a full report, gives ECHILD; otherwise the
  // constructor returns only once the child has reported, so with 0 the socket is already
  // listening.
  if (m_pid < 0 || ::read(ready[0], &m_nBindError, sizeof m_nBindError) != sizeof m_nBindError) m_nBindError = ECHILD;
  ::close(ready[0]);
}

PlantedListener::~PlantedListener() {
  Finish();
  if (m_nResult >= 0) ::close(m_nResult);
}

PlantedListener::Seen PlantedListener::Finish() {
  Seen seen;
  // Finish sets m_pid to -1, so the destructor's call after an explicit Finish returns at once.
  if (m_pid <= 0) return seen;
  // A byte, not the pipe's end: a later child holds a copy of its writing end.
  const char go = 'g';
  if (m_nBindError == 0) (void)!::write(m_nControl, &go, 1);  // a child that could not listen has ended
  ::close(m_nControl);
  m_nControl = -1;
  // This read blocks until the child has counted; Seen{-1, -1} marks a report that did not arrive
  // whole.
  if (m_nBindError == 0 && ::read(m_nResult, &seen, sizeof seen) != sizeof seen) seen = Seen{-1, -1};
  int status = 0;
  // The child is reaped, retrying on EINTR, so none is left unwaited.
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  return seen;
}

int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(kChildSeconds);
    ::_exit(BecomeUser(uid, gid) ? body() : 125);
  }
  int status = 0;
  if (pid < 0) return -1;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // -1 for a failed fork or wait, and for a child ended by a signal such as the 300 s alarm.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServiceAccountIds(uid_t& uid, gid_t& gid) {
  const passwd* entry = ::getpwnam(kServiceAccount);
  if (entry == nullptr) throw std::runtime_error(std::string("no service account ") + kServiceAccount);
  uid = entry->pw_uid;
  // The gid is the account's primary group from its passwd entry.
  gid = entry->pw_gid;
}

}  // namespace harness
