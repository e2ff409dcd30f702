// What the transaction tests share: the receive service's session classes running over the framework on
// loopback with a configuration snapshot of the test's own (receive and queue folders under the test's
// installation root), and an SMTP client bound to 127.0.0.2 (127.0.0.1 is always trusted by the policy).
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/amACEFramework/amAsynchAcceptor.h"
#include "Common/amACEFramework/amSocketAcceptHandler.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"
#include "family/kyr/amQueueEntryManager.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"
#include "receiveservice/tests/FolderTestSupport.h"

namespace txtest {

using ReceiveHandler = amSocketAcceptHandler<amReceiveSocketConnection>;

inline std::string Root() {
  const char* root = std::getenv("AM_ROOT");
  return root != nullptr ? root : "/tmp/am-transaction-test";
}

// An SMTP client on 127.0.0.2 (or the address given) with time-outs on every read and write.
class SmtpClient {
 public:
  ~SmtpClient() {
    if (m_nFd >= 0) ::close(m_nFd);
  }
  bool Connect(uint16_t port, const char* from = "127.0.0.2") {
    m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nFd < 0) return false;
    timeval limit{20, 0};
    setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(m_nFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(m_nFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    return connect(m_nFd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  }
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t put = ::send(m_nFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }
  // One reply line without CR LF; "<no reply>" on end of stream or time-out.
  std::string Line() {
    for (;;) {
      const size_t end = m_Pending.find("\r\n");
      if (end != std::string::npos) {
        std::string line = m_Pending.substr(0, end);
        m_Pending.erase(0, end + 2);
        return line;
      }
      char chunk[4096];
      const ssize_t got = ::recv(m_nFd, chunk, sizeof chunk, 0);
      if (got <= 0) return "<no reply>";
      m_Pending.append(chunk, static_cast<size_t>(got));
    }
  }
  // A whole reply (its last line); continuation lines are skipped.
  std::string Reply() {
    std::string line = Line();
    while (line.size() > 3 && line[3] == '-') line = Line();
    return line;
  }
  std::string Ask(const std::string& command) { return Send(command + "\r\n") ? Reply() : "<send failed>"; }
  // Without waiting: whether the service has closed the connection (reply bytes on the way are kept).
  bool PeerClosed() {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::recv(m_nFd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got > 0) {
        m_Pending.append(chunk, static_cast<size_t>(got));
        continue;
      }
      return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  // Without waiting: whether reply bytes have arrived that were not read yet.
  bool HasReplyWaiting() {
    char byte = 0;
    return !m_Pending.empty() || ::recv(m_nFd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
  }
  bool SeesEndOfStream() {
    char byte = 0;
    return m_Pending.empty() && ::recv(m_nFd, &byte, 1, 0) == 0;
  }

 private:
  int m_nFd = -1;
  std::string m_Pending;
};

// A running session service: the proactor, a listener making receive connections, and the snapshot.
class TransactionTest : public ::testing::Test {
 protected:
  static constexpr const char* kServerName = "mx.test";

  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    m_Receive = Root() + "/receive";
    m_Queue = Root() + "/queue/incoming";
    MakeFolder(m_Receive);
    MakeFolder(m_Queue);
    EmptyFolder(m_Receive + "/tmp");
    EmptyFolder(m_Receive);
    EmptyFolder(m_Queue);
    amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(m_Queue).c_str(), nullptr, nullptr);
    Publish([](ReceiveServiceConfig&) {});
    ASSERT_TRUE(m_Proactor.IsActive());
    ASSERT_TRUE(m_Listener.IsOpen());
  }
  void TearDown() override { EXPECT_TRUE(fwtest::AllHandlersCollected()) << "sessions left behind"; }

  // A new snapshot: the defaults of these tests, then `change`. Sessions opened afterwards use it.
  template <class Change>
  void Publish(Change change) {
    auto snapshot = std::make_shared<amSMTP_ServerConfig>();
    ReceiveServiceConfig& config = snapshot->config;
    config.setRecievedPath(amwin::FromUtf8(m_Receive + "/"));
    config.setProtectedDomains({ProtectedDomain(L"example.com", L"admin@example.com")});
    config.setSMTPTimeout(60);
    config.setIsPipeliningEnabled(true);
    change(config);
    snapshot->serverName = kServerName;
    amSMTP_ServerConfigFactory::Instance().SetCurrent(snapshot);
  }

  // A greeted client from `from`; EHLO sent when `ehlo`.
  std::unique_ptr<SmtpClient> Open(bool ehlo = true, const char* from = "127.0.0.2") {
    auto client = std::make_unique<SmtpClient>();
    EXPECT_TRUE(client->Connect(m_Listener.Port(), from));
    EXPECT_EQ(client->Reply().substr(0, 4), "220 ");
    if (ehlo) {
      EXPECT_EQ(client->Ask("EHLO client.test").substr(0, 4), "250 ");
    }
    return client;
  }

  // MAIL, one RCPT and DATA, then `data` as sent (it must end with the end-of-data line); the reply to it.
  static std::string SendMessage(SmtpClient& client, const std::string& data) {
    EXPECT_EQ(client.Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("DATA").substr(0, 4), "354 ");
    client.Send(data);
    return client.Reply();
  }

  std::vector<std::string> QueuedFiles() const { return FilesIn(m_Queue); }
  // The files of the receive folder and of its temporary folder (the folder itself not counted).
  std::vector<std::string> ReceiveFolderFiles() const {
    std::vector<std::string> files;
    for (const std::string& name : FilesIn(m_Receive)) {
      if (name != "tmp") files.push_back(name);
    }
    for (const std::string& name : FilesIn(m_Receive + "/tmp")) files.push_back("tmp/" + name);
    return files;
  }

  std::string m_Receive;
  std::string m_Queue;
  fwtest::RunningProactor m_Proactor{4};
  fwtest::Listener<amAsynchAcceptor<ReceiveHandler>> m_Listener;
};

}  // namespace txtest
