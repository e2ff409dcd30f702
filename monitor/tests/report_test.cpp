// Each service's section of the configuration report against a golden file: every line, the twins chosen
// by their switches, list lines per entry, and the quirks the report has always had (a blank after "Use TLS
// in MX", the greeting ending in "\n" alone, "DSN record", line 9 following the client-name lookup).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "family/bytebuf/amB64Crypto.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/propstore/DataManager.h"
#include "family/sysconfig/ItemCodec.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/afx/AfxList.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

// The file is read in binary so that "\r\n" and a lone "\n" are compared byte for byte. If the
// file cannot be opened, the stream fails and the result is an empty string.
std::string Golden(const char* name) {
  fs::path path = fs::path(std::getenv("AM_SOURCE_DIR")) / "monitor" / "tests" / "golden" / name;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares with the golden file; on a difference the text is left in the installation root to look at.
void ExpectGolden(const char* name, const CString& text) {
  // The report is converted to UTF-8 because the golden files are compared as raw bytes.
  const std::string actual = amwin::ToUtf8(text.GetStdString());
  if (actual != Golden(name)) {
    // The text is written under AM_ROOT only when it differs. The EXPECT_EQ below still reports
    // the failure with the file name.
    std::ofstream(fs::path(std::getenv("AM_ROOT")) / name, std::ios::binary) << actual;
  }
  EXPECT_EQ(Golden(name), actual) << name;
}

// Log nodes "<prefix>1".."<prefix>count", enabled as the bits of `enabled` say (bit 0 = node 1).
void LogNodes(DataManager& config, const wchar_t* prefix, int count, int enabled) {
  // Node n takes bit n-1. For example, count 5 with 0b10100 enables nodes 3 and 5 and disables
  // nodes 1, 2 and 4. Every node from 1 to count gets an explicit Enable value, including 0.
  for (int n = 1; n <= count; ++n) {
    std::wstring node = prefix + std::to_wstring(n);
    config.UpdateData(node.c_str(), L"Enable", (enabled >> (n - 1)) & 1);
  }
}

void Add(CStringList& list, std::initializer_list<const wchar_t*> entries) {
  // Entries go in at the tail in the order given, which is the order the report's list lines take.
  for (const wchar_t* entry : entries) list.AddTail(entry);
}

class Report : public ::testing::Test {
 protected:
  // The installation root is prepared once for the suite, before any report is built.
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  // A new DataManager is made for each test, so log nodes written by one test never reach another.
  DataManager config_{false};
};

TEST_F(Report, Receive) {
  LogNodes(config_, L"ReceiveLogObject", 5, 0b00101);  // 0 and 2 on, 4 off
  CStringList monikers;
  Add(monikers, {L"corp", L"branch"});
  config_.UpdateData(L"LDAPConnections", L"Moniker", monikers);
  // Log nodes and LDAP monikers go in through config_ and are read by ReadLogData and
  // ReadConfigData. The settings that follow are set on the config that getConfig returns by
  // reference, so the next GetConfigText sees them.
  CReceiveServiceParams receive(1);
  receive.ReadLogData(&config_);
  receive.ReadConfigData(&config_);
  ReceiveServiceConfig& c = receive.getConfig();
  c.setRecievedPath(L"/var/amgate/queue/received/");
  c.setSMTPPort(25);
  c.setUseDefaultComputerName(false);
  c.setComputerNameToUse(L"mx.example.test");
  c.setIsSMTPSEnabled(true);
  c.setSMTPSPort(465);
  c.setGreetingText(L"Welcome to the gateway");
  c.setIsMaxMessagesPerConnectionEnabled(true);
  c.setMaxMessagesPerConnection(20);
  c.setIsClientNameLookupEnabled(true);
  c.setDNSAction(ReceiveServiceConfig::DNS_REJECT_MISMATCH);
  c.setIsBangRoutingDisabled(true);
  c.setIsSourceRoutingDisabled(false);
  c.setIsQuotedRoutingDisabled(true);
  c.setIsPercentHackDisabled(false);
  c.setMaxActiveConnections(200);
  c.setIsMaxRelayConnectionsEnabled(true);
  c.setMaxRelayConnections(50);
  c.setIsMaxUnknownConnectionsEnabled(false);
  c.setMaxUnknownConnections(5);
  c.setSMTPTimeout(120);
  c.setIsMaxFileSizeLimited(true);
  c.setMaxMessageSize(30);
  c.setIsMaxLimitPerConnectionEnabled(false);
  c.setMaxDataPerConnection(100);
  c.setIsAuthLoginEnabled(true);
  c.setIsAuthPlainEnabled(false);
  c.setIsAuthCRAMMD5Enabled(true);
  c.setIsPipeliningEnabled(true);
  c.setIsChunkingEnabled(false);
  c.setIsTLSEnabled(true);
  c.setProtectedDomains({ProtectedDomain(L"example.test", L"postmaster@example.test"), ProtectedDomain(L"b.test", L"")});
  // A mail relay is built from one ';'-separated text.
  c.setMailRelays({MailRelay(L"192.168.10.0/24;Office;0;0;1")});
  c.setDenyConnectionsFromOtherIPs(false);
  c.setBlackListedDomains({BlackListedDomain(L"spam.test", L"bad")});
  c.setBlackListExclusions({BlackListExclusion(L"ok@spam.test", BlackListExclusion::SENDER)});
  c.setDNSExclusionList({L"10.0.0.1"});
  c.setIsDNSBlackListingEnabled(true);
  c.setIsOnlyLogIfBlackListedEnabled(false);
  c.setRBLServerList({L"zen.example.test", L"bl.example.test"});
  c.setRBLExclusionList({L"10.0.0.2"});
  c.setIsDHADetectionEnabled(true);
  c.setMaxInvalidAddrsPerConForDHA(10);
  c.setMaxInvalidAddrsPerIPForDHA(30);
  c.setDHAAction(ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
  c.setDHAHoursToBlock(4);
  c.setDHAExclusionList({L"10.0.0.3"});
  c.setIsDOSDetectionEnabled(false);
  c.setMaxIncompleteSessions(15);
  c.setDOSAction(ReceiveServiceConfig::DOS_LOG_ONLY);
  c.setDOSExcludeList({});
  c.setAuthenticatedUsers({AuthenticatedUser(L"roamer", L"pw")});
  EmailAuthenticationObjects objects;
  objects.setObject(L"SPF", L"enabled=1,truesource=1,fail=reject");
  c.setEmailAuthenticationObjects(objects);
  ExpectGolden("receive.txt", receive.GetConfigText());

  // The other twins.
  c.setIsClientNameLookupEnabled(false);
  // The second pass switches each setting to its other twin and checks only the affected lines by
  // search, because the golden file holds only the first twin.
  c.setIsOnlyLogIfBlackListedEnabled(true);
  c.setDHAAction(ReceiveServiceConfig::DHA_LOG_ONLY);
  c.setDOSAction(ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
  c.setDOSBlockHours(2);
  // The text is taken once after all five changes. With client-name lookup off, both the
  // AlwaysCheckPDSendIP line and the reverse DNS line read "Disabled".
  const std::wstring text = receive.GetConfigText().GetStdString();
  for (const wchar_t* line : {L"AlwaysCheckPDSendIP:\t\tDisabled\r\n", L"Reverse DNS Lookup:\t\tDisabled\r\n",
                              L"Action taken if DNS Blacklist lookup failed:\tLog only\r\n",
                              L"Action taken if DHA is detected:\tLog only\r\n",
                              L"Action taken if DoS is detected:\tDeny connections from IP for 2 hour(s)\r\n"}) {
    EXPECT_NE(std::wstring::npos, text.find(line)) << amwin::ToUtf8(line);
  }
  // Lookup is switched back on so that the reverse DNS line shows the action. Each action has its
  // own wording, including the "DSN record" spelling.
  c.setIsClientNameLookupEnabled(true);
  for (auto [action, line] :
       {std::pair{ReceiveServiceConfig::DNS_REJECT_NO_RECORD, L"Enabled, deny if no DNS record.\r\n"},
        std::pair{ReceiveServiceConfig::DNS_REJECT_BOTH,
                  L"Enabled, deny if no DNS record or DSN record fails to match HELO string.\r\n"},
        std::pair{ReceiveServiceConfig::DNS_LOG_BOTH, L"Enabled, logging only.\r\n"}}) {
    c.setDNSAction(action);
    // The whole "Reverse DNS Lookup:" prefix is part of the search, so a match elsewhere in the
    // report cannot pass the check.
    EXPECT_NE(std::wstring::npos,
              receive.GetConfigText().GetStdString().find(std::wstring(L"Reverse DNS Lookup:\t\t") + line));
  }
}

TEST_F(Report, Send) {
  LogNodes(config_, L"SendLogObject", 3, 0b001);
  // Only the log nodes come from config_ here. Every setting the report prints is set directly
  // below.
  CSendServiceParams send(2);
  send.ReadLogData(&config_);
  SendServiceConfig& c = send.getConfig();
  c.setProcessedPath(L"/var/amgate/queue/processed/");
  c.setMaxOutConnects(40);
  c.setMaxConnectsPerIP(4);
  c.setTimeout(90);
  c.setIsMaxMessagesPerConnectEnabled(true);
  c.setMaxMessagesPerConnect(100);
  c.setIsCustomDomainNameEnabled(true);
  c.setCustomDomainName(L"out.example.test");
  c.setAdminEmail(L"admin@example.test");
  c.setIsPipeliningEnabled(false);
  c.setIsChunkingEnabled(true);
  c.setIsMXLookupEnabled(true);
  c.setIsDirectConnectEnabled(false);
  c.setIsMXCachingEnabled(true);
  c.setMXCacheTime(24);
  c.setIsNEDCachingEnabled(false);
  c.setNEDCacheTime(2);
  c.setIsSSLEnabledForMX(true);
  c.setIsDeletionOfDeadMessagesEnabled(false);
  for (int stage = 0; stage < SendServiceConfig::RETRY_STAGES; ++stage) {
    // Stage i gets i+1 and (i+1)*15: stage 0 gets 1 and 15, stage 1 gets 2 and 30. Each stage's
    // line in the golden file is therefore distinct.
    c.setSendRetryParameters(stage, SendRetryParameters(0, false, stage + 1, (stage + 1) * 15));
  }
  MailRoute route(L"partner.test", L"mx.partner.test", 2525, 10);
  route.setIgnoreSubDomains(true);
  route.setIsTLSEnabled(true);
  route.setTLSOption(MailRoute::TLS_SMTPS);
  route.setSMTPSPort(465);
  c.setDomainRoutes({route});
  // The smart host routes are keyed by the name "relay", which is also the name of their single
  // route.
  c.setSmartHostRoutes({{L"relay", {MailRoute(L"relay", L"smarthost.test", 25, 1)}}});
  ExpectGolden("send.txt", send.GetConfigText());

  c.setIsSSLEnabledForMX(false);
  c.setIsDirectConnectEnabled(true);
  const std::wstring text = send.GetConfigText().GetStdString();
  // The search runs into the start of the next line, so it pins that, with TLS for MX disabled,
  // the Delete line follows directly with no blank line.
  EXPECT_NE(std::wstring::npos, text.find(L"Use TLS in MX:\t\t\tDisabled\r\nDelete"));
  EXPECT_NE(std::wstring::npos, text.find(L"Action taken when MX lookup failed: Always try direct connect\r\n"));
}

TEST_F(Report, Rules) {
  // 0b10100 over 5 nodes enables nodes 3 and 5 only.
  LogNodes(config_, L"RulesLogObject", 5, 0b10100);
  CRulesServiceParams rules(3);
  rules.ReadLogData(&config_);
  rules.SetInDirectory(L"/q/in/");
  rules.SetOutDirectory(L"/q/out/");
  rules.SetWorkDirectory(L"/q/work/");
  rules.SetRuleCheckerThreads(2);
  rules.SetTNEFUserName(L"converter");
  rules.SetTNEFConversionServer(L"tnef.example.test");
  rules.SetLocalAdmin(L"postmaster@example.test");
  // The golden file uses the value 2. The values 1 and 0 are checked afterwards by search.
  rules.SetAllowBadFiles(2);
  rules.SetBadFilesPath(L"/q/bad/");
  Add(rules.IsolateQueues(), {L"Spam;/q/spam", L"Virus;/q/virus", L"Empty;/q/empty"});
  // "Spam" gets an administrator entry of joined fields ending in kAllUsers. "Virus" is added as a
  // bare name with no fields.
  rules.QueueAdmins().AddTail(sysconfig::JoinFields({L"Spam", L"ann", CKyrQueuesData::kAllUsers}).c_str());
  rules.QueueAdmins().AddTail(L"Virus");
  const std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
  const std::wstring cipher = amB64Crypto::EncryptAndB64(L"pw", key.c_str());
  // Ann's profile carries an encrypted password together with the key it was encrypted with. Bob's
  // profile has both of these fields empty.
  rules.AdminProfile().AddTail(sysconfig::JoinFields({L"ann", cipher, key, L"ann@example.test", L"7", L"1", L"0"}).c_str());
  rules.AdminProfile().AddTail(sysconfig::JoinFields({L"bob", L"", L"", L"bob@example.test", L"3", L"0", L"0"}).c_str());
  // "Broken;9;" and the "x" in "Empty;2;x;" are short or non-numeric entries. How the report
  // handles them is fixed by the golden file.
  Add(rules.QueueManagement(), {L"Spam;3;1;Virus;", L"Virus;2;0;", L"Empty;1;1;", L"Broken;9;"});
  Add(rules.QueueProfile(), {L"Spam;1;0;6;30;", L"Virus;2;2;00:00;07:00;1;", L"Empty;2;x;"});
  ExpectGolden("rules.txt", rules.GetConfigText());

  for (auto [allow, line] : {std::pair{1, L"Action taken for corrupted messages:\tMove to folder /q/bad/\r\n"},
                             std::pair{0, L"Action taken for corrupted messages:\tSend corrupted messages\r\n"}}) {
    // With 1 the line names the bad files folder set above. With 0 corrupted messages are sent on.
    rules.SetAllowBadFiles(allow);
    EXPECT_NE(std::wstring::npos, rules.GetConfigText().GetStdString().find(line));
  }
  rules.SetTNEFUserName(L"");
  // An empty TNEF user name removes every "TNEF" text from the report, not only the user name
  // line.
  EXPECT_EQ(std::wstring::npos, rules.GetConfigText().GetStdString().find(L"TNEF"));
}

TEST_F(Report, ExchangeServiceAndSink) {
  LogNodes(config_, L"KYRX2KLogObject", 3, 0b100);
  // Node 3 is enabled in both sets: 0b100 over 3 nodes and 0b0100 over 4 nodes.
  LogNodes(config_, L"EventSinkLogObject", 4, 0b0100);
  CExch2kServiceParams exchange(6);
  exchange.ReadLogData(&config_);
  exchange.SetOutDirectory(L"/x/out/");
  exchange.SetSMTPVSPort(587);
  CExch2kSinkParams sink(7);
  sink.ReadLogData(&config_);
  sink.SetInDirectory(L"/x/in/");
  sink.SetSinkLogInternal(1);
  sink.SetSinkLogOutbound(0);
  // The two reports are joined and compared with one golden file, so the sink text must follow the
  // service text directly.
  ExpectGolden("exchange.txt", exchange.GetConfigText() + sink.GetConfigText());
}

}  // namespace
