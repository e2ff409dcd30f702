// SPF over a real DNS server (dnsmasq on loopback): the verdicts of real records, time-outs and slow answers,
// a record too big for UDP, the manager's verdicts per configured action, and a differential test against
// pyspf on random policies.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "family/amsenderauth/amEmailAuthContext.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/amdns/DnsQueryBatch.h"
#include "family/amsenderauth/SPFEvaluator.h"
#include "family/amsenderauth/SPFResolverSource.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/LoopbackUdpSocket.h"
#include "tests/harness/TempFolder.h"

namespace {

using harness::DnsmasqRecords;
using harness::DnsmasqServer;

// Each TXT line is "name,text". broken.test holds an address that cannot be parsed, nospf.test has
// text without "v=spf1", and a.test gets both an A record and a TXT record.
DnsmasqRecords SpfRecords() {
  DnsmasqRecords records;
  records.txtRecords = {
      "pass.test,v=spf1 ip4:192.0.2.2 -all",
      "fail.test,v=spf1 ip4:198.51.100.1 -all",
      "softfail.test,v=spf1 ~all",
      "neutral.test,v=spf1 ?all",
      "broken.test,v=spf1 ip4:not-an-address -all",
      "include.test,v=spf1 include:pass.test -all",
      "nospf.test,just some text",
  };
  records.hostRecords = {"a.test,192.0.2.2"};
  records.txtRecords.push_back("a.test,v=spf1 a -all");
  return records;
}

// One dnsmasq server serves the whole suite. It is started once before the first test and deleted
// after the last, and its pointer is static so the static helpers can reach its port.
class SpfOverDns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DnsmasqServer(SpfRecords()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Tests copy these settings and override the port or time-out to reach a different server.
  static amdns::DnsServerSettings Settings() {
    amdns::DnsServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = static_cast<uint16_t>(server->Port());
    settings.timeoutMs = 1000;
    return settings;
  }
  // The manager asking this server, and objects with SPF switched on at both stages.
  static EmailAuthenticationObjects BothStagesOn(SPFSettings& settings) {
    amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(Settings(), "mx.receiver.test"));
    settings.enabled = true;
    settings.checkTrueSource = true;
    EmailAuthenticationObjects objects;
    objects.setSPFSettings(settings);
    return objects;
  }
  static DnsmasqServer* server;
};

DnsmasqServer* SpfOverDns::server = nullptr;

TEST_F(SpfOverDns, EachResultFromRealRecords) {
  SPFChecker checker(Settings(), "mx.receiver.test");
  ASSERT_TRUE(checker.IsReady());
  struct Case {
    const char* ip;
    const char* sender;
    SPFSettings::Result result;
  };
  const Case cases[] = {
      {"127.0.0.9", "someone@fail.test", SPFSettings::RESULT_FAIL},  // loopback is judged like any address here
      {"::1", "someone@fail.test", SPFSettings::RESULT_FAIL},
      {"192.0.2.2", "someone@pass.test", SPFSettings::RESULT_PASS},
      {"192.0.2.9", "someone@pass.test", SPFSettings::RESULT_FAIL},
      {"192.0.2.2", "someone@fail.test", SPFSettings::RESULT_FAIL},
      {"192.0.2.2", "someone@softfail.test", SPFSettings::RESULT_SOFTFAIL},
      {"192.0.2.2", "someone@neutral.test", SPFSettings::RESULT_NEUTRAL},
      {"192.0.2.2", "someone@nospf.test", SPFSettings::RESULT_NONE},
      {"192.0.2.2", "someone@unknown.test", SPFSettings::RESULT_NONE},
      {"192.0.2.2", "someone@broken.test", SPFSettings::RESULT_PERMERROR},
      {"192.0.2.2", "someone@include.test", SPFSettings::RESULT_PASS},
      {"192.0.2.2", "someone@a.test", SPFSettings::RESULT_PASS},
      {"192.0.2.3", "someone@a.test", SPFSettings::RESULT_FAIL},
  };
  for (const Case& c : cases) {
    // Check takes the client address, the HELO name and the sender, in that order.
    const SPFCheckOutcome outcome = checker.Check(c.ip, "helo.test", c.sender);
    EXPECT_EQ(outcome.result, c.result) << c.sender << " from " << c.ip << ": " << outcome.comment;
    // rfind with position 0 is a prefix test: the header line must begin with "Received-SPF: "
    // followed by the result's name.
    EXPECT_EQ(outcome.receivedSPF.rfind(std::string("Received-SPF: ") + SPFSettings::ResultName(c.result), 0), 0u)
        << outcome.receivedSPF;
  }
}

TEST_F(SpfOverDns, ARecordOf450StringsIsJoined) {
  // 450 character-strings in one TXT record: too big for UDP, so the answer comes over TCP.
  DnsmasqRecords records;
  std::string record = "big.test,v=spf1";
  for (int i = 0; i < 448; ++i) record += ", ip4:198.51.100." + std::to_string(i % 250);
  records.txtRecords = {record + ", ip4:192.0.2.2, -all"};
  // A separate server carries only this record, and the checker is pointed at its port.
  DnsmasqServer big(records);
  amdns::DnsServerSettings settings = Settings();
  settings.port = static_cast<uint16_t>(big.Port());
  SPFChecker checker(settings, "mx.receiver.test");
  EXPECT_EQ(checker.Check("192.0.2.2", "helo.test", "a@big.test").result, SPFSettings::RESULT_PASS);
  EXPECT_EQ(checker.Check("192.0.2.3", "helo.test", "a@big.test").result, SPFSettings::RESULT_FAIL);
}

TEST_F(SpfOverDns, ATxtLookupThatTimesOutIsATemporaryError) {
  // The socket is bound but never replies, so every query to it can only time out.
  harness::LoopbackUdpSocket silent;  // a DNS server that never answers
  ASSERT_NE(silent.Port(), 0);
  amdns::DnsServerSettings settings = Settings();
  settings.port = static_cast<uint16_t>(silent.Port());
  settings.timeoutMs = 500;
  SPFChecker checker(settings, "mx.receiver.test");
  const auto start = std::chrono::steady_clock::now();
  const SPFCheckOutcome outcome = checker.Check("192.0.2.2", "helo.test", "a@pass.test");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.result, SPFSettings::RESULT_TEMPERROR) << outcome.comment;
  // The header names the result and, in parentheses, the receiving host given to the checker.
  EXPECT_EQ(outcome.receivedSPF.rfind("Received-SPF: temperror (mx.receiver.test: ", 0), 0u) << outcome.receivedSPF;
  // Bounded by the DNS time-out (the margin only keeps a loaded machine from failing it).
  EXPECT_LT(took, std::chrono::milliseconds(500 * 4));
}

// Relays DNS questions to a server after holding each one for a delay: a slow DNS server.
class SlowRelay {
 public:
  // m_Thread is declared last, so the thread starts only after the socket, port, delay and stop
  // flag exist.
  SlowRelay(int serverPort, std::chrono::milliseconds delay)
      : m_ServerPort(serverPort), m_Delay(delay), m_Thread([this] { Run(); }) {}
  // The thread sees m_Stop at its next 50 ms poll. If it is in the middle of a question, it can
  // first spend the delay plus up to 2000 ms waiting for the reply.
  ~SlowRelay() {
    m_Stop = true;
    m_Thread.join();
  }
  int Port() const { return m_Socket.Port(); }

 private:
  // Questions are relayed one at a time. A question that arrives while another is held waits
  // behind it, so parallel lookups queue up and each one takes at least the delay.
  void Run() {
    harness::LoopbackUdpSocket upstream;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(m_ServerPort));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char buffer[4096];
    while (!m_Stop) {
      // The short poll keeps the loop checking m_Stop even when no question comes.
      pollfd ready{m_Socket.Fd(), POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      sockaddr_in client{};
      socklen_t clientLength = sizeof client;
      const ssize_t length = recvfrom(m_Socket.Fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client),
                                      &clientLength);
      if (length <= 0) continue;
      std::this_thread::sleep_for(m_Delay);
      // The question goes out from a separate upstream socket, so the answer comes back to this
      // thread and not to the client.
      sendto(upstream.Fd(), buffer, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
      pollfd answered{upstream.Fd(), POLLIN, 0};
      // If the server sends no answer within 2 s, the question is dropped and the client is left
      // to its own time-out.
      if (poll(&answered, 1, 2000) <= 0) continue;
      const ssize_t reply = recv(upstream.Fd(), buffer, sizeof buffer, 0);
      if (reply > 0) {
        // The reply goes back to the address the question came from, so the client sees the relay
        // as its DNS server.
        sendto(m_Socket.Fd(), buffer, static_cast<size_t>(reply), 0, reinterpret_cast<sockaddr*>(&client), clientLength);
      }
    }
  }

  harness::LoopbackUdpSocket m_Socket;
  const int m_ServerPort;
  const std::chrono::milliseconds m_Delay;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

TEST_F(SpfOverDns, TenSlowIncludesFinishOrRunOutOfTime) {
  DnsmasqRecords records;
  for (int i = 0; i < 10; ++i) {
    records.txtRecords.push_back("l" + std::to_string(i) + ".test,v=spf1 include:l" + std::to_string(i + 1) + ".test -all");
  }
  records.txtRecords.push_back("l10.test,v=spf1 ip4:192.0.2.2 -all");
  DnsmasqServer chain(records);
  SlowRelay slow(chain.Port(), std::chrono::milliseconds(100));
  amdns::DnsServerSettings settings = Settings();
  settings.port = static_cast<uint16_t>(slow.Port());
  // Each single query gets 1500 ms, which is more than one relayed lookup needs, so only the
  // whole-check limit set below can stop the chain.
  settings.timeoutMs = 1500;
  // 11 lookups of 100 ms each: within the limit the chain passes; given less time it is a temperror, and the
  // check ends about when its time is up.
  SPFChecker patient(settings, "mx.receiver.test");
  const SPFCheckOutcome passed = patient.Check("192.0.2.2", "helo.test", "a@l0.test");
  EXPECT_EQ(passed.result, SPFSettings::RESULT_PASS) << passed.comment;
  SPFChecker hurried(settings, "mx.receiver.test");
  // With 450 ms, only about four of the 100 ms lookups fit, so the check cannot reach l10.
  hurried.SetTimeLimit(std::chrono::milliseconds(450));
  const auto start = std::chrono::steady_clock::now();
  const SPFCheckOutcome late = hurried.Check("192.0.2.2", "helo.test", "a@l0.test");
  EXPECT_EQ(late.result, SPFSettings::RESULT_TEMPERROR) << late.comment;
  // 450 ms × 4 = 1800 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450 * 4));
}

TEST_F(SpfOverDns, AServerThatDoesNotAnswerIsATemporaryError) {
  DnsmasqRecords records;
  records.txtRecords = {"gone.test,v=spf1 +all"};
  auto gone = std::make_unique<DnsmasqServer>(records);
  amdns::DnsServerSettings settings = Settings();
  settings.port = static_cast<uint16_t>(gone->Port());
  SPFChecker checker(settings, "mx.receiver.test");
  // The first check passes while the server still answers.
  EXPECT_EQ(checker.Check("192.0.2.2", "helo.test", "a@gone.test").result, SPFSettings::RESULT_PASS);
  gone->Stop();
  // The second check uses a new checker built with the same settings. Its lookups now reach no
  // server and end at the 1000 ms time-out from Settings().
  SPFChecker fresh(settings, "mx.receiver.test");
  EXPECT_EQ(fresh.Check("192.0.2.2", "helo.test", "a@gone.test").result, SPFSettings::RESULT_TEMPERROR);
}

// A context for the manager with a fixed peer, true source, sender and relay flag. The HELO name
// is always helo.test.
class Context : public amEmailAuthContext {
 public:
  Context(std::wstring peer, std::wstring trueSource, std::wstring from, bool relay)
      : m_peer(std::move(peer)), m_trueSource(std::move(trueSource)), m_from(std::move(from)), m_relay(relay) {}
  std::wstring GetPeerIP() const override { return m_peer; }
  std::wstring GetTrueSourceIP() const override { return m_trueSource; }
  // The checks read the sender as text only; the receive policy's address class stays above this library.
  const EmailAddress& GetFromAddress() const override { throw std::logic_error("the checks read no EmailAddress"); }
  std::wstring GetHelloName() const override { return L"helo.test"; }
  bool IsTrueSourceRelay() const override { return m_relay; }
  std::wstring GetStrippedFromAddress() const override { return m_from; }

 private:
  std::wstring m_peer;
  std::wstring m_trueSource;
  std::wstring m_from;
  bool m_relay;
};

// `result` is what the manager returns (0 when refused, 1 when accepted in these tests). `code` is
// the reply code it sets, `logged` says whether log text was made, and `headers` counts the header
// lines it added.
struct Verdict {
  int result;
  int code;
  bool logged;
  size_t headers;
};

// Runs one stage of the manager for the context. A refusal must come with reply text. When
// `replyText` is given, the reply is copied out so callers can inspect its length and wording.
Verdict Authenticate(const EmailAuthenticationObjects& objects, const Context& context, int stage,
                     std::string* replyText = nullptr) {
  // Value-initialised, so every field starts at 0 or false.
  Verdict verdict{};
  CBufferEx<char> reply;
  CString logText;
  CString deniedText;
  std::vector<CBufferEx<char>> headers;
  verdict.result = amEmailAuthManager::GetInstance()->Authenticate(stage, &context, objects, verdict.code, reply,
                                                                   logText, deniedText, headers);
  verdict.logged = !logText.IsEmpty();
  verdict.headers = headers.size();
  if (verdict.result == 0) {
    EXPECT_FALSE(reply.IsEmpty());
  }
  if (replyText != nullptr) *replyText = reply.GetString();
  return verdict;
}

TEST_F(SpfOverDns, ManagerActsAsTheSettingsSay) {
  amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(Settings(), "mx.receiver.test"));
  const Context failing(L"192.0.2.2", L"", L"someone@fail.test", false);
  const Context passing(L"192.0.2.2", L"", L"someone@pass.test", false);
  SPFSettings settings;
  EmailAuthenticationObjects objects;
  objects.setSPFSettings(settings);
  // With default settings, SPF is off, so even a failing sender is accepted.
  EXPECT_EQ(Authenticate(objects, failing, amEmailAuthManager::STAGE_MAIL_FROM).result, 1);  // SPF switched off

  settings.enabled = true;
  struct Case {
    SPFSettings::Action failAction;
    Verdict expected;
  };
  // Only the fail action changes between cases. Reject gives 550 and tempfail gives 451, and both
  // refuse with a log record and no header. Accept passes with the header but no log record.
  const Case cases[] = {
      {SPFSettings::ACTION_REJECT, {0, 550, true, 0}},
      {SPFSettings::ACTION_TEMPFAIL, {0, 451, true, 0}},
      {SPFSettings::ACTION_LOG, {1, 0, true, 1}},  // log only: passes with its record and header line
      {SPFSettings::ACTION_ACCEPT, {1, 0, false, 1}},
  };
  for (const Case& c : cases) {
    settings.actions[SPFSettings::RESULT_FAIL] = c.failAction;
    objects.setSPFSettings(settings);
    const Verdict verdict = Authenticate(objects, failing, amEmailAuthManager::STAGE_MAIL_FROM);
    EXPECT_EQ(verdict.result, c.expected.result) << c.failAction;
    EXPECT_EQ(verdict.code, c.expected.code) << c.failAction;
    EXPECT_EQ(verdict.logged, c.expected.logged) << c.failAction;
    EXPECT_EQ(verdict.headers, c.expected.headers) << c.failAction;
  }
  // A passing sender gets one header line under the default settings. Clearing addHeader removes
  // it.
  EXPECT_EQ(Authenticate(objects, passing, amEmailAuthManager::STAGE_MAIL_FROM).headers, 1u);
  settings.addHeader = false;
  objects.setSPFSettings(settings);
  EXPECT_EQ(Authenticate(objects, passing, amEmailAuthManager::STAGE_MAIL_FROM).headers, 0u);
}

TEST_F(SpfOverDns, ARelayIsJudgedOnItsTrueSourceOnly) {
  SPFSettings settings;
  EmailAuthenticationObjects objects = BothStagesOn(settings);
  EXPECT_TRUE(amEmailAuthManager::GetInstance()->GetIsSPFOnForTrueSourceIP(objects));
  // The relay itself (192.0.2.9) is not permitted, the true source (192.0.2.2) is.
  const Context relay(L"192.0.2.9", L"192.0.2.2", L"someone@pass.test", true);
  EXPECT_EQ(Authenticate(objects, relay, amEmailAuthManager::STAGE_MAIL_FROM).result, 1);
  EXPECT_EQ(Authenticate(objects, relay, amEmailAuthManager::STAGE_TRUE_SOURCE).result, 1);
  const Context spoofed(L"192.0.2.2", L"192.0.2.9", L"someone@pass.test", true);
  EXPECT_EQ(Authenticate(objects, spoofed, amEmailAuthManager::STAGE_TRUE_SOURCE).code, 550);
  const Context noSource(L"192.0.2.9", L"", L"someone@pass.test", true);
  // With an empty true source, the TRUE_SOURCE stage has nothing to check and accepts.
  EXPECT_EQ(Authenticate(objects, noSource, amEmailAuthManager::STAGE_TRUE_SOURCE).result, 1);
  settings.checkTrueSource = false;
  objects.setSPFSettings(settings);
  EXPECT_FALSE(amEmailAuthManager::GetInstance()->GetIsSPFOnForTrueSourceIP(objects));
}

// This host itself (127/8, ::1, IPv4-mapped 127/8) is not checked at either stage: no verdict, and no header line
// that would claim one. The addresses beside that range are.
TEST_F(SpfOverDns, LoopbackIsNotChecked) {
  SPFSettings settings;
  EmailAuthenticationObjects objects = BothStagesOn(settings);
  struct Case {
    const wchar_t* ip;
    bool checked;
  };
  const Case cases[] = {
      {L"127.0.0.1", false}, {L"127.0.0.2", false}, {L"127.255.3.9", false}, {L"::1", false},
      {L"::ffff:127.0.0.5", false}, {L"128.0.0.1", true}, {L"126.255.255.255", true}, {L"::2", true},
  };
  for (const Case& c : cases) {
    // Both contexts send from fail.test. A checked address therefore fails and is refused with a
    // log record, and a refusal adds no header either. `relayed` puts the address under test in
    // the true-source place.
    const Context peer(c.ip, L"", L"someone@fail.test", false);
    const Context relayed(L"192.0.2.2", c.ip, L"someone@fail.test", true);
    // Both verdicts are computed before the loop runs, one per stage.
    for (const Verdict& verdict : {Authenticate(objects, peer, amEmailAuthManager::STAGE_MAIL_FROM),
                                   Authenticate(objects, relayed, amEmailAuthManager::STAGE_TRUE_SOURCE)}) {
      EXPECT_EQ(verdict.result, c.checked ? 0 : 1) << c.ip;
      EXPECT_EQ(verdict.headers, 0u) << c.ip;
      EXPECT_EQ(verdict.logged, c.checked) << c.ip;
    }
  }
}

// A refusal's reply is one reply line (512 octets with its code and CR LF), however long the sender and the
// domain's explanation.
TEST(SpfReply, ARefusalFitsOneReplyLine) {
  // Each "%{s} " expands to the whole sender, so the expanded explanation would be far longer than
  // any reply line.
  std::string explanation;
  while (explanation.size() < 65000) explanation += "%{s} ";
  // This checker reads the listed zone records in place of a DNS server. Each record is given as
  // name, type and text.
  amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(
      std::vector<SPFZoneRecord>{{"exp.test", "TXT", "v=spf1 -all exp=why.exp.test"},
                                 {"why.exp.test", "TXT", explanation},
                                 {"short.test", "TXT", "v=spf1 -all exp=why.short.test"},
                                 {"why.short.test", "TXT", "see %{d}"}},
      "mx.receiver.test"));
  SPFSettings settings;
  settings.enabled = true;
  EmailAuthenticationObjects objects;
  objects.setSPFSettings(settings);
  // A 200-character local part makes the sender alone take a large share of the line.
  const std::wstring local(200, L'l');
  std::string reply;
  const Context longSender(L"192.0.2.2", L"", local + L"@exp.test", false);
  EXPECT_EQ(Authenticate(objects, longSender, amEmailAuthManager::STAGE_MAIL_FROM, &reply).code, 550);
  // 512 octets, minus the 3-digit code, one space and CR LF, leaves 506 for the reply text.
  EXPECT_EQ(reply.size(), 506u);
  // The enhanced status, the full sender and the client address come before the explanation, and
  // the cut falls inside the explanation.
  const std::string start = "5.7.1 SPF fail for <" + std::string(200, 'l') + "@exp.test> from 192.0.2.2: ";
  EXPECT_EQ(reply.rfind(start, 0), 0u) << reply;
  const Context shortSender(L"192.0.2.2", L"", L"s@short.test", false);
  EXPECT_EQ(Authenticate(objects, shortSender, amEmailAuthManager::STAGE_MAIL_FROM, &reply).code, 550);
  // "see %{d}" expands the domain, giving "see short.test" in parentheses after the standard
  // wording.
  EXPECT_EQ(reply,
            "5.7.1 SPF fail for <s@short.test> from 192.0.2.2: domain of short.test does not designate 192.0.2.2 as "
            "permitted sender (see short.test)");
}

// ---------------------------------------------------------------------------------------------------------
// Differential test against pyspf: random policies and queries from a fixed seed, served by one dnsmasq per
// batch to both evaluators.

// One generated case: its DNS records and its query.
struct PolicyCase {
  std::vector<std::string> configLines;  // dnsmasq txt-record, mx-host and ptr-record lines
  std::vector<std::string> hostLines;    // A/AAAA records (and the PTR dnsmasq derives from them)
  std::string ip, sender, helo;
};

// Draws the cases. Names of case i live under c<i>.test; clients and hosts are 10.<i/256>.<i%256>.x and
// 2001:db8:<i>::x, so that cases never see each other's records (and the client is never the local host).
class PolicyGenerator {
 public:
  // mt19937 is deterministic, so a given seed always yields the same sequence of cases.
  explicit PolicyGenerator(uint32_t seed) : m_Random(seed) {}
  PolicyCase Make(int index);

 private:
  // Gives 0 to count−1, so count must not be 0. Every call advances the generator, so changing the
  // order or number of calls changes every later case.
  uint32_t Next(uint32_t count) { return static_cast<uint32_t>(m_Random() % count); }
  bool Chance(uint32_t percent) { return Next(100) < percent; }
  // N comes from the array's own size, so each choice is equally likely. An entry listed twice
  // gets twice the weight.
  template <size_t N>
  const char* Pick(const char* const (&choices)[N]) { return choices[Next(N)]; }

  std::string HostAddress(bool v6);
  std::string Name();
  std::string Qualifier();
  std::string Cidr();
  std::string Macro(bool explanation);
  std::string Target();
  std::string Term();
  std::string Record();
  std::string Explanation();
  void Publish(const std::string& name, const std::string& record);
  void AddName(const std::string& name);
  void AddChain();
  void AddExistsAnswers();

  // Make fills m_Case for one index. m_Base and the prefixes hold that index's names and addresses
  // while the helpers run.
  std::mt19937 m_Random;
  PolicyCase m_Case;
  std::string m_Base;
  std::string m_Prefix4;  // "10.a.b."
  std::string m_Prefix6;  // "2001:db8:n::"
  bool m_V6 = false;
};

std::string PolicyGenerator::HostAddress(bool v6) {
  return (v6 ? m_Prefix6 : m_Prefix4) + std::to_string(1 + Next(6));
}

std::string PolicyGenerator::Name() {
  // The empty prefix gives the base domain itself. "gone." is never among the names Make
  // publishes, so it gives names with no records.
  static const char* const kNames[] = {"", "n1.", "n2.", "n3.", "n4.", "gone."};
  return kNames[Next(6)] + m_Base;
}

std::string PolicyGenerator::Qualifier() {
  // The empty qualifier appears twice, as does "-", so these are drawn more often than "+", "~" or
  // "?".
  static const char* const kQualifiers[] = {"", "", "+", "-", "-", "~", "?"};
  return Pick(kQualifiers);
}

std::string PolicyGenerator::Cidr() {
  static const char* const kV4[] = {"0", "1", "8", "16", "24", "28", "29", "30", "31", "32"};
  static const char* const kV6[] = {"0", "1", "32", "64", "96", "112", "125", "126", "127", "128"};
  std::string cidr;
  // The IPv4 and IPv6 lengths are drawn independently, so a term can get either one, both (as in
  // "/24//64") or neither.
  if (Chance(30)) cidr += std::string("/") + Pick(kV4);
  if (Chance(25)) cidr += std::string("//") + Pick(kV6);
  return cidr;
}

// A macro with any letter (upper case: URL-escaped), digits, reversal and delimiters (no comma: dnsmasq's
// record lines separate strings with it).
std::string PolicyGenerator::Macro(bool explanation) {
  static const char* const kLetters[] = {"s", "l", "o", "d", "i", "p", "v", "h", "S", "L", "O", "D", "I", "P", "V", "H"};
  static const char* const kExplanationLetters[] = {"c", "r", "C", "R"};
  static const char* const kDigits[] = {"", "", "1", "2", "3", "9", "12"};
  static const char* const kDelimiters[] = {"", "", "", ".", "-", "+", "._-", "=", "/", "_"};
  std::string macro = "%{";
  // c and r are letters allowed only in an explanation, so they are drawn only when `explanation`
  // is set, and then 25% of the time.
  macro += explanation && Chance(25) ? Pick(kExplanationLetters) : Pick(kLetters);
  macro += Pick(kDigits);
  if (Chance(30)) macro += Chance(80) ? "r" : "R";
  macro += Pick(kDelimiters);
  return macro + "}";
}

std::string PolicyGenerator::Target() {
  // Cases 0 to 3 put a macro into the name. Cases 4 to 7 give a plain name, so half the targets
  // need no expansion.
  switch (Next(8)) {
    case 0: return "%{d}";
    case 1: return "n1.%{d}";
    case 2: return Macro(false) + ".m." + m_Base;
    case 3: return "%{d2}." + Name();
    default: return Name();
  }
}

std::string PolicyGenerator::Term() {
  const std::string qualifier = Qualifier();
  // Sixteen equal draws. Doubled and tripled cases make ip4, a, mx, exists and include terms more
  // common than ip6, ptr or modifiers.
  switch (Next(16)) {
    case 0:
    case 1: {
      // Either a single host of the case or the ".0" network, with an optional prefix length of 0
      // to 32.
      const std::string network = Chance(50) ? HostAddress(false) : m_Prefix4 + "0";
      return qualifier + "ip4:" + network + (Chance(50) ? "/" + std::to_string(Next(33)) : "");
    }
    case 2: {
      const std::string network = Chance(50) ? HostAddress(true) : m_Prefix6;
      return qualifier + "ip6:" + network + (Chance(50) ? "/" + std::to_string(Next(129)) : "");
    }
    case 3:
    case 4: return qualifier + "a" + (Chance(60) ? ":" + Target() : "") + Cidr();
    case 5:
    case 6: return qualifier + "mx" + (Chance(60) ? ":" + Target() : "") + Cidr();
    case 7: return qualifier + "ptr" + (Chance(50) ? ":" + Name() : "");
    case 8:
    case 9:
    case 10: return qualifier + "include:" + Target();
    case 11:
    case 12: return qualifier + "exists:" + Macro(false) + ".e." + m_Base;
    // Nine copies of the client address make one long name for exists.
    case 13: return qualifier + "exists:%{i}.%{i}.%{i}.%{i}.%{i}.%{i}.%{i}.%{i}.%{i}.e." + m_Base;
    // Modifiers take no qualifier: an unknown name that must be ignored, or one whose value holds
    // a macro.
    case 14: return Chance(50) ? "unknown-mod=%{d}x" : "x.y_z=" + Macro(true);
    default: return qualifier + "a:" + Name() + "/" + std::to_string(Next(33));
  }
}

std::string PolicyGenerator::Record() {
  std::string record = "v=spf1";
  // The record gets 0 to 5 terms. Redirect, exp and all are then each added by their own chance,
  // so some records end without "all".
  const uint32_t terms = Next(6);
  for (uint32_t i = 0; i < terms; ++i) record += " " + Term();
  if (Chance(20)) record += " redirect=" + Target();
  if (Chance(30)) {
    // Every exp points at x.<base>, which Make always publishes with a generated explanation.
    record += " exp=x." + m_Base;
  }
  if (Chance(55)) record += " " + Qualifier() + "all";
  // Two trailing spaces are added now and then, so records with extra white space are exercised
  // too.
  if (Chance(5)) record += "  ";
  return record;
}

std::string PolicyGenerator::Explanation() {
  std::string text;
  // The explanation has 1 to 5 pieces. The words include the escapes "%%", "%_" and "%-".
  const uint32_t pieces = 1 + Next(5);
  for (uint32_t i = 0; i < pieces; ++i) {
    static const char* const kWords[] = {"sent ", "from ", "%% ", "%_", "%-", "by "};
    text += Chance(60) ? Macro(true) + " " : Pick(kWords);
  }
  return text;
}

// One TXT record, split into up to three strings at random places.
void PolicyGenerator::Publish(const std::string& name, const std::string& record) {
  std::string line = "txt-record=" + name;
  size_t at = 0;
  // splits is 0 to 2, giving up to three strings. Each string but the last takes 0 to 39
  // characters, and std::min keeps the cut inside the record. For example, a 50-character record
  // with one split at 12 gives strings of 12 and 38 characters.
  const uint32_t splits = Next(3);
  for (uint32_t i = 0; i <= splits; ++i) {
    const size_t end = i == splits ? record.size() : std::min(record.size(), at + Next(40));
    // Each piece is quoted, and a comma separates the strings in dnsmasq's line.
    line += ",\"" + record.substr(at, end - at) + "\"";
    at = end;
  }
  m_Case.configLines.push_back(line);
}

void PolicyGenerator::AddName(const std::string& name) {
  // The base domain always gets an SPF record. Other names get one for draws below 70, plain text
  // for 70 to 79, and no TXT record otherwise.
  const uint32_t role = name == m_Base ? 0 : Next(100);
  if (role < 70) Publish(name, Record());
  if (role >= 70 && role < 80) Publish(name, "hello world");
  // An extra record drawn here gives a name two SPF records. An spf2.0 record is a TXT that is not
  // "v=spf1".
  if (Chance(4)) Publish(name, Record());  // two SPF records
  if (Chance(15)) Publish(name, "spf2.0/pra ~all");
  if (Chance(50)) m_Case.hostLines.push_back(HostAddress(Chance(40)) + " " + name);
  if (Chance(35)) {
    // When MX records are added, 8% of names get 11 hosts and the rest get 1 to 3. Their
    // preferences are 10 + i, and each host has a 70% chance of an address.
    const uint32_t hosts = Chance(8) ? 11 : 1 + Next(3);
    for (uint32_t i = 0; i < hosts; ++i) {
      const std::string host = "mx" + std::to_string(i) + "." + name;
      m_Case.configLines.push_back("mx-host=" + name + "," + host + "," + std::to_string(10 + i));
      if (Chance(70)) m_Case.hostLines.push_back(HostAddress(Chance(40)) + " " + host);
    }
  }
}

// includes nested 8 to 12 deep: past 10 the chain is a permerror.
void PolicyGenerator::AddChain() {
  // depth is 8 to 12. The last link permits the case's whole IPv4 /24, so any IPv4 client passes
  // if the chain is followed to its end.
  const uint32_t depth = 8 + Next(5);
  for (uint32_t i = 0; i < depth; ++i) {
    const std::string name = "l" + std::to_string(i) + "." + m_Base;
    const std::string next = "l" + std::to_string(i + 1) + "." + m_Base;
    Publish(name, i + 1 == depth ? "v=spf1 ip4:" + m_Prefix4 + "0/24 -all"
                                 : "v=spf1 " + std::string(Chance(50) ? "include:" : "redirect=") + next +
                                       (Chance(50) ? " ~all" : ""));
  }
}

// Answers for the "exists" names that plain macros make, so that some of them match.
void PolicyGenerator::AddExistsAnswers() {
  // A mapped address is stripped to its IPv4 form, the form the %{i} macro expands for it.
  const std::string ip = m_Case.ip.rfind("::ffff:", 0) == 0 ? m_Case.ip.substr(7) : m_Case.ip;
  if (!m_V6) {
    m_Case.hostLines.push_back(m_Prefix4 + "1 " + ip + ".e." + m_Base);
    std::vector<std::string> octets;
    std::stringstream parts(ip);
    std::string octet;
    while (std::getline(parts, octet, '.')) octets.push_back(octet);
    m_Case.hostLines.push_back(m_Prefix4 + "1 " + octets[3] + "." + octets[2] + "." + octets[1] + "." + octets[0] +
                               ".e." + m_Base);
  }
  // These are the generated local parts, plus "postmaster", which RFC 7208 uses as the local part
  // when the sender is empty.
  for (const char* name : {"alice", "postmaster", "bob.smith"}) {
    m_Case.hostLines.push_back(m_Prefix4 + "2 " + std::string(name) + ".e." + m_Base);
  }
  m_Case.hostLines.push_back(m_Prefix4 + "3 " + m_Base + ".e." + m_Base);
}

PolicyCase PolicyGenerator::Make(int index) {
  // m_Case is reset and every per-index value is rebuilt, so nothing from the previous case
  // carries over.
  m_Case = PolicyCase();
  m_Base = "c" + std::to_string(index) + ".test";
  m_Prefix4 = "10." + std::to_string(index / 256) + "." + std::to_string(index % 256) + ".";
  char prefix6[32];
  // The index is written in hex, so 300 gives 2001:db8:12c::.
  std::snprintf(prefix6, sizeof prefix6, "2001:db8:%x::", index);
  m_Prefix6 = prefix6;
  m_V6 = Chance(35);
  const std::string client = HostAddress(m_V6);
  // 35% of clients are IPv6. Of the IPv4 clients, 15% are given in IPv4-mapped IPv6 form.
  m_Case.ip = !m_V6 && Chance(15) ? "::ffff:" + client : client;
  static const char* const kLocals[] = {"alice", "bob.smith", "first+tag", "x-y", ""};
  const std::string local = Pick(kLocals);
  const std::string domain = Chance(80) ? m_Base : Name();
  m_Case.helo = Chance(70) ? "helo." + m_Base : Name();
  // The empty local part gives an empty sender, so the check works from the HELO name.
  m_Case.sender = local.empty() ? std::string() : local + "@" + domain;
  const bool chain = Chance(6);
  // In a chain case, the base gets only the record that leads into the chain. The loop below
  // therefore skips the empty prefix so the base keeps that record alone.
  if (chain) {
    AddChain();
    Publish(m_Base, "v=spf1 " + std::string(Chance(50) ? "include:" : "redirect=") + "l0." + m_Base + " -all");
  }
  for (const char* prefix : {"", "n1.", "n2.", "n3.", "n4.", "helo."}) {
    if (!chain || *prefix != '\0') AddName(prefix + m_Base);
  }
  Publish("x." + m_Base, Explanation());
  // dnsmasq makes a PTR for the client from this host line, pointing at one of the ptr0 to ptr2
  // names.
  if (Chance(30)) m_Case.hostLines.push_back(client + " ptr" + std::to_string(Next(3)) + "." + Name());
  // This comes last because it reads m_Case.ip.
  AddExistsAnswers();
  return m_Case;
}

// pyspf (pyspf_verdicts.py) run on the queries of a batch while our checker works on them.
class PyspfRun {
 public:
  // The process starts in the constructor, so pyspf works on its queries while our checker does
  // the same. AM_SOURCE_DIR must be set, as the test asserts first.
  PyspfRun(const std::vector<PolicyCase>& cases, int port) : m_Folder("amgate-spfdiff-") {
    std::string queries;
    for (const PolicyCase& c : cases) queries += c.ip + "\t" + c.sender + "\t" + c.helo + "\n";
    harness::WriteTextFile(m_Folder.Path() + "/queries.txt", queries);
    harness::SpawnOptions options;
    // The script gets the DNS port, the receiving host, and the query and verdict file paths.
    options.argv = {"/usr/bin/python3",
                    std::string(std::getenv("AM_SOURCE_DIR")) + "/family/amsenderauth/tests/pyspf_verdicts.py",
                    std::to_string(port), "mx.receiver.test", m_Folder.Path() + "/queries.txt",
                    m_Folder.Path() + "/verdicts.txt"};
    options.outputFile = m_Folder.Path() + "/pyspf.log";
    m_Process.Start(options);
  }

  // "result TAB explanation TAB message" per query; empty when pyspf failed.
  std::vector<std::string> Verdicts() {
    int status = -1;
    // Waits up to 240 s. A time-out or a non-zero exit adds a failure with pyspf's log and gives
    // no verdicts, which then fails the size check in the test.
    if (!m_Process.Wait(std::chrono::seconds(240), status) || status != 0) {
      ADD_FAILURE() << "pyspf: " << harness::ReadTextFile(m_Folder.Path() + "/pyspf.log");
      return {};
    }
    std::vector<std::string> verdicts;
    std::ifstream in(m_Folder.Path() + "/verdicts.txt");
    std::string line;
    while (std::getline(in, line)) verdicts.push_back(line);
    return verdicts;
  }

 private:
  harness::TempFolder m_Folder;
  harness::ChildProcess m_Process;
};

// The void answers of every address, MX and PTR query of one evaluation, each counted (as pyspf counts them).
class VoidCountingSource : public SPFDnsSource {
 public:
  // Keeps a reference, so `source` must outlive this object.
  explicit VoidCountingSource(const SPFDnsSource& source) : m_Source(source) {}
  SPFDnsAnswer Lookup(const std::string& name, Type type, Clock::time_point deadline) const override {
    SPFDnsAnswer answer = m_Source.Lookup(name, type, deadline);
    // TXT lookups are not counted. Any other answer that is neither Answered nor Failed counts as
    // void, once per lookup.
    if (type != TYPE_TXT && answer.status != SPFDnsStatus::Answered && answer.status != SPFDnsStatus::Failed) {
      ++m_Voids;
    }
    return answer;
  }
  int Voids() const { return m_Voids; }

 private:
  const SPFDnsSource& m_Source;
  // Mutable because Lookup is const.
  mutable int m_Voids = 0;
};

// The void answers pyspf meets: every one of an evaluation, and when `explanationPtr`, that of the PTR lookup
// of the client that pyspf makes for a "p" macro of an explanation it expands before the verdict.
int VoidAnswers(const PolicyCase& c, int port, bool explanationPtr) {
  amdns::DnsServerSettings settings;
  settings.server = "127.0.0.1";
  settings.port = static_cast<uint16_t>(port);
  const SPFResolverSource resolver(settings);
  const VoidCountingSource counting(resolver);
  SPFRequest request;
  request.SetAddress(c.ip);
  request.SetSender(c.sender, c.helo);
  request.receivingHost = "mx.receiver.test";
  // The evaluator runs on the counting source with its own 20 s deadline, apart from the checker
  // whose verdict is compared.
  SPFEvaluator evaluator(counting, request, SPFDnsSource::Clock::now() + std::chrono::seconds(20));
  evaluator.CheckHost(request.senderDomain);
  // The extra lookup goes through the counter, so a void PTR answer for the client adds one.
  if (explanationPtr) counting.Lookup(amdns::ReverseLookupName(request.ipText), SPFDnsSource::TYPE_PTR, {});
  return counting.Voids();
}

// True when a TXT record of the case (its strings joined) holds the pattern.
bool AnyRecord(const PolicyCase& c, const std::regex& pattern) {
  for (const std::string& line : c.configLines) {
    if (line.rfind("txt-record=", 0) != 0) continue;
    const size_t strings = line.find(',');
    // The text after the first comma holds the quoted strings. Removing each `","` joins them:
    // `"v=spf1 ","-all"` becomes `"v=spf1 -all"`, keeping the outer quotes.
    std::string text = line.substr(strings + 1);
    text = std::regex_replace(text, std::regex("\",\""), "");
    if (std::regex_search(text, pattern)) return true;
  }
  return false;
}

// Where pyspf is at fault: why, with the section of RFC 7208 that decides the case; null when no known fault
// of pyspf explains the difference. `ours` and `theirs` are "result TAB explanation".
const char* PyspfFault(const PolicyCase& c, const std::string& ours, const std::string& theirs,
                       const std::string& message, int port) {
  // Most of the deviations only apply when our verdict is neither permerror nor temperror.
  const bool oursIsError = ours.rfind("permerror", 0) == 0 || ours.rfind("temperror", 0) == 0;
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
  };
  if (message.find("include has trivial recursion") != std::string::npos && !oursIsError) {
    return "pyspf refuses a record that includes its own domain before evaluating it, but mechanisms are evaluated "
           "left to right and one behind a match is never reached (4.6.2); a loop that is reached ends at the "
           "lookup limit (4.6.4)";
  }
  // The lookahead skips redirect= and exp=, so only a repeated unknown modifier matches.
  if (std::regex_search(message, std::regex("[^a-z](?!redirect=|exp=)[a-z._-]+= MUST appear at most once"))) {
    return "pyspf refuses an unknown modifier given twice; unknown modifiers are ignored however often they "
           "appear (6)";
  }
  if (message.find("Void lookup limit") != std::string::npos && !oursIsError) {
    // More than two void answers when each one is counted means a per-answer count goes past the
    // limit of two void lookups that pyspf reported.
    if (VoidAnswers(c, port, false) > 2) {
      return "pyspf counts each void answer of a term (every MX host without addresses, say); the limit counts "
             "terms (4.6.4)";
    }
    if (AnyRecord(c, std::regex(" exp=")) && AnyRecord(c, std::regex("%\\{[pP]")) && VoidAnswers(c, port, true) > 2) {
      return "pyspf expands a record's explanation before its verdict, and counts the void PTR lookup of its "
             "%{p}; the explanation is made for a fail alone and is no term (6.2, 4.6.4)";
    }
  }
  if (message.find("Too many DNS lookups") != std::string::npos && !oursIsError &&
      AnyRecord(c, std::regex("redirect=.* [-+~?]?all|[-+~?]?all .*redirect="))) {
    return "pyspf counts a redirect that an 'all' of the same record leaves unused (6.1); only terms evaluated "
           "count (4.6.4)";
  }
  if (AnyRecord(c, std::regex("%\\{[a-zA-Z][0-9]*R"))) {
    return "pyspf does not reverse for the transformer 'R'; ABNF literals are case-blind (RFC 5234 2.3), so 'R' "
           "reverses as 'r' does (7.1)";
  }
  // The two differ only in letter case.
  if (ours != theirs && lower(ours) == lower(theirs)) {
    return "pyspf upper-cases the value of an upper-case macro, which is only to be URL-escaped (7.3)";
  }
  // The macro's delimiters must include one other than '.'.
  if (AnyRecord(c, std::regex("%\\{[a-zA-Z][0-9]*[rR]?[.+,/_=-]*[+,/_=-]"))) {
    return "pyspf rejoins a macro's parts with '.' only when it drops some or reverses them, and else keeps the "
           "delimiters; parts are always rejoined with '.' (7.3, its example %{l-} = strong.bad)";
  }
  // The checks run in order and the first that matches is returned.
  return nullptr;
}

std::string Describe(const PolicyCase& c) {
  std::string text = "query " + c.ip + " <" + c.sender + "> helo " + c.helo + "\n";
  for (const std::string& line : c.configLines) text += "  " + line + "\n";
  for (const std::string& line : c.hostLines) text += "  host " + line + "\n";
  return text;
}

// Our "result TAB explanation TAB comment" per query, checked on a few threads (the checker is shared).
std::vector<std::string> OurVerdicts(const std::vector<PolicyCase>& cases, int port) {
  amdns::DnsServerSettings settings;
  settings.server = "127.0.0.1";
  settings.port = static_cast<uint16_t>(port);
  settings.timeoutMs = 3000;
  // One checker is shared by three threads. The atomic counter gives each index to exactly one
  // thread, and each thread writes only its own slot, so the vector needs no lock.
  const SPFChecker checker(settings, "mx.receiver.test");
  std::vector<std::string> verdicts(cases.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < cases.size(); i = next++) {
      const SPFCheckOutcome outcome = checker.Check(cases[i].ip, cases[i].helo, cases[i].sender);
      verdicts[i] = std::string(SPFSettings::ResultName(outcome.result)) + "\t" + outcome.explanation + "\t" +
                    outcome.comment;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  return verdicts;
}

TEST(SpfDifferential, AgreesWithPyspfOnRandomPolicies) {
  ASSERT_NE(std::getenv("AM_SOURCE_DIR"), nullptr);
  // 5000 cases in five batches of 1000.
  constexpr int kCases = 5000;
  constexpr int kBatch = 1000;  // one dnsmasq and one pyspf run per batch: its records are searched in a list
  // The fixed seed makes every run draw the same cases, so any difference can be reproduced.
  PolicyGenerator generator(20261214);
  int compared = 0;
  int differing = 0;
  int explained = 0;  // pyspf at fault
  for (int first = 0; first < kCases; first += kBatch) {
    std::vector<PolicyCase> cases;
    DnsmasqRecords records;
    // Each case's records are added to one list for the batch. Names and addresses differ by
    // index, so the cases share a server without meeting each other's records.
    for (int i = first; i < first + kBatch; ++i) {
      cases.push_back(generator.Make(i));
      records.configLines.insert(records.configLines.end(), cases.back().configLines.begin(),
                                 cases.back().configLines.end());
      records.hostLines.insert(records.hostLines.end(), cases.back().hostLines.begin(), cases.back().hostLines.end());
    }
    DnsmasqServer dns(records);
    // pyspf in two processes beside ours: it is the slow side.
    const auto middle = cases.begin() + static_cast<long>(cases.size() / 2);
    PyspfRun firstHalf(std::vector<PolicyCase>(cases.begin(), middle), dns.Port());
    PyspfRun secondHalf(std::vector<PolicyCase>(middle, cases.end()), dns.Port());
    // Ours runs while both pyspf processes work.
    const std::vector<std::string> ours = OurVerdicts(cases, dns.Port());
    std::vector<std::string> theirs = firstHalf.Verdicts();
    const std::vector<std::string> rest = secondHalf.Verdicts();
    theirs.insert(theirs.end(), rest.begin(), rest.end());
    // Both halves must have produced a verdict for every query.
    ASSERT_EQ(theirs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      ++compared;
      // The last tab-separated field is dropped from each side, our comment and pyspf's message,
      // so only "result TAB explanation" is compared.
      const size_t theirTab = theirs[i].rfind('\t');
      const std::string theirVerdict = theirs[i].substr(0, theirTab);
      const size_t tab = ours[i].rfind('\t');
      const std::string ourVerdict = ours[i].substr(0, tab);
      if (ourVerdict == theirVerdict) continue;
      // pyspf's message is what lets several of the checks recognise a known pyspf deviation.
      const char* fault = PyspfFault(cases[i], ourVerdict, theirVerdict, theirs[i].substr(theirTab + 1), dns.Port());
      (fault != nullptr ? explained : differing) += 1;
      std::cout << (fault != nullptr ? "PYSPF FAULT" : "DIFFERS") << " case " << first + i << ": ours '"
                << ourVerdict << "' (" << ours[i].substr(tab + 1) << "), pyspf '" << theirs[i] << "'\n"
                << (fault != nullptr ? std::string("  ") + fault + "\n" : std::string()) << Describe(cases[i]);
    }
  }
  std::cout << "pyspf differential: " << compared - differing - explained << " of " << compared
            << " verdicts agree, " << explained << " differ by a fault of pyspf, " << differing << " unexplained\n";
  EXPECT_EQ(compared, kCases);
  // Differences that a known pyspf deviation explains are reported but allowed. Any other
  // difference fails the test.
  EXPECT_EQ(differing, 0);
}

}  // namespace
