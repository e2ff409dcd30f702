// The DNS blacklist engine as its callers create and use it (registered module, CoCreateInstance),
// against a real rbldnsd on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "family/amdns/DnsServerSettings.h"
#include "family/dnsblengine/IDNSBlackListEngine.h"
#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/LoopbackUdpSocket.h"
#include "tests/harness/RbldnsdServer.h"

namespace {

constexpr DWORD kBoundMs = 1000;

ULONG Ip(const char* text) {
  in_addr value{};
  EXPECT_EQ(inet_pton(AF_INET, text, &value), 1) << text;
  return ntohl(value.s_addr);
}

void SetDnsServer(int port, DWORD timeoutMs) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, amdns::kDnsSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  const std::wstring server = L"127.0.0.1";
  RegSetValueExW(key, L"Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
  const DWORD portValue = static_cast<DWORD>(port);
  RegSetValueExW(key, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portValue), sizeof(DWORD));
  RegSetValueExW(key, L"TimeoutMs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&timeoutMs), sizeof(DWORD));
  RegCloseKey(key);
}

// A bound UDP socket that never answers: every question to it times out.
// A DNS server that never answers: a bound socket nobody reads.
using SilentPort = harness::LoopbackUdpSocket;

// A DNS server that answers nothing until it has seen `expected` different questions, then answers every one
// with 127.0.0.2. An engine that asks its zones one after the other never gets past the first question and times
// out; one that asks them at once gets its listing. So parallelism shows in the verdict, not in a stopwatch.
class GatheringResponder {
 public:
  explicit GatheringResponder(size_t expected) : m_expected(expected) {
    if (m_socket.Port() == 0) return;
    timeval wait{0, 100 * 1000};  // lets the thread notice the end of the test
    ::setsockopt(m_socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    m_thread = std::thread([this] { Serve(); });
  }
  ~GatheringResponder() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  GatheringResponder(const GatheringResponder&) = delete;
  GatheringResponder& operator=(const GatheringResponder&) = delete;
  int Port() const { return m_socket.Port(); }

 private:
  struct Question {
    std::string packet;
    sockaddr_in from;
  };

  void Serve() {
    std::vector<Question> held;
    std::vector<std::string> names;
    while (!m_stop) {
      char buffer[512];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t n = ::recvfrom(m_socket.Fd(), buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 17) continue;  // time-out tick, or not a question
      // Header and question only: any additional record (EDNS) of the query is not echoed.
      size_t end = 12;
      while (end < static_cast<size_t>(n) && buffer[end] != 0) end += 1 + static_cast<unsigned char>(buffer[end]);
      end += 1 + 4;
      if (end > static_cast<size_t>(n)) continue;
      const std::string packet(buffer, end);
      const std::string name = packet.substr(12);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      held.push_back({packet, from});
      if (names.size() < m_expected) continue;
      for (const Question& q : held) Answer(q);
      held.clear();
    }
  }

  // The question echoed with one A record 127.0.0.2 pointing back at its name.
  void Answer(const Question& q) {
    std::string reply = q.packet;
    reply[2] = static_cast<char>(0x84 | (reply[2] & 0x01));  // response, authoritative, RD kept
    reply[3] = 0;                                           // no error
    reply[4] = 0, reply[5] = 1;                             // the one question
    reply[6] = 0, reply[7] = 1;                             // one answer
    reply[8] = reply[9] = reply[10] = reply[11] = 0;        // nothing else
    static const unsigned char kRecord[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 2};
    reply.append(reinterpret_cast<const char*>(kRecord), sizeof(kRecord));
    ::sendto(m_socket.Fd(), reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&q.from), sizeof(q.from));
  }

  size_t m_expected;
  harness::LoopbackUdpSocket m_socket;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Listed addresses answer 127.0.0.2; "odd.test" answers outside 127/8 as a broken zone would.
    s_server = new harness::RbldnsdServer({
        {"bl.test", {":127.0.0.2:Listed", "192.0.2.1", "198.51.100.0/24", "192.0.2.5"}},
        {"rep.test", {":127.0.0.4:Reputation", "203.0.113.9", "192.0.2.5"}},
        {"odd.test", {":192.0.2.99:Not a blacklist answer", "203.0.113.50"}},
    });
    harness::SpawnOptions options;
    options.argv = {AMREGSVR, DNSBL_ENGINE_MODULE};
    std::string output;
    ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(30)), 0) << output;
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    SetDnsServer(s_server->Port(), kBoundMs);
    ASSERT_EQ(CoCreateInstance(CLSID_DNSBlackListEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IDNSBlackListEngine,
                               reinterpret_cast<void**>(&m_engine)),
              S_OK);
  }
  void TearDown() override {
    if (m_engine != nullptr) m_engine->Release();
    CoUninitialize();
  }

  HRESULT Add(const std::wstring& zone) {
    amcom::BstrPtr text(zone);
    return m_engine->AddServer(text.get());
  }
  LONG Check(const char* ip, std::wstring& zone) {
    amcom::BstrPtr listed;
    LONG status = 0;
    EXPECT_EQ(m_engine->CheckAddress(Ip(ip), listed.out(), &status), S_OK) << ip;
    zone = listed.str();
    if (status != DNSBL_LISTED) {
      EXPECT_EQ(listed.get(), nullptr) << "a zone only comes with a listing";
    }
    return status;
  }

  static harness::RbldnsdServer* s_server;
  IDNSBlackListEngine* m_engine = nullptr;
};

harness::RbldnsdServer* EngineTest::s_server = nullptr;

struct CheckCase {
  const char* ip;
  LONG status;
  std::wstring zone;
};

TEST_F(EngineTest, VerdictsOverTwoZones) {
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  ASSERT_EQ(Add(L"rep.test"), S_OK);
  const std::vector<CheckCase> cases = {
      {"192.0.2.1", DNSBL_LISTED, L"bl.test"},
      {"198.51.100.77", DNSBL_LISTED, L"bl.test"},  // a listed block
      {"203.0.113.9", DNSBL_LISTED, L"rep.test"},
      {"192.0.2.5", DNSBL_LISTED, L"bl.test"},  // listed by both: the zone added first
      {"192.0.2.2", DNSBL_NOT_LISTED, L""},
      {"2.0.2.192", DNSBL_NOT_LISTED, L""},  // the reversed address must not hit 192.0.2.2's listing
      {"1.2.0.192", DNSBL_NOT_LISTED, L""},
  };
  for (const CheckCase& c : cases) {
    std::wstring zone;
    EXPECT_EQ(Check(c.ip, zone), c.status) << c.ip;
    EXPECT_EQ(zone, c.zone) << c.ip;
  }
}

TEST_F(EngineTest, ZoneNamesAreCheckedAndKeptAsGiven) {
  EXPECT_EQ(Add(L"BL.Test."), S_OK);
  EXPECT_EQ(Add(L"bl.test"), S_FALSE);  // the same zone
  for (const wchar_t* bad : {L"", L".", L"bl..test", L"bl test", L"bl.test..", L".bl.test", L"bl.t\u00e9st"}) {
    EXPECT_EQ(Add(bad), E_INVALIDARG) << amwin::ToUtf8(bad);
  }
  EXPECT_EQ(Add(std::wstring(64, L'a') + L".test"), E_INVALIDARG);
  EXPECT_EQ(Add(std::wstring(L"bl\0.test", 8)), E_INVALIDARG);
  EXPECT_EQ(m_engine->AddServer(nullptr), E_INVALIDARG);

  std::wstring zone;
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_LISTED);
  // Returned as added, trailing dot included: the caller strips it.
  EXPECT_EQ(zone, L"BL.Test.");
}

TEST_F(EngineTest, ResetForgetsZonesAndRereadsTheServer) {
  std::wstring zone;
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_NOT_LISTED);  // no zones yet
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_LISTED);
  EXPECT_EQ(m_engine->Reset(), S_OK);
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_NOT_LISTED);

  // Settings changed in the registry take effect at the next Reset, not before.
  SilentPort silent;
  SetDnsServer(silent.Port(), 200);
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_LISTED);
  ASSERT_EQ(m_engine->Reset(), S_OK);
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_ERROR_TIMEOUT);
  SetDnsServer(s_server->Port(), kBoundMs);
  ASSERT_EQ(m_engine->Reset(), S_OK);
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_LISTED);
}

TEST_F(EngineTest, FailuresAreErrorsNeverListings) {
  struct Case {
    std::vector<std::wstring> zones;
    const char* ip;
    LONG status;
  };
  const std::vector<Case> cases = {
      {{L"other.test"}, "192.0.2.1", DNSBL_ERROR_SERVER},   // rbldnsd refuses a zone it does not serve
      {{L"odd.test"}, "203.0.113.50", DNSBL_ERROR_SERVER},  // an answer outside 127.0.0.0/8
      {{L"odd.test"}, "203.0.113.51", DNSBL_NOT_LISTED},
      {{L"other.test", L"bl.test"}, "192.0.2.1", DNSBL_LISTED},       // a listing wins over an error
      {{L"bl.test", L"other.test"}, "192.0.2.2", DNSBL_ERROR_SERVER},  // an error wins over "not listed"
  };
  for (const Case& c : cases) {
    ASSERT_EQ(m_engine->Reset(), S_OK);
    for (const std::wstring& zone : c.zones) ASSERT_EQ(Add(zone), S_OK);
    std::wstring zone;
    EXPECT_EQ(Check(c.ip, zone), c.status) << c.ip << " " << amwin::ToUtf8(c.zones.front());
  }
  BSTR zone = nullptr;
  LONG status = 0;
  EXPECT_EQ(m_engine->CheckAddress(Ip("192.0.2.1"), nullptr, &status), E_POINTER);
  EXPECT_EQ(m_engine->CheckAddress(Ip("192.0.2.1"), &zone, nullptr), E_POINTER);
}

TEST_F(EngineTest, ServerDownIsAnError) {
  // A stopped server (nothing on the port) and one that never answers.
  harness::RbldnsdServer stopped(std::vector<harness::RbldnsZone>{{"bl.test", {"192.0.2.1"}}});
  const int stoppedPort = stopped.Port();
  stopped.Stop();
  SilentPort silent;
  struct Case {
    int port;
    LONG status;
  };
  for (const Case& c : {Case{stoppedPort, DNSBL_ERROR_SERVER}, Case{silent.Port(), DNSBL_ERROR_TIMEOUT}}) {
    SetDnsServer(c.port, kBoundMs);
    ASSERT_EQ(m_engine->Reset(), S_OK);
    for (const wchar_t* zone : {L"bl.test", L"rep.test", L"b.test", L"c.test"}) ASSERT_EQ(Add(zone), S_OK);
    std::wstring zone;
    EXPECT_EQ(Check("192.0.2.1", zone), c.status) << c.port;
  }
}

TEST_F(EngineTest, TheZonesOfOneCheckAreAskedAtOnce) {
  GatheringResponder responder(4);
  ASSERT_NE(responder.Port(), 0);
  SetDnsServer(responder.Port(), kBoundMs);
  ASSERT_EQ(m_engine->Reset(), S_OK);
  for (const wchar_t* zone : {L"a.test", L"b.test", L"c.test", L"d.test"}) ASSERT_EQ(Add(zone), S_OK);
  std::wstring zone;
  EXPECT_EQ(Check("192.0.2.1", zone), DNSBL_LISTED);
  EXPECT_EQ(zone, L"a.test");  // the first zone added wins among listings
}

TEST_F(EngineTest, ManyThreadsCheckOneEngine) {
  ASSERT_EQ(Add(L"bl.test"), S_OK);
  ASSERT_EQ(Add(L"rep.test"), S_OK);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        const bool listed = (t + i) % 2 == 0;
        BSTR zone = nullptr;
        LONG status = 0;
        if (m_engine->CheckAddress(Ip(listed ? "203.0.113.9" : "203.0.113.10"), &zone, &status) != S_OK ||
            status != (listed ? DNSBL_LISTED : DNSBL_NOT_LISTED) ||
            (listed && std::wstring(zone, SysStringLen(zone)) != L"rep.test")) {
          ++wrong;
        }
        SysFreeString(zone);
      }
    });
  }
  // Adding a zone that lists neither address meanwhile changes no verdict.
  EXPECT_EQ(Add(L"odd.test"), S_OK);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(EngineRegistration, UnregisteredEngineIsNotCreated) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  harness::SpawnOptions options;
  options.argv = {AMREGSVR, "-u", DNSBL_ENGINE_MODULE};
  std::string output;
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(30)), 0) << output;
  IDNSBlackListEngine* engine = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DNSBlackListEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IDNSBlackListEngine,
                             reinterpret_cast<void**>(&engine)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(engine, nullptr);
  options.argv = {AMREGSVR, DNSBL_ENGINE_MODULE};
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(30)), 0) << output;
  CoUninitialize();
}

}  // namespace
