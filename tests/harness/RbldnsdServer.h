// An rbldnsd serving ip4set zones on a free UDP port of 127.0.0.1, with a temporary folder of its own,
// stopped by PID. Needs root (rbldnsd drops to user rbldns) and the rbldnsd program: without them the
// constructor throws, so a test that needs it fails.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace harness {

struct RbldnsZone {
  std::string name;     // "bl.test"
  // ip4set lines: "192.0.2.1", "198.51.100.0/24", ":127.0.0.2:Listed" (the default answer), ...
  std::vector<std::string> entries;
};

class RbldnsdServer {
 public:
  // Starts rbldnsd with the zones and waits (at most a few seconds) until it answers.
  explicit RbldnsdServer(const std::vector<RbldnsZone>& zones);
  ~RbldnsdServer();
  RbldnsdServer(const RbldnsdServer&) = delete;
  RbldnsdServer& operator=(const RbldnsdServer&) = delete;

  int Port() const { return m_port; }
  const std::string& Address() const { return m_address; }
  // Stops the server now (the port then answers nothing or ICMP unreachable).
  void Stop();

 private:
  TempFolder m_folder;
  ChildProcess m_process;
  std::string m_address = "127.0.0.1";
  int m_port = 0;
  std::string m_pidFile;
};

// A UDP port on 127.0.0.1 that nothing was bound to a moment ago.
int FreeLoopbackUdpPort();

}  // namespace harness
