// Sender authentication at MAIL FROM against SPF records served by a real dnsmasq: the verdict per configured
// action, the Received-SPF line kept for the message, the log record of a logged result, and no check for a
// trusted peer. The peer is given a documentation address: loopback peers are this host and not judged.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/SessionTestSupport.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// A sender domain of 190 octets.
const std::string kLongDomain =
    std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + ".exp.test";

harness::DnsmasqRecords Records() {
  harness::DnsmasqRecords records;
  records.txtRecords = {
      "pass.test,v=spf1 ip4:192.0.2.2 -all", "fail.test,v=spf1 ip4:198.51.100.1 -all",
      "soft.test,v=spf1 ~all",               "broken.test,v=spf1 ip4:bad -all",
      kLongDomain + ",v=spf1 -all exp=why.exp.test",
  };
  // An explanation of 20 strings of 50 times the sender.
  std::string explanation = "why.exp.test";
  for (int i = 0; i < 20; ++i) {
    explanation += ",";
    for (int j = 0; j < 50; ++j) explanation += "%{s} ";
  }
  records.txtRecords.push_back(explanation);
  return records;
}

class MailSpf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dns = new harness::DnsmasqServer(Records()); }
  static void TearDownTestSuite() {
    delete dns;
    dns = nullptr;
  }
  void SetUp() override {
    amdns::DnsServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = static_cast<uint16_t>(dns->Port());
    settings.timeoutMs = 1000;
    amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(settings, "mx.test"));
  }

  static std::shared_ptr<amSMTP_ServerConfig> Snapshot(const SPFSettings& spf) {
    auto snapshot = sessiontest::MakeSnapshot();
    EmailAuthenticationObjects objects;
    objects.setSPFSettings(spf);
    snapshot->config.setEmailAuthenticationObjects(objects);
    return snapshot;
  }

  static harness::DnsmasqServer* dns;
};

harness::DnsmasqServer* MailSpf::dns = nullptr;

TEST_F(MailSpf, RepliesFollowTheConfiguredActions) {
  SPFSettings spf;
  spf.enabled = true;
  spf.actions[SPFSettings::RESULT_PERMERROR] = SPFSettings::ACTION_TEMPFAIL;
  struct Case {
    const char* sender;
    const char* reply;  // the start of the wire text
    bool close;
    size_t headerLines;
    const char* header;
  };
  const Case cases[] = {
      {"<s@pass.test>", "250 <s@pass.test> Sender OK", false, 1, "Received-SPF: pass"},
      {"<s@fail.test>", "550 5.7.1 SPF fail for <s@fail.test> from 192.0.2.2", true, 0, ""},
      {"<s@soft.test>", "250 <s@soft.test> Sender OK", false, 1, "Received-SPF: softfail"},
      {"<s@none.test>", "250 <s@none.test> Sender OK", false, 1, "Received-SPF: none"},
      {"<s@broken.test>", "451 4.7.1 SPF permerror for <s@broken.test>", true, 0, ""},
  };
  for (const Case& c : cases) {
    sessiontest::OfflineSession session(Snapshot(spf), L"192.0.2.2");
    session.Feed("EHLO client.test\r\n");
    const std::string reply = session.Feed(std::string("MAIL FROM:") + c.sender + "\r\n");
    EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
    EXPECT_EQ(reply.find("[close]") != std::string::npos, c.close) << reply;
    ASSERT_EQ(session.Data().extraEnvelopeLines.size(), c.headerLines) << c.sender;
    if (c.headerLines != 0) {
      EXPECT_EQ(std::string(session.Data().extraEnvelopeLines[0].View()).rfind(c.header, 0), 0u) << c.sender;
    }
  }
}

TEST_F(MailSpf, ALoggedFailurePassesWithItsRecordAndHeader) {
  logtest::InstallMessageBundle();
  logtest::LogText("spflog", true);
  CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"spflog"), L"ORDARCV");
  SPFSettings spf;
  spf.enabled = true;
  spf.actions[SPFSettings::RESULT_FAIL] = SPFSettings::ACTION_LOG;
  {
    sessiontest::OfflineSession session(Snapshot(spf), L"192.0.2.2");
    session.Data().connectionId = 77;
    session.Feed("EHLO client.test\r\n");
    EXPECT_EQ(session.Feed("MAIL FROM:<s@fail.test>\r\n"), "250 <s@fail.test> Sender OK\r\n");
    ASSERT_EQ(session.Data().extraEnvelopeLines.size(), 1u);
    EXPECT_EQ(std::string(session.Data().extraEnvelopeLines[0].View()).rfind("Received-SPF: fail", 0), 0u);
    EXPECT_EQ(session.Feed("RCPT TO:<a@example.com>\r\n").substr(0, 3), "551");  // the session goes on
  }
  CLogThread::Instance()->DeleteLogObjects();
  const std::string log = logtest::LogText("spflog");
  EXPECT_NE(log.find("R[77] SPF fail for <s@fail.test> from 192.0.2.2"), std::string::npos) << log;
}

TEST_F(MailSpf, NoCheckWhenSwitchedOffOrForATrustedPeer) {
  SPFSettings spf;
  spf.enabled = true;
  {
    sessiontest::OfflineSession trusted(Snapshot(spf), L"127.0.0.1");
    trusted.Feed("EHLO client.test\r\n");
    EXPECT_EQ(trusted.Feed("MAIL FROM:<s@fail.test>\r\n"), "250 <s@fail.test> Sender OK\r\n");
    EXPECT_TRUE(trusted.Data().extraEnvelopeLines.empty());
  }
  spf.enabled = false;
  sessiontest::OfflineSession off(Snapshot(spf), L"192.0.2.2");
  off.Feed("EHLO client.test\r\n");
  EXPECT_EQ(off.Feed("MAIL FROM:<s@fail.test>\r\n"), "250 <s@fail.test> Sender OK\r\n");
  EXPECT_TRUE(off.Data().extraEnvelopeLines.empty());
}

// A refusal for a long sender with a long explanation still goes out as one reply line of at most 512 octets.
TEST_F(MailSpf, ARefusalIsOneReplyLine) {
  SPFSettings spf;
  spf.enabled = true;
  sessiontest::OfflineSession session(Snapshot(spf), L"192.0.2.2");
  session.Feed("EHLO client.test\r\n");
  const std::string sender = "<" + std::string(64, 'l') + "@" + kLongDomain + ">";
  const std::string reply = session.Feed("MAIL FROM:" + sender + "\r\n");
  EXPECT_EQ(reply.rfind("550 5.7.1 SPF fail for " + sender + " from 192.0.2.2: ", 0), 0u) << reply.substr(0, 600);
  const size_t end = reply.find("\r\n");
  EXPECT_EQ(end, 510u) << reply.substr(0, 600);
  EXPECT_EQ(reply.substr(end), "\r\n[close]");
}

// This host itself is not judged: a loopback peer that is not trusted (127.0.0.2 and up, ::1, IPv4-mapped)
// goes on without a verdict and without a Received-SPF line that would claim one.
TEST_F(MailSpf, ALoopbackPeerIsNotJudged) {
  SPFSettings spf;
  spf.enabled = true;
  for (const wchar_t* peer : {L"127.0.0.2", L"127.1.2.3", L"::1", L"::ffff:127.0.0.2"}) {
    sessiontest::OfflineSession session(Snapshot(spf), peer);
    session.Feed("EHLO client.test\r\n");
    EXPECT_EQ(session.Feed("MAIL FROM:<s@fail.test>\r\n"), "250 <s@fail.test> Sender OK\r\n") << peer;
    EXPECT_TRUE(session.Data().extraEnvelopeLines.empty()) << peer;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
