// Connections over the accept handler: sessions, refusals, addresses, timers, inactivity, the garbage
// collector, and load (idle connections, connect/close cycles).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <vector>

#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

using namespace std::chrono_literals;
using fwtest::Client;
using fwtest::EchoConnection;
using fwtest::EchoHandler;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EchoConnection::s_nTimeoutSeconds = 300;
    EchoConnection::s_bRefuse = false;
    ASSERT_TRUE(m_Proactor.IsActive());
    ASSERT_TRUE(m_Listener.IsOpen());
    m_nBaseHandlers = amSocketAcceptHandlerBase::GetHandlerCount();
  }
  void TearDown() override {
    EXPECT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers)) << "handlers left behind";
  }

  fwtest::RunningProactor m_Proactor{4};
  fwtest::Listener<> m_Listener;
  long m_nBaseHandlers = 0;
};

TEST_F(ConnectionTest, SessionEchoesKnowsItsPeerAndClosesOnQuit) {
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  EXPECT_EQ(client.Ask("ECHO hello there"), "hello there");
  EXPECT_EQ(client.Ask("PEER"), "127.0.0.1 " + std::to_string(m_Listener.Port()));
  EXPECT_EQ(client.Ask("NODELAY"), "1") << "replies wait for acknowledgements";
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
  EXPECT_TRUE(client.SeesEndOfStream());
}

// The last write carries the end of the stream with it; one the socket cannot take at once arrives whole
// all the same, its rest sent by the loop, and the end follows it.
TEST_F(ConnectionTest, LastWriteArrivesWholeThenTheEnd) {
  for (const size_t filler : {size_t{0}, size_t{8} << 20}) {
    Client client;
    ASSERT_TRUE(client.Connect(m_Listener.Port()));
    ASSERT_TRUE(client.Send("QUIT " + std::to_string(filler) + "\n"));
    EXPECT_TRUE(client.ReadBytes(filler) == std::string(filler, '.')) << filler;
    EXPECT_EQ(client.ReadLine(), "BYE") << filler;
    EXPECT_TRUE(client.SeesEndOfStream()) << filler;
  }
}

// A session that ends itself (its closing reply written, or the peer's end read) is deleted on its own
// thread as soon as that completion is over, not handed to the collector's thread.
TEST_F(ConnectionTest, SessionThatEndsItselfIsDeletedOnItsOwnThread) {
  for (const bool quit : {true, false}) {
    const int elsewhereBefore = EchoConnection::s_nDeletedElsewhere;
    Client client;
    ASSERT_TRUE(client.Connect(m_Listener.Port()));
    ASSERT_EQ(client.Ask("ECHO x"), "x");
    if (quit) {
      EXPECT_EQ(client.Ask("QUIT"), "BYE");
    } else {
      client.Close();
    }
    ASSERT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers)) << (quit ? "quit" : "peer close");
    EXPECT_EQ(EchoConnection::s_nDeletedElsewhere - elsewhereBefore, 0) << (quit ? "quit" : "peer close");
  }
}

TEST_F(ConnectionTest, PeerClosingEndsTheSessionOnce) {
  const int disconnectsBefore = EchoConnection::s_nDisconnects;
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  ASSERT_EQ(client.Ask("ECHO x"), "x");
  client.Close();
  ASSERT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
  EXPECT_EQ(EchoConnection::s_nDisconnects - disconnectsBefore, 1);
}

TEST_F(ConnectionTest, RefusedConnectionIsCountedDeniedAndClosed) {
  double current = 0;
  double total = 0;
  double deniedBefore = 0;
  double accepted = 0;
  amAsyncSocketConnection::GetStatistics(current, total, deniedBefore, accepted);
  EchoConnection::s_bRefuse = true;
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  EXPECT_TRUE(client.SeesEndOfStream());
  ASSERT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
  double denied = 0;
  amAsyncSocketConnection::GetStatistics(current, total, denied, accepted);
  EXPECT_EQ(denied - deniedBefore, 1.0);
}

// A listener whose handlers cannot be made, as when memory runs out.
class NoHandlerAcceptor : public amAsynchAcceptor<EchoHandler> {
 public:
  ~NoHandlerAcceptor() override { close(); }
  EchoHandler* make_handler() override {
    errno = ENOMEM;
    return nullptr;
  }
};

TEST_F(ConnectionTest, WithoutAHandlerTheAcceptedSocketIsClosedAndTheListenerGoesOn) {
  fwtest::Listener<NoHandlerAcceptor> listener;
  ASSERT_TRUE(listener.IsOpen());
  for (int attempt = 0; attempt < 2; ++attempt) {
    Client client;
    ASSERT_TRUE(client.Connect(listener.Port()));
    EXPECT_TRUE(client.SeesEndOfStream()) << attempt;
  }
}

TEST_F(ConnectionTest, Ipv6ListenerReportsItsPeer) {
  fwtest::Listener<> v6("::1");
  ASSERT_TRUE(v6.IsOpen());
  Client client;
  ASSERT_TRUE(client.Connect(v6.Port(), "::1"));
  EXPECT_EQ(client.Ask("PEER"), "::1 " + std::to_string(v6.Port()));
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
}

// A fired timer is no longer pending: cancelling it afterwards must not count its operation down again.
TEST_F(ConnectionTest, CancellingAFiredDelayTimerUncountsNothing) {
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  ASSERT_TRUE(client.Send("DELAY 0\n"));
  ASSERT_EQ(client.ReadLine(), "FIRED");
  // Outstanding now: the inactivity timer only (no read runs while the command is answered).
  EXPECT_EQ(client.Ask("CANCELDELAY"), "PENDING 1");
  EXPECT_EQ(client.Ask("CANCELDELAY"), "PENDING 1");
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
}

TEST_F(ConnectionTest, TransmitFileSendsTheWholeFile) {
  const char* root = std::getenv("AM_ROOT");
  const std::string path = std::string(root != nullptr ? root : "/tmp") + "/transmit." + std::to_string(getpid());
  std::string content;
  for (int i = 0; content.size() < 300000; ++i) content += "payload line " + std::to_string(i) + "\n";
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    std::fclose(file);
  }
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  ASSERT_TRUE(client.Send("SEND " + path + "\n"));
  EXPECT_TRUE(client.ReadBytes(content.size()) == content) << "the transmitted bytes differ";
  EXPECT_EQ(client.ReadLine(), "SENT " + std::to_string(content.size()));
  EXPECT_EQ(client.Ask("SEND /nonexistent/file"), "SENDFAILED");
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
  std::remove(path.c_str());
}

TEST_F(ConnectionTest, DelayTimerRunsWholeSeconds) {
  Client client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.Send("DELAY 1999\n"));
  ASSERT_EQ(client.ReadLine(), "FIRED");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 990ms);
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
}

TEST_F(ConnectionTest, InactivityClosesTheSocketAndTheCollectorDeletesTheHandler) {
  EchoConnection::s_nTimeoutSeconds = 1;
  const int timeoutsBefore = EchoConnection::s_nInactivityTimeouts;
  Client idle;
  ASSERT_TRUE(idle.Connect(m_Listener.Port()));
  Client busy;
  ASSERT_TRUE(busy.Connect(m_Listener.Port()));
  ASSERT_TRUE(fwtest::WaitUntil([&] { return amSocketAcceptHandlerBase::GetHandlerCount() == m_nBaseHandlers + 2; }));
  EXPECT_TRUE(idle.SeesEndOfStream()) << "the idle client was not disconnected";
  EXPECT_GE(EchoConnection::s_nInactivityTimeouts - timeoutsBefore, 1);
  busy.Close();
  EXPECT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
}

// A handler released while a read is outstanding: the collector aborts the socket, the aborted read is
// dropped without reaching the session, and the handler is deleted once it has come back.
TEST_F(ConnectionTest, ReleasedHandlerWithPendingReadIsAbortedThenDeleted) {
  Client peer;
  ASSERT_TRUE(peer.Connect(m_Listener.Port()));
  // A second connection, accepted here and handed to a handler of the test's own.
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Client client;
  ASSERT_TRUE(client.Connect(ntohs(address.sin_port)));
  const int accepted = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  close(listening);
  ASSERT_GE(accepted, 0);

  const int disconnectsBefore = EchoConnection::s_nDisconnects;
  auto* handler = new EchoHandler();
  amMessageBlock none;
  handler->open(accepted, none);
  ASSERT_TRUE(fwtest::WaitUntil([&] { return handler->GetPendingOperations() == 2; }))
      << "the read and the inactivity timer are outstanding";
  handler->Release();
  EXPECT_TRUE(client.SeesEndOfStream());
  EXPECT_TRUE(fwtest::WaitUntil([&] { return amSocketAcceptHandlerBase::GetHandlerCount() == m_nBaseHandlers + 1; }))
      << "the released handler was not deleted";
  EXPECT_EQ(EchoConnection::s_nDisconnects, disconnectsBefore) << "a completion reached a closing handler";
  EXPECT_EQ(peer.Ask("QUIT"), "BYE");
}

TEST_F(ConnectionTest, IdleConnectionsStayServedBesideAnActiveOne) {
  constexpr int kIdle = 1000;
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < 4 * kIdle) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4 * kIdle + 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  std::vector<Client> idle(kIdle);
  for (Client& client : idle) ASSERT_TRUE(client.Connect(m_Listener.Port()));
  ASSERT_TRUE(fwtest::WaitUntil([&] { return EchoConnection::s_nLive >= kIdle; }, 60s)) << "not all were accepted";

  // How long the round trips take beside the idle ones is bench/smtp_receive's to show; a time bound here
  // would decide on the machine's load.
  Client active;
  ASSERT_TRUE(active.Connect(m_Listener.Port()));
  for (int i = 0; i < 200; ++i) {
    const std::string text = "round trip " + std::to_string(i);
    ASSERT_EQ(active.Ask("ECHO " + text), text);
  }
  // Every idle connection still answers.
  EXPECT_EQ(idle.front().Ask("ECHO first"), "first");
  EXPECT_EQ(idle.back().Ask("ECHO last"), "last");
  idle.clear();
  active.Close();
  EXPECT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
}

TEST_F(ConnectionTest, ConnectCloseCyclesReturnEverythingToBaseline) {
  constexpr int kCycles = 2000;
  const size_t fdsBefore = fwtest::CountOpenFds();
  const size_t freeIdsBefore = amAsyncSocketConnection::GetFreeIdCount();
  double currentBefore = 0;
  double totalBefore = 0;
  double denied = 0;
  double accepted = 0;
  amAsyncSocketConnection::GetStatistics(currentBefore, totalBefore, denied, accepted);
  for (int i = 0; i < kCycles; ++i) {
    Client client;
    ASSERT_TRUE(client.Connect(m_Listener.Port())) << "cycle " << i;
    if (i % 2 == 0) {
      ASSERT_EQ(client.Ask("ECHO " + std::to_string(i)), std::to_string(i)) << "cycle " << i;
    }
  }
  // A client that closed at once may still wait in the listener: every one is taken before the count.
  ASSERT_TRUE(fwtest::WaitUntil([&] {
    double current = 0;
    double total = 0;
    amAsyncSocketConnection::GetStatistics(current, total, denied, accepted);
    return total - totalBefore == kCycles;
  })) << "not every connection was accepted";
  ASSERT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
  EXPECT_EQ(amAsyncSocketConnection::GetCurrentConnections(), currentBefore);
  EXPECT_EQ(EchoConnection::s_nLive.load(), 0);
  // The pool was filled by the first connection ever; every id came back to it.
  EXPECT_EQ(amAsyncSocketConnection::GetFreeIdCount(), freeIdsBefore == 0 ? 5000u : freeIdsBefore);
  EXPECT_TRUE(fwtest::WaitUntil([&] { return fwtest::CountOpenFds() == fdsBefore; }))
      << fwtest::CountOpenFds() << " descriptors open, " << fdsBefore << " before";
}

// Each session runs on one loop of the proactor, the connections spread over the loops by how many each
// serves (a burst too), and every completion of a session (reads, writes, posted file operations, timers)
// runs on its loop's one thread. A closed session no longer counts on its loop.
TEST_F(ConnectionTest, ConnectionsSpreadOverTheLoopsAndEachStaysOnItsThread) {
  constexpr int kLoops = 4;
  constexpr int kClients = 10 * kLoops;
  const int strayBefore = EchoConnection::s_nStrayCompletions;
  const char* root = std::getenv("AM_ROOT");
  const std::string folder = root != nullptr ? root : "/tmp";
  // All connect before any is answered: most arrive in a few accept wake-ups.
  std::vector<Client> clients(kClients);
  for (Client& client : clients) ASSERT_TRUE(client.Connect(m_Listener.Port()));
  std::vector<int> perLoop(kLoops, 0);
  for (Client& client : clients) {
    const std::string loop = client.Ask("WHERE");
    ASSERT_TRUE(loop.size() == 1 && loop[0] >= '0' && loop[0] < '0' + kLoops) << loop;
    ++perLoop[loop[0] - '0'];
  }
  EXPECT_EQ(perLoop, std::vector<int>(kLoops, kClients / kLoops));
  for (int i = 0; i < kClients; ++i) {
    const std::string path = folder + "/loops." + std::to_string(getpid()) + "." + std::to_string(i);
    EXPECT_EQ(clients[i].Ask("FILE " + path + " 3"), "WROTE 30 3") << i;
    std::remove(path.c_str());
    EXPECT_EQ(clients[i].Ask("DELAY 0"), "FIRED") << i;
    EXPECT_EQ(clients[i].Ask("ECHO " + std::to_string(i)), std::to_string(i));
  }
  EXPECT_EQ(EchoConnection::s_nStrayCompletions - strayBefore, 0);
  for (Client& client : clients) EXPECT_EQ(client.Ask("QUIT"), "BYE");
  clients.clear();
  ASSERT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
  for (int loop = 0; loop < kLoops; ++loop) EXPECT_EQ(amProactor::instance()->loop_load(loop), 0) << loop;
}

struct AddressCase {
  const char* name;
  const char* text;
  int family;
  const char* shown;
};

TEST(InetAddr, FormsOfPeerAddresses) {
  const AddressCase cases[] = {
      {"IPv4", "192.0.2.7", AF_INET, "192.0.2.7"},
      {"IPv6 loopback", "::1", AF_INET6, "::1"},
      {"IPv4 mapped into IPv6 is IPv4", "::ffff:198.51.100.9", AF_INET, "198.51.100.9"},
      {"IPv6 documentation address", "2001:db8::5", AF_INET6, "2001:db8::5"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    amInetAddr address;
    ASSERT_EQ(address.set(2525, c.text), 0);
    EXPECT_EQ(address.get_type(), c.family);
    EXPECT_EQ(address.get_host_addr(), c.shown);
    EXPECT_EQ(address.get_port_number(), 2525);
  }
  amInetAddr mapped;
  ASSERT_EQ(mapped.set(25, "::ffff:127.0.0.1"), 0);
  EXPECT_EQ(mapped.get_ip_address(), 0x7F000001u);
  EXPECT_TRUE(mapped.is_loopback());
  amInetAddr unchanged(25, "10.1.2.3");
  EXPECT_EQ(unchanged.set(25, "not an address"), -1);
  EXPECT_EQ(unchanged.get_host_addr(), "10.1.2.3");
}

}  // namespace
