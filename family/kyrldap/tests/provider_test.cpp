// The libldap provider against a real slapd on loopback: lookups, escaping, paged full loads past the
// server's size limit, binds, probes, and a server that goes away and comes back.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "family/kyrldap/CLDAPProviderFactory.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/SlapdServer.h"

namespace {

using harness::SlapdServer;

// The full-load test expects this many entries plus the odd one.
constexpr int kPeople = 1200;
// Holds parentheses, an asterisk and a backslash, so a lookup for it only succeeds when every one
// is escaped.
const char kOddMail[] = "odd(1)*\\x@example.test";

class LdapProvider : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One server serves the whole suite through the static pointer; the restart test stops and
    // starts this same instance.
    server = new SlapdServer(SlapdServer::PersonEntries(kPeople, "user", "example.test") +
                             SlapdServer::PersonEntry("odd", kOddMail));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  static CLDAPProfile Profile() {
    CLDAPProfile profile;
    profile.SetName(L"Test");
    profile.SetServerName(L"127.0.0.1");
    // The port comes from the running server, so the suite must have started it first.
    profile.SetPortNo(server->Port());
    profile.SetSearchBase(L"dc=example,dc=test");
    profile.SetUserName(L"cn=reader,dc=example,dc=test");
    profile.SetPassword(L"reader-secret");
    profile.SetLogOn(CLDAPProfile::LOGON_SIMPLE_DN);
    profile.SetGroupObjectName(L"organizationalUnit");
    profile.SetOrgUnitName(L"people");
    profile.SetTimeOut(5);
    return profile;
  }

  // Entries found for one address, as a lookup asks.
  static int Lookup(ILDAPProvider& provider, const CLDAPProfile& profile, const std::wstring& address, bool& ran) {
    // The search template travels inside the results array.
    CLDAPResult searchTemplate;
    CLDAPAttribute mail(L"mail");
    mail.AddValue(CString(address));
    searchTemplate.AddAttribute(mail);
    CamTypedPtrArray<CLDAPResult> results;
    results.Add(&searchTemplate);
    // Search replaces the array's contents with the entries found, and `ran` tells whether the
    // search took place at all.
    ran = provider.Search(profile, results);
    // The template was taken out, not deleted.
    for (int i = 0; i < results.GetSize(); ++i) EXPECT_NE(results.GetAt(i), &searchTemplate);
    return results.GetSize();
  }

  static SlapdServer* server;
};

SlapdServer* LdapProvider::server = nullptr;

TEST_F(LdapProvider, FindsKnownAddressesAndNothingThroughFilterSyntax) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  ILDAPProvider* provider = factory.GetProvider();
  ASSERT_NE(provider, nullptr);
  const CLDAPProfile profile = Profile();
  // The error text is narrowed to std::string for the failure message only.
  ASSERT_NE(provider->Connect(profile), 0) << std::string(provider->GetLastErrorText().begin(),
                                                          provider->GetLastErrorText().end());
  struct Case {
    std::wstring address;
    int entries;
  };
  // Inputs shaped as filter syntax must match no entry, while the odd address matches itself only
  // when spelled exactly.
  const Case cases[] = {
      {L"user7@example.test", 1},
      {L"USER7@EXAMPLE.TEST", 1},  // mail matches without regard to case
      {L"nobody@example.test", 0},
      {L"*@example.test", 0},
      {L"*", 0},
      {L"a)(mail=*@example.test", 0},
      {L"user1@example.test)(|(mail=*", 0},
      {L"user1@example.test\\", 0},
      {L"odd(1)*\\x@example.test", 1},  // the special characters match themselves
      {L"odd(1)?\\x@example.test", 0},
  };
  for (const Case& c : cases) {
    bool ran = false;
    EXPECT_EQ(Lookup(*provider, profile, c.address, ran), c.entries) << std::string(c.address.begin(), c.address.end());
    EXPECT_TRUE(ran);
  }
}

TEST_F(LdapProvider, FullLoadPagesPastTheServerSizeLimit) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  CLDAPProfile profile = Profile();
  // A limit of 0, one under the total and one near it must each still bring back every entry.
  for (const int pageSize : {0, 200, 1000}) {
    profile.SetResultLimit(pageSize);
    CamTypedPtrArray<CLDAPResult> results;
    ASSERT_TRUE(factory.GetProvider()->Search(profile, results)) << pageSize;
    ASSERT_EQ(results.GetSize(), kPeople + 1) << pageSize;
    std::set<std::wstring> addresses;
    for (int i = 0; i < results.GetSize(); ++i) {
      ASSERT_NE(results.GetAt(i)->GetEmailAddress(), nullptr);
      addresses.insert(results.GetAt(i)->GetEmailAddress());
    }
    // Collecting into a set shows no entry came twice across pages.
    EXPECT_EQ(addresses.size(), static_cast<size_t>(kPeople + 1));
    EXPECT_EQ(addresses.count(L"user1199@example.test"), 1u);
  }
}

TEST_F(LdapProvider, BindFailuresAreReportedWithoutThePassword) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 0);
  ILDAPProvider* provider = factory.GetProvider();
  CLDAPProfile profile = Profile();
  profile.SetPassword(L"Wrong-Pa55word");
  // A wrong password makes Connect return 0 and leaves the provider disconnected.
  EXPECT_EQ(provider->Connect(profile), 0);
  EXPECT_FALSE(provider->IsConnected());
  const std::wstring error = provider->GetLastErrorText();
  EXPECT_NE(error.find(L"bind"), std::wstring::npos);
  // The error names the bind but never echoes the password.
  EXPECT_EQ(error.find(L"Wrong-Pa55word"), std::wstring::npos);

  profile.SetLogOn(CLDAPProfile::LOGON_ANONYMOUS);
  // Anonymous logon ignores the wrong password and connects.
  EXPECT_NE(provider->Connect(profile), 0);
  provider->Disconnect();
  EXPECT_FALSE(provider->IsConnected());
}

TEST_F(LdapProvider, ProbesSucceedOnAHealthyServerAndFailOnAMissingOne) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_STATUS_PROBES, 1);
  ILDAPProvider* provider = factory.GetProvider();
  CLDAPProfile profile = Profile();
  EXPECT_NE(provider->CheckConnection(profile), 0);
  EXPECT_NE(provider->CheckSearchBase(profile), 0);
  for (const int code : {8, 12, 9}) EXPECT_NE(provider->CheckSearch(profile, code), 0) << code;
  // Unlike the three codes above, code 77 makes CheckSearch fail.
  EXPECT_EQ(provider->CheckSearch(profile, 77), 0);

  CLDAPProfile badBase = profile;
  badBase.SetSearchBase(L"dc=missing,dc=test");
  EXPECT_EQ(provider->CheckSearchBase(badBase), 0);
  CLDAPProfile noMail = profile;
  noMail.SetOrgUnitName(L"nobody-here");
  // With an org unit that holds no entries, the search check with code 9 fails.
  EXPECT_EQ(provider->CheckSearch(noMail, 9), 0);
  provider->Disconnect();

  CLDAPProfile down = profile;
  // Points at a loopback port where nothing is listening.
  down.SetPortNo(harness::FreeLoopbackPort());
  EXPECT_EQ(provider->CheckConnection(down), 0);
  // A factory built with type 5 yields no provider.
  EXPECT_EQ(CLDAPProviderFactory(5, 1).GetProvider(), nullptr);
}

TEST_F(LdapProvider, ASearchAfterTheServerCameBackConnectsAgain) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  ILDAPProvider* provider = factory.GetProvider();
  const CLDAPProfile profile = Profile();
  bool ran = false;
  ASSERT_EQ(Lookup(*provider, profile, L"user3@example.test", ran), 1);
  server->Stop();
  // While the server is down, the lookup finds nothing and reports that no search ran.
  EXPECT_EQ(Lookup(*provider, profile, L"user3@example.test", ran), 0);
  EXPECT_FALSE(ran);
  // Restarting the shared server matters for any later test in the suite. The provider reconnects
  // on its own, without a new Connect call.
  server->Start();
  EXPECT_EQ(Lookup(*provider, profile, L"user3@example.test", ran), 1);
  EXPECT_TRUE(ran);
}

}  // namespace
