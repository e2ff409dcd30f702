// End to end: the receive service program started on loopback, driven over its admin pipe as the console
// drives it, with SMTP clients bound to 127.0.0.2.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/propstore/amClientNamedPipe.h"
#include "receiveservice/service/amAdminRequestHandler.h"
#include "receiveservice/tests/ServiceProcessSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/Wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr std::chrono::milliseconds kPoll(100);
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";

// A connection from `source` (127.0.0.2 unless told) with a 10 s read time-out; -1 when it could not be made.
int Connect(int port, const char* source = "127.0.0.2") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in client{};
  client.sin_family = AF_INET;
  inet_pton(AF_INET, source, &client.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&client), sizeof client) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The first reply line the service sends on a new connection from 127.0.0.2; empty when none comes.
std::string Greeting(int port) {
  const int fd = Connect(port);
  std::string reply;
  if (fd >= 0) {
    char buffer[512];
    while (reply.find("\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
    const char quit[] = "QUIT\r\n";
    send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
    close(fd);
  }
  return reply;
}

class ServiceProcess : public ::testing::Test {
 protected:
  // The registry stays open in this process: the root is emptied once, before it is first used.
  static void SetUpTestSuite() {
    harness::PrepareInstallRoot(AM_BUILD_RESOURCES);
    servicetest::ImportServiceRegistry();
  }

  void SetUp() override {
    root_ = getenv("AM_ROOT");
    fs::remove_all(root_ / "queue" / "received");
    fs::create_directories(root_ / "queue" / "received");
    DataManager config(false);
    port_ = harness::FreeLoopbackPort();
    servicetest::LoadPlainConfig(config, AM_SOURCE_CONFIG, port_);
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    harness::GiveConfigurationToService();
    char* argv[] = {const_cast<char*>(ORDARCV_PATH), nullptr};
    ASSERT_EQ(0, posix_spawn(&pid_, ORDARCV_PATH, nullptr, nullptr, argv, environ));
    ASSERT_TRUE(
        harness::WaitUntil([&] { return Greeting(port_).rfind("220 ", 0) == 0; }, std::chrono::seconds(60), kPoll))
        << "service did not greet";
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  static void SetPort(DataManager& config, int port) { config.UpdateData(L"SMTPReceiver", L"SMTPPort", port); }

  bool Exchange(int type, DataStore& answer) {
    CAdminRequest request(type, 1, 0);
    std::vector<BYTE> bytes;
    if (!request.SerializeToBytes(bytes)) return false;
    amClientNamedPipe pipe(amAdminRequestHandler::kPipeName);
    std::string reply;
    if (!pipe.Transact(std::string(bytes.begin(), bytes.end()), reply, 0, 30000)) return false;
    return answer.SerializeFromBytes(reply.data(), reply.size()) != FALSE;
  }

  // A statistic as text (a number the record holds as such is shown in decimal).
  std::wstring Statistic(const wchar_t* key) {
    DataStore answer;
    if (!Exchange(amAdminRequestHandler::kStatistics, answer)) return L"<no answer>";
    IDataStoreData* param = nullptr;
    CObject* object = nullptr;
    POSITION pos = nullptr;
    if (!answer.GetData(L"Param", param) || param->GetObject(pos, RUNTIME_CLASS(DataStore), object) <= 0)
      return L"<no record>";
    IDataStoreData* value = nullptr;
    CString text(L"<missing>");
    int number = 0;
    pos = nullptr;
    if (!static_cast<DataStore*>(object)->GetData(key, value)) return text.GetString();
    if (value->GetString(pos, text)) return text.GetString();
    pos = nullptr;
    return value->GetInt(pos, number) ? std::to_wstring(number) : L"<not a string or number>";
  }

  int ExitCode(int seconds) {
    int status = 0;
    bool ended = harness::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                    std::chrono::seconds(seconds), kPoll);
    if (!ended) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path root_;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST_F(ServiceProcess, StatisticsCountTheConnectionsSent) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, Greeting(port_).rfind("220 ", 0));
  // The start-up probe and the three above; a connection is counted once it has been torn down.
  EXPECT_TRUE(
      harness::WaitUntil([&] { return Statistic(L"TotalConnections") == L"4"; }, std::chrono::seconds(30), kPoll))
      << Statistic(L"TotalConnections");
  EXPECT_EQ(L"0", Statistic(L"DeniedConnections"));
  EXPECT_EQ(L"0", Statistic(L"TotalMessages"));
  DataStore none;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kResetStatistics, none));
  EXPECT_EQ(L"0", Statistic(L"TotalConnections"));
}

// A greeted connection from 127.0.0.2 that stays open; -1 when none could be made.
int OpenGreeted(int port) {
  const int fd = Connect(port);
  char buffer[512];
  if (fd >= 0 && (recv(fd, buffer, sizeof buffer, 0) < 4 || std::string(buffer, 4) != "220 ")) {
    close(fd);
    return -1;
  }
  return fd;
}

// The reset keeps the connections still open as the new total.
TEST_F(ServiceProcess, ResetWithThreeConnectionsOpenKeepsThemCounted) {
  ASSERT_EQ(0u, Greeting(port_).rfind("220 ", 0));
  std::vector<int> open;
  for (int i = 0; i < 3; ++i) open.push_back(OpenGreeted(port_));
  for (int fd : open) ASSERT_GE(fd, 0);
  EXPECT_TRUE(
      harness::WaitUntil([&] { return Statistic(L"TotalConnections") == L"5"; }, std::chrono::seconds(30), kPoll))
      << Statistic(L"TotalConnections");
  DataStore none;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kResetStatistics, none));
  EXPECT_EQ(L"3", Statistic(L"TotalConnections"));
  EXPECT_EQ(L"0", Statistic(L"DeniedConnections"));
  for (int fd : open) close(fd);
}

// The first reply line on a connection that stays open (a refused one is closed by the service); the
// descriptor goes into `open`.
std::string FirstLine(int port, const char* source, std::vector<int>& open) {
  const int fd = Connect(port, source);
  if (fd < 0) return "<no connection>";
  open.push_back(fd);
  std::string reply;
  char buffer[512];
  while (reply.find("\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply.substr(0, reply.find("\r\n"));
}

// The service's two workers each run a loop of their own and connections are spread over them, yet the
// limits count every connection of the process: the third from one unknown address and the fifth in all
// are refused, each refusal is counted once, and a connection that ends makes room again.
TEST_F(ServiceProcess, ConnectionLimitsCountEveryLoopsConnections) {
  DataManager config(false);
  servicetest::LoadPlainConfig(config, AM_SOURCE_CONFIG, port_);
  config.UpdateData(L"SMTPReceiver", L"MaxActiveConnections", 4);
  config.UpdateData(L"SMTPReceiver", L"MaxUnknownConnectionsEnabled", 1);
  config.UpdateData(L"SMTPReceiver", L"MaxUnknownConnections", 2);
  ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
  DataStore none;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kReloadConfig, none));
  const std::string busy = "421 mx.example.test is too busy. Please try again later.";
  std::vector<int> kept;
  // A refused connection counts until the service has torn it down, which another loop may not have
  // done yet when the next one arrives: wait for that before going on.
  auto refusedAndGone = [&](const char* source) {
    std::vector<int> refused;
    const std::string line = FirstLine(port_, source, refused);
    for (int fd : refused) close(fd);
    const std::wstring current = std::to_wstring(kept.size());
    EXPECT_TRUE(harness::WaitUntil([&] { return Statistic(L"ActiveThreads") == current; },
                                   std::chrono::seconds(30), kPoll))
        << Statistic(L"ActiveThreads") << " current";
    return line;
  };
  EXPECT_EQ(0u, FirstLine(port_, "127.0.0.2", kept).rfind("220 ", 0));
  EXPECT_EQ(0u, FirstLine(port_, "127.0.0.2", kept).rfind("220 ", 0));
  EXPECT_EQ(busy, refusedAndGone("127.0.0.2")) << "a third from one unknown address";
  EXPECT_EQ(0u, FirstLine(port_, "127.0.0.3", kept).rfind("220 ", 0));
  EXPECT_EQ(0u, FirstLine(port_, "127.0.0.3", kept).rfind("220 ", 0));
  EXPECT_EQ(busy, refusedAndGone("127.0.0.4")) << "a fifth in all";
  // Each refusal is counted once; the kept ones stay current.
  EXPECT_EQ(L"2", Statistic(L"DeniedConnections"));
  EXPECT_EQ(L"4", Statistic(L"ActiveThreads"));
  close(kept.front());
  kept.erase(kept.begin());
  EXPECT_TRUE(
      harness::WaitUntil([&] { return Statistic(L"ActiveThreads") == L"3"; }, std::chrono::seconds(30), kPoll));
  EXPECT_EQ(0u, FirstLine(port_, "127.0.0.2", kept).rfind("220 ", 0)) << "room again for one";
  EXPECT_EQ(L"2", Statistic(L"DeniedConnections"));
  for (int fd : kept) close(fd);
}

TEST_F(ServiceProcess, PauseRefusesNewConnectionsAndResumeUndoesIt) {
  DataStore answer;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kPause, answer));
  EXPECT_EQ("421 mx.example.test is too busy. Please try again later.\r\n", Greeting(port_));
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kPausedState, answer));
  IDataStoreData* value = nullptr;
  int paused = -1;
  POSITION pos = nullptr;
  ASSERT_TRUE(answer.GetData(L"Param", value));
  value->GetInt(pos, paused);
  EXPECT_EQ(1, paused);
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kResume, answer));
  EXPECT_EQ(0u, Greeting(port_).rfind("220 mx.example.test ESMTP ready at ", 0));
}

TEST_F(ServiceProcess, ReloadMovesTheListenerToAChangedPort) {
  DataManager config(false);
  ASSERT_NE(0, config.LoadConfigData(kSource, L"[ConfigData]", L"[ConfigDataMap]", 270));
  int newPort = harness::FreeLoopbackPort();
  SetPort(config, newPort);
  ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
  DataStore answer;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kReloadConfig, answer));
  EXPECT_TRUE(
      harness::WaitUntil([&] { return Greeting(newPort).rfind("220 ", 0) == 0; }, std::chrono::seconds(30), kPoll));
  EXPECT_EQ("", Greeting(port_)) << "the old port must be closed";
}

TEST_F(ServiceProcess, StopRequestEndsTheServiceWithoutTemporaryFiles) {
  DataStore answer;
  ASSERT_TRUE(Exchange(amAdminRequestHandler::kStopService, answer));
  EXPECT_EQ(0, ExitCode(60));
  for (const auto& entry : fs::directory_iterator(root_ / "queue" / "received"))
    EXPECT_NE(".tmp", entry.path().extension()) << entry.path();
}

}  // namespace
