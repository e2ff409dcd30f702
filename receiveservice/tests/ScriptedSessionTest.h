// The fixture of the tests over scripted sessions: receive and queue folders under the test's installation
// root, a snapshot with the server name "mx.test", one protected domain (example.com), AUTH PLAIN for one
// user and no DNS lookups unless a test's change asks for them; sessions opened from any peer address and
// local port, and helpers that read the replies off the wire.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "family/kyr/amQueueEntryManager.h"
#include "family/sysconfig/AuthenticatedUser.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/smtp/amAuthFailureTable.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"
#include "receiveservice/tests/FolderTestSupport.h"
#include "receiveservice/tests/ScriptedConnection.h"
#include "receiveservice/tests/TransactionTestSupport.h"

namespace sessiontest {

class ScriptedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    m_Receive = txtest::Root() + "/receive/";
    m_Queue = txtest::Root() + "/queue/incoming/";
    txtest::MakeFolder(m_Receive);
    txtest::MakeFolder(m_Queue);
    txtest::EmptyFolder(m_Queue);
    txtest::EmptyFolder(m_Receive + "tmp");
    amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(m_Queue).c_str(), nullptr, nullptr);
    ConnectionGuard::blat();
    amAuthFailureTable::Instance().Clear();
    Publish([](amSMTP_ServerConfig&) {});
  }
  void TearDown() override {
    ConnectionGuard::blat();
    amAuthFailureTable::Instance().Clear();
  }

  // A new current snapshot: the defaults above, then `change`.
  template <class Change>
  void Publish(Change change) {
    auto snapshot = std::make_shared<amSMTP_ServerConfig>();
    snapshot->serverName = "mx.test";
    snapshot->registryText = "Tessaly Email Filter";
    ReceiveServiceConfig& config = snapshot->config;
    config.setRecievedPath(amwin::FromUtf8(m_Receive));
    config.setProtectedDomains({ProtectedDomain(L"example.com", L"admin@example.com")});
    config.setIsClientNameLookupEnabled(false);
    config.setIsDNSBlackListingEnabled(false);
    config.setIsAmbrelReputationEnabled(false);
    config.setIsPipeliningEnabled(true);
    config.setIsAuthEnabled(true);
    config.setIsAuthPlainEnabled(true);
    config.setAuthenticatedUsers({AuthenticatedUser(L"alice", L"Secret")});
    change(*snapshot);
    amSMTP_ServerConfigFactory::Instance().SetCurrent(snapshot);
  }

  // A session from `peer` to `port`, started (greeted or refused).
  static std::unique_ptr<ScriptedConnection> Connect(const char* peer, uint16_t port = 25) {
    auto conn = std::make_unique<ScriptedConnection>(peer, port);
    conn->Start();
    return conn;
  }

  // A greeted session from an unknown peer.
  std::unique_ptr<ScriptedConnection> Open() {
    std::unique_ptr<ScriptedConnection> conn = Connect("127.0.0.2");
    EXPECT_EQ(conn->Wire().substr(0, 12), "220 mx.test ");
    return conn;
  }

  // The reply codes of the last lines of each reply in `wire`, each followed by a blank.
  static std::string Codes(const std::string& wire) {
    std::string codes;
    for (size_t at = 0; at + 4 <= wire.size(); at = wire.find("\r\n", at) + 2) {
      if (wire[at + 3] == ' ') codes += wire.substr(at, 4);
      if (wire.find("\r\n", at) == std::string::npos) break;
    }
    return codes;
  }

  // What the session wrote in answer to `bytes`.
  static std::string Exchange(ScriptedConnection& conn, const std::string& bytes) {
    const size_t before = conn.Wire().size();
    conn.Feed(bytes);
    return conn.Wire().substr(before);
  }

  std::string m_Receive;
  std::string m_Queue;
};

}  // namespace sessiontest
