// A RabbitMQ broker of a test's own, on loopback, with a private epmd.
#include "tests/harness/RabbitMQServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace harness {

namespace {

constexpr const char* kServer = "/usr/lib/rabbitmq/bin/rabbitmq-server";
constexpr const char* kEpmd = "/usr/bin/epmd";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// What an AMQP 1.0 listener answers to the SASL layer's protocol header: the same header.
constexpr char kAmqpSaslHeader[8] = {'A', 'M', 'Q', 'P', 3, 1, 0, 0};

// An fd that closes itself.
class Socket {
 public:
  Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// True when an AMQP 1.0 listener answers on 127.0.0.1:port within a second.
bool AmqpAnswers(int port) {
  Socket socket;
  if (socket.fd() < 0) {
    return false;
  }
  timeval limit{1, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(socket.fd(), kAmqpSaslHeader, sizeof kAmqpSaslHeader, MSG_NOSIGNAL) !=
          static_cast<ssize_t>(sizeof kAmqpSaslHeader)) {
    return false;
  }
  char answer[sizeof kAmqpSaslHeader];
  size_t got = 0;
  // At most one read per byte.
  for (size_t i = 0; i < sizeof answer && got < sizeof answer; ++i) {
    const ssize_t n = ::recv(socket.fd(), answer + got, sizeof answer - got, 0);
    if (n <= 0) {
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return got == sizeof answer && std::memcmp(answer, kAmqpSaslHeader, sizeof answer) == 0;
}

// The state letter and process group from a /proc stat line ("pid (comm) S ppid pgrp ..."); false when
// the line does not parse (the task went away).
bool ParseStat(const std::string& stat, char& state, long& group) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) {
    return false;
  }
  long parent = 0;
  return std::sscanf(stat.c_str() + close + 2, "%c %ld %ld", &state, &parent, &group) == 3;
}

// True when every thread of every process of the group is stopped (one that is ending counts).
bool GroupStopped(pid_t group) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    char state = 0;
    long processGroup = 0;
    if (!ParseStat(ReadTextFile(process.path().string() + "/stat"), state, processGroup) || processGroup != group) {
      continue;
    }
    std::error_code taskError;
    for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", taskError)) {
      long ignored = 0;
      const bool parsed = ParseStat(ReadTextFile(task.path().string() + "/stat"), state, ignored);
      if (parsed && std::strchr("TtZX", state) == nullptr) {
        return false;
      }
    }
  }
  return true;
}

// A free port on 127.0.0.1 below the kernel's range for outgoing connections, so that no client socket
// takes it while the broker is starting or down for a restart.
int QuietLoopbackPort() {
  int low = 32768;
  int high = 60999;
  if (std::sscanf(ReadTextFile("/proc/sys/net/ipv4/ip_local_port_range").c_str(), "%d %d", &low, &high) != 2 ||
      low <= 10001) {
    return FreeLoopbackPort();
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(10000, low - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = pick(random);
    Socket socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket.fd() >= 0 && ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return port;
    }
  }
  return FreeLoopbackPort();
}

// The command line that runs program with SIGTERM as its parent-death signal, so that a test killed
// before its destructors ran leaves no broker behind (util-linux's setpriv; the signal survives exec).
std::vector<std::string> DiesWithStarter(std::vector<std::string> argv) {
  if (::access(kSetpriv, X_OK) == 0) {
    argv.insert(argv.begin(), {kSetpriv, "--pdeathsig", "TERM", "--"});
  }
  return argv;
}

std::string UniqueNodeName() {
  static std::atomic<int> counter{0};
  return "amgate" + std::to_string(::getpid()) + "x" + std::to_string(counter.fetch_add(1)) + "@localhost";
}

}  // namespace

RabbitMQServer::RabbitMQServer() : m_nodeName(UniqueNodeName()) {}

RabbitMQServer::~RabbitMQServer() { Stop(); }

std::string RabbitMQServer::BrokerUri() const { return std::string("tcp://") + Host() + ":" + std::to_string(m_port); }

std::string RabbitMQServer::Log() const {
  if (!m_folder) {
    return std::string();
  }
  return ReadTextFile(Folder() + "/console.log") + ReadTextFile(Folder() + "/log/" + m_nodeName + ".log");
}

bool RabbitMQServer::IsRunning() { return m_server.IsRunning(); }

void RabbitMQServer::WriteConfiguration() const {
  // A small test disk must not raise the free-space alarm, which blocks every publisher.
  WriteTextFile(Folder() + "/rabbitmq.conf",
                "loopback_users.guest = true\n"
                "disk_free_limit.absolute = 1MB\n"
                "amqp1_0.default_user = guest\n"
                "log.file.level = info\n");
  WriteTextFile(Folder() + "/enabled_plugins", "[rabbitmq_amqp1_0].\n");
  // Keeps the machine's /etc/rabbitmq/rabbitmq-env.conf out.
  WriteTextFile(Folder() + "/rabbitmq-env.conf", "");
}

void RabbitMQServer::Start() {
  if (::access(kServer, X_OK) != 0 || ::access(kEpmd, X_OK) != 0) {
    throw std::runtime_error(std::string("RabbitMQ is not installed: ") + kServer + " or " + kEpmd +
                             " is missing (Debian package rabbitmq-server)");
  }
  if (m_server.IsRunning()) {
    return;
  }
  std::string failure;
  if (m_folder) {
    // Back up on the same ports and data.
    if (!Launch(failure)) {
      throw std::runtime_error(failure);
    }
    return;
  }
  // A port can be taken between choosing and binding it: try a few fresh sets.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_folder = std::make_unique<TempFolder>("amgate-rabbitmq-");
    m_port = QuietLoopbackPort();
    m_distPort = QuietLoopbackPort();
    m_epmdPort = QuietLoopbackPort();
    WriteConfiguration();
    if (Launch(failure)) {
      return;
    }
  }
  throw std::runtime_error(failure);
}

bool RabbitMQServer::Launch(std::string& failure) {
  // Our own epmd in the foreground: the broker finds it on the port and starts none, so this PID is all
  // there is to stop.
  SpawnOptions epmd;
  epmd.argv = DiesWithStarter({kEpmd, "-port", std::to_string(m_epmdPort), "-address", "127.0.0.1"});
  epmd.outputFile = Folder() + "/epmd.log";
  m_epmd.Start(epmd);

  SpawnOptions options;
  options.argv = DiesWithStarter({kServer});
  options.env = {"HOME=" + Folder(),
                 "LC_ALL=C.UTF-8",
                 "RABBITMQ_NODENAME=" + m_nodeName,
                 "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1",
                 "RABBITMQ_NODE_PORT=" + std::to_string(m_port),
                 "RABBITMQ_DIST_PORT=" + std::to_string(m_distPort),
                 "ERL_EPMD_ADDRESS=127.0.0.1",
                 "ERL_EPMD_PORT=" + std::to_string(m_epmdPort),
                 "RABBITMQ_CONF_ENV_FILE=" + Folder() + "/rabbitmq-env.conf",
                 "RABBITMQ_CONFIG_FILE=" + Folder() + "/rabbitmq.conf",
                 "RABBITMQ_ENABLED_PLUGINS_FILE=" + Folder() + "/enabled_plugins",
                 "RABBITMQ_MNESIA_BASE=" + Folder() + "/mnesia",
                 "RABBITMQ_LOG_BASE=" + Folder() + "/log"};
  options.outputFile = Folder() + "/console.log";
  m_server.Start(options);
  if (WaitUntilAnswering()) {
    return true;
  }
  failure = "RabbitMQ did not start on 127.0.0.1:" + std::to_string(m_port) + ": " + Log();
  Stop();
  return false;
}

bool RabbitMQServer::WaitUntilAnswering() {
  // Up to 60 s, in 200 ms steps (each probe waits at most a second more).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
    if (!m_server.IsRunning()) {
      return false;
    }
    if (AmqpAnswers(m_port)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

void RabbitMQServer::Pause() {
  if (!m_server.IsRunning()) {
    throw std::runtime_error("RabbitMQ is not running: nothing to pause");
  }
  ::kill(-m_server.Pid(), SIGSTOP);
  // kill returns before every thread has stopped: wait until they have (at most 10 s).
  for (int i = 0; i < 1000; ++i) {
    if (GroupStopped(m_server.Pid())) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("RabbitMQ did not stop on SIGSTOP");
}

void RabbitMQServer::Resume() {
  // Only while our child has not been reaped is its process group surely still ours.
  if (m_server.IsRunning()) {
    ::kill(-m_server.Pid(), SIGCONT);
  }
}

void RabbitMQServer::Stop() {
  // A paused broker would not hear the SIGTERM.
  Resume();
  // SIGTERM: the start script has the broker shut down cleanly.
  m_server.Stop(SIGTERM, std::chrono::seconds(30));
  m_epmd.Stop(SIGTERM, std::chrono::seconds(10));
}

}  // namespace harness
