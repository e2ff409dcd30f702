// The reverse-DNS verdicts of MAIL against a real reverse zone served by dnsmasq: a peer whose PTR name
// matches its HELO name, one whose PTR name differs, and one without a PTR record, under each reverse-DNS
// action. The refusal is the 421 that closes the session; a logged finding leaves the session going with its
// record made.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "family/sysconfig/DomainList.h"
#include "platform/registry/Registry.h"
#include "receiveservice/tests/ScriptedSessionTest.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using sessiontest::ScriptedConnection;

constexpr const char* kNamed = "192.0.2.10";    // PTR mail.client.test
constexpr const char* kNameless = "192.0.2.11";  // no PTR record
constexpr const char* kAccepted = "250 <s@example.org> Sender OK\r\n";
constexpr const char* kNoPtr = "421 mx.test has refused your connection because your server did not have a PTR record.\r\n";
constexpr const char* kMismatch =
    "421 mx.test has refused your connection because your HELO string did not match your PTR record\r\n";

class PtrVerdicts : public sessiontest::ScriptedSessionTest {
 protected:
  static void SetUpTestSuite() {
    harness::DnsmasqRecords records;
    records.ptrRecords = {"10.2.0.192.in-addr.arpa,mail.client.test"};
    dns = new harness::DnsmasqServer(records);
    // The policy's resolver takes its server from the registry when it is first used.
    char port[16];
    std::snprintf(port, sizeof port, "%08x", static_cast<unsigned>(dns->Port()));
    ASSERT_EQ(0, amwin::RegImportText(std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email "
                                                  "Filter\\DNS]\r\n\"Server\"=\"127.0.0.1\"\r\n\"Port\"=dword:") +
                                      port + "\r\n\"TimeoutMs\"=dword:000003e8\r\n"));
  }
  static void TearDownTestSuite() {
    delete dns;
    dns = nullptr;
  }

  static harness::DnsmasqServer* dns;
};

harness::DnsmasqServer* PtrVerdicts::dns = nullptr;

TEST_F(PtrVerdicts, MailIsRefusedOrLoggedByTheReverseDnsAction) {
  const struct {
    const char* name;
    const char* peer;
    const char* helo;
    ReceiveServiceConfig::DNSAction action;
    const char* reply;  // to MAIL
    bool closed;
    int deniedKind;  // the one denied-connection record made; -1: none
    bool lookup = true;
    bool excluded = false;  // the peer is in the reverse-DNS exclusion list
  } rows[] = {
      {"PTR matches the HELO name", kNamed, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_BOTH, kAccepted,
       false, -1},
      {"PTR matches the HELO name in another case", kNamed, "Mail.Client.TEST", ReceiveServiceConfig::DNS_REJECT_BOTH,
       kAccepted, false, -1},
      {"PTR differs, mismatch refused", kNamed, "other.test", ReceiveServiceConfig::DNS_REJECT_MISMATCH, kMismatch,
       true, 2},
      {"PTR differs, both refused", kNamed, "other.test", ReceiveServiceConfig::DNS_REJECT_BOTH, kMismatch, true, 2},
      {"PTR differs, only a missing record refused", kNamed, "other.test",
       ReceiveServiceConfig::DNS_REJECT_NO_RECORD, kAccepted, false, 0},
      {"PTR differs, logged", kNamed, "other.test", ReceiveServiceConfig::DNS_LOG_BOTH, kAccepted, false, 0},
      {"no PTR, missing record refused", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_NO_RECORD,
       kNoPtr, true, 2},
      {"no PTR, both refused", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_BOTH, kNoPtr, true, 2},
      {"no PTR, only a mismatch refused", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_MISMATCH,
       kAccepted, false, 0},
      {"no PTR, logged", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_LOG_ONLY, kAccepted, false, 0},
      {"no PTR, name lookup off", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_BOTH, kAccepted,
       false, -1, false},
      {"no PTR, peer excluded from the lookup", kNameless, "mail.client.test", ReceiveServiceConfig::DNS_REJECT_BOTH,
       kAccepted, false, -1, true, true},
      {"the local host", "127.0.0.1", "other.test", ReceiveServiceConfig::DNS_REJECT_BOTH, kAccepted, false, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsClientNameLookupEnabled(row.lookup);
      snapshot.config.setDNSAction(row.action);
      DomainList excluded;
      if (row.excluded) excluded.push_back(L"192.0.2.11");
      snapshot.config.setDNSExclusionList(excluded);
    });
    std::unique_ptr<ScriptedConnection> conn = Connect(row.peer);
    ASSERT_EQ(conn->Wire().substr(0, 12), "220 mx.test ");
    ASSERT_EQ(Exchange(*conn, std::string("EHLO ") + row.helo + "\r\n").substr(0, 4), "250-");
    EXPECT_EQ(Exchange(*conn, "MAIL FROM:<s@example.org>\r\n"), row.reply);
    EXPECT_EQ(conn->IsClosed(), row.closed);
    EXPECT_EQ(conn->GetDeniedMask(), row.deniedKind < 0 ? 0u : 1u << row.deniedKind);
    if (row.closed) continue;
    // A logged finding is recorded once; the transaction goes on.
    EXPECT_EQ(Exchange(*conn, "RCPT TO:<a@example.com>\r\n"), "250 <a@example.com> Recipient OK\r\n");
    EXPECT_EQ(Exchange(*conn, "MAIL FROM:<t@example.org>\r\n"), "250 <t@example.org> Sender OK\r\n");
    EXPECT_EQ(conn->GetDeniedMask(), row.deniedKind < 0 ? 0u : 1u << row.deniedKind);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
