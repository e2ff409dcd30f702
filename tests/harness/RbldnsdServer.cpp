// rbldnsd on loopback for blacklist tests.
#include "tests/harness/RbldnsdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/harness/DnsProbe.h"

namespace harness {

namespace {

constexpr const char* kRbldnsd = "/usr/sbin/rbldnsd";

bool CanBind(int type, int port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

// The zone file becomes owned by rbldns with mode 0644, so the server can still read it after it
// drops to that user.
void HandOver(const std::string& path, uid_t uid, gid_t gid) {
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), 0644) != 0) {
    throw std::runtime_error("cannot hand " + path + " to user rbldns");
  }
}

}  // namespace

// Takes up to 50 ports from FreeLoopbackPort and keeps the first that also binds for UDP.
int FreeLoopbackUdpPort() {
  // A port free for UDP and TCP alike, so servers that bind both succeed.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int port = FreeLoopbackPort();
    if (CanBind(SOCK_DGRAM, port)) return port;
  }
  throw std::runtime_error("no free loopback UDP port");
}

// The program, the rbldns user and root are checked before any zone file is written into the
// folder.
RbldnsdServer::RbldnsdServer(const std::vector<RbldnsZone>& zones) : m_folder("amgate-rbldnsd-") {
  if (::access(kRbldnsd, X_OK) != 0) {
    throw std::runtime_error("rbldnsd is not installed (Debian package rbldnsd)");
  }
  const passwd* user = ::getpwnam("rbldns");
  if (user == nullptr) throw std::runtime_error("user rbldns is missing (Debian package rbldnsd)");
  if (::geteuid() != 0) throw std::runtime_error("rbldnsd drops to user rbldns: the harness must run as root");
  // The folder given to -w below becomes owned by rbldns.
  m_folder.ChownTo(user->pw_uid, user->pw_gid);
  m_pidFile = m_folder.Path() + "/rbldnsd.pid";
  std::vector<std::string> datasets;
  for (size_t i = 0; i < zones.size(); ++i) {
    // Zone files are named by index (zone0, zone1, …), and the datasets name them relative to the
    // -w folder, e.g. "bl.test:ip4set:zone0".
    const std::string file = "zone" + std::to_string(i);
    std::string text;
    for (const std::string& entry : zones[i].entries) text += entry + "\n";
    WriteTextFile(m_folder.Path() + "/" + file, text);
    HandOver(m_folder.Path() + "/" + file, user->pw_uid, user->pw_gid);
    datasets.push_back(zones[i].name + ":ip4set:" + file);
  }
  const std::string probeName = zones.empty() ? "probe.invalid" : "2.0.0.127." + zones.front().name;
  // A port can be taken between choosing and binding it: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_port = FreeLoopbackUdpPort();
    SpawnOptions options;
    options.argv = {kRbldnsd, "-n", "-u", "rbldns", "-w", m_folder.Path(),
                    "-b", m_address + "/" + std::to_string(m_port), "-p", m_pidFile};
    options.argv.insert(options.argv.end(), datasets.begin(), datasets.end());
    options.outputFile = m_folder.Path() + "/rbldnsd.log";
    m_process.Start(options);
    // Each attempt gets 5 s to answer the probe on the chosen port.
    if (WaitForDns(m_address, m_port, probeName, std::chrono::seconds(5))) return;
    // The failed process is stopped before a new port is tried.
    m_process.Stop(SIGTERM, std::chrono::seconds(2));
  }
  throw std::runtime_error("rbldnsd did not start: " + ReadTextFile(m_folder.Path() + "/rbldnsd.log"));
}

RbldnsdServer::~RbldnsdServer() { Stop(); }

// Allows 5 s after SIGTERM; the destructor calls this too.
void RbldnsdServer::Stop() { m_process.Stop(SIGTERM, std::chrono::seconds(5)); }

}  // namespace harness
