// A Unix socket listener in a child process of another user, as an attacker holding that account would plant
// one (or root's own server that must not be reached): it binds a path, listens and accepts nothing until the
// test asks what reached it, so every connection a client made to it, and every byte sent, can be counted.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace harness {

class PlantedListener {
 public:
  struct Seen {
    int connections = 0;
    long bytes = 0;
  };

  // Binds `path` as `uid`/`gid` and listens. With `bindAsRoot` the socket file is made as root (root's) and
  // only the listening is done as the user. BindError() tells whether it worked (0) or its errno.
  PlantedListener(const std::string& path, uid_t uid, gid_t gid, bool bindAsRoot = false);
  ~PlantedListener();  // ends the child
  PlantedListener(const PlantedListener&) = delete;
  PlantedListener& operator=(const PlantedListener&) = delete;

  int BindError() const { return m_nBindError; }
  // Ends the listener and returns what reached it; only once.
  Seen Finish();

 private:
  pid_t m_pid = -1;
  int m_nControl = -1;  // a byte written here tells the child to count and end
  int m_nResult = -1;
  int m_nBindError = 0;
};

// Runs `body` in a child process as `uid`/`gid` (no supplementary groups) and returns its exit code (-1 when the
// child could not run it). The child only makes system calls: the caller may have threads.
int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body);

// The service account's user and group ids; throws std::runtime_error when it does not exist.
void ServiceAccountIds(uid_t& uid, gid_t& gid);

}  // namespace harness
