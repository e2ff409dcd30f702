// SPF over a real DNS server (dnsmasq on loopback serving TXT records) and the manager's verdicts per
// configured action.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/amsenderauth/amEmailAuthContext.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "receivepolicy/EmailAddress.h"
#include "tests/harness/DnsmasqServer.h"

namespace {

using harness::DnsmasqRecords;
using harness::DnsmasqServer;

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

class SpfOverDns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DnsmasqServer(SpfRecords()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static amdns::DnsServerSettings Settings() {
    amdns::DnsServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = static_cast<uint16_t>(server->Port());
    settings.timeoutMs = 1000;
    return settings;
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
      {"127.0.0.9", "someone@fail.test", SPFSettings::RESULT_PASS},  // libspf2 always lets loopback pass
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
    const SPFCheckOutcome outcome = checker.Check(c.ip, "helo.test", c.sender);
    EXPECT_EQ(outcome.result, c.result) << c.sender << " from " << c.ip << ": " << outcome.comment;
    EXPECT_EQ(outcome.receivedSPF.rfind(std::string("Received-SPF: ") + SPFSettings::ResultName(c.result), 0), 0u)
        << outcome.receivedSPF;
  }
}

TEST_F(SpfOverDns, AServerThatDoesNotAnswerIsATemporaryError) {
  DnsmasqRecords records;
  records.txtRecords = {"gone.test,v=spf1 +all"};
  auto gone = std::make_unique<DnsmasqServer>(records);
  amdns::DnsServerSettings settings = Settings();
  settings.port = static_cast<uint16_t>(gone->Port());
  SPFChecker checker(settings, "mx.receiver.test");
  EXPECT_EQ(checker.Check("192.0.2.2", "helo.test", "a@gone.test").result, SPFSettings::RESULT_PASS);
  gone->Stop();
  SPFChecker fresh(settings, "mx.receiver.test");
  EXPECT_EQ(fresh.Check("192.0.2.2", "helo.test", "a@gone.test").result, SPFSettings::RESULT_TEMPERROR);
}

class Context : public amEmailAuthContext {
 public:
  Context(std::wstring peer, std::wstring trueSource, const std::wstring& from, bool relay)
      : m_peer(std::move(peer)), m_trueSource(std::move(trueSource)), m_from(from), m_relay(relay) {}
  std::wstring GetPeerIP() const override { return m_peer; }
  std::wstring GetTrueSourceIP() const override { return m_trueSource; }
  const EmailAddress& GetFromAddress() const override { return m_from; }
  std::wstring GetHelloName() const override { return L"helo.test"; }
  bool IsTrueSourceRelay() const override { return m_relay; }

 private:
  std::wstring m_peer;
  std::wstring m_trueSource;
  EmailAddress m_from;
  bool m_relay;
};

struct Verdict {
  int result;
  int code;
  bool logged;
  size_t headers;
};

Verdict Authenticate(const EmailAuthenticationObjects& objects, const Context& context, int stage) {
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
  return verdict;
}

TEST_F(SpfOverDns, ManagerActsAsTheSettingsSay) {
  amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(Settings(), "mx.receiver.test"));
  const Context failing(L"192.0.2.2", L"", L"<someone@fail.test>", false);
  const Context passing(L"192.0.2.2", L"", L"<someone@pass.test>", false);
  SPFSettings settings;
  EmailAuthenticationObjects objects;
  objects.setSPFSettings(settings);
  EXPECT_EQ(Authenticate(objects, failing, amEmailAuthManager::STAGE_MAIL_FROM).result, 1);  // SPF switched off

  settings.enabled = true;
  struct Case {
    SPFSettings::Action failAction;
    Verdict expected;
  };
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
  EXPECT_EQ(Authenticate(objects, passing, amEmailAuthManager::STAGE_MAIL_FROM).headers, 1u);
  settings.addHeader = false;
  objects.setSPFSettings(settings);
  EXPECT_EQ(Authenticate(objects, passing, amEmailAuthManager::STAGE_MAIL_FROM).headers, 0u);
}

TEST_F(SpfOverDns, ARelayIsJudgedOnItsTrueSourceOnly) {
  amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(Settings(), "mx.receiver.test"));
  SPFSettings settings;
  settings.enabled = true;
  settings.checkTrueSource = true;
  EmailAuthenticationObjects objects;
  objects.setSPFSettings(settings);
  EXPECT_TRUE(amEmailAuthManager::GetInstance()->GetIsSPFOnForTrueSourceIP(objects));
  // The relay itself (192.0.2.9) is not permitted, the true source (192.0.2.2) is.
  const Context relay(L"192.0.2.9", L"192.0.2.2", L"<someone@pass.test>", true);
  EXPECT_EQ(Authenticate(objects, relay, amEmailAuthManager::STAGE_MAIL_FROM).result, 1);
  EXPECT_EQ(Authenticate(objects, relay, amEmailAuthManager::STAGE_TRUE_SOURCE).result, 1);
  const Context spoofed(L"192.0.2.2", L"192.0.2.9", L"<someone@pass.test>", true);
  EXPECT_EQ(Authenticate(objects, spoofed, amEmailAuthManager::STAGE_TRUE_SOURCE).code, 550);
  const Context noSource(L"192.0.2.9", L"", L"<someone@pass.test>", true);
  EXPECT_EQ(Authenticate(objects, noSource, amEmailAuthManager::STAGE_TRUE_SOURCE).result, 1);
  settings.checkTrueSource = false;
  objects.setSPFSettings(settings);
  EXPECT_FALSE(amEmailAuthManager::GetInstance()->GetIsSPFOnForTrueSourceIP(objects));
}

}  // namespace
