// The DNS blacklist proxy over the real blacklist engine and a real rbldnsd on loopback serving a blacklist
// zone and a reputation zone: listings, the reputation zone, a server that is down, "log only", and zone
// reloading. The engine module is registered in this test's own registry.
#include "receivepolicy/RBLProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "family/amdns/DnsServerSettings.h"
#include "family/dnsblengine/IDNSBlackListEngine.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/com/ComApi.h"
#include "platform/com/ServerRegistration.h"
#include "receivepolicy/ConnectionGuard.h"
#include "generated/InboundGate_messages.h"
#include "receivepolicy/tests/PolicyTestSupport.h"
#include "tests/harness/RbldnsdServer.h"

namespace {

using namespace policytest;
using namespace inboundgate;
using DI = DNSBlackListCheckerInterface;

const std::wstring kBlacklisted = L"45.33.32.156";
const std::wstring kBadReputation = L"8.8.4.4";
const std::wstring kClean = L"1.1.1.1";

// ASSERT_TRUE inside a void helper only returns from this helper, so a failed registry write here
// does not by itself stop the calling SetUp.
void pointDnsAt(int port) {
  RegistryKey key(amdns::kDnsSettingsKey);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setStringValue(L"Server", L"127.0.0.1"));
  ASSERT_TRUE(key.setDWORDValue(L"Port", static_cast<DWORD>(port)));
  // Each lookup waits at most one second, which bounds the stopped-server test.
  ASSERT_TRUE(key.setDWORDValue(L"TimeoutMs", 1000));
}

class RBLProxyTest : public PolicyTest {
 protected:
  void SetUp() override {
    PolicyTest::SetUp();
#ifdef DNSBL_ENGINE_MODULE
    // Without DNSBL_ENGINE_MODULE defined, every test in the fixture fails here during setup.
    ASSERT_EQ(amcom::RegisterInprocServer(CLSID_DNSBlackListEngine, DNSBL_ENGINE_MODULE, L"DNS blacklist engine"),
              S_OK);
#else
    FAIL() << "the DNS blacklist engine module (target DNSBLEngine) was not built";
#endif
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Set only after CoInitializeEx succeeds, so TearDown calls CoUninitialize only when there is
    // an entry to balance.
    comEntered = true;
    // A test that cannot start rbldnsd fails here.
    server = std::make_unique<harness::RbldnsdServer>(std::vector<harness::RbldnsZone>{
        {"bl.test", {"45.33.32.0/24", ":127.0.0.2:Listed"}},
        {"key123.rep.test", {"8.8.4.4", ":127.0.0.4:Bad reputation"}},
    });
    // Every test constructs its RBLProxy after this point, so the engine's lookups go to the
    // rbldnsd on loopback at whatever port the harness picked.
    pointDnsAt(server->Port());
    config.setIsDNSBlackListingEnabled(true);
    config.setRBLServerList({L"bl.test"});
    config.setIsAmbrelReputationEnabled(true);
    // The reputation zone is the account key, a dot and the URL ("key123" + "rep.test" gives
    // key123.rep.test), as the added-server record in StartsAndLoadsTheZones shows.
    config.setMRVAccountKey(L"key123");
    config.setMRVURL(L"rep.test");
    // Blocking is the default. Only ConnectionsAreJudgedOnTheListings switches to log only, case
    // by case.
    config.setIsOnlyLogIfBlackListedEnabled(false);
  }
  void TearDown() override {
    if (comEntered) CoUninitialize();
    PolicyTest::TearDown();
  }

  // The guard judges the peer through `checker` and resolves names through the table resolver. The
  // tests read its verdict and its log records right after this returns.
  std::unique_ptr<ConnectionGuard> open(DNSBlackListCheckerInterface& checker, const std::wstring& ip) {
    auto guard = std::make_unique<ConnectionGuard>(config, &checker);
    guard->setResolver(&resolver);
    guard->setPeerIPAndName(ip, 25);
    return guard;
  }

  ReceiveServiceConfig config;
  TableResolver resolver;
  std::unique_ptr<harness::RbldnsdServer> server;
  bool comEntered = false;
};

TEST_F(RBLProxyTest, StartsAndLoadsTheZones) {
  RBLProxy proxy(&config);
  ASSERT_TRUE(proxy.hasEngine());
  EXPECT_TRUE(proxy.isMRVActive());
  const std::vector<LogRecord> records = logged();
  // Start-up writes the started record first, then the reputation zone, then each blacklist zone.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, MSG_BLACKLIST_STARTED);
  EXPECT_EQ(records[0].text, L"Successfully started DNS Black list system");
  EXPECT_EQ(records[1].id, MSG_BLACKLIST_SERVER_ADDED);
  EXPECT_EQ(records[1].text, L"Reputation/DNS Blacklist Lookup - Successfully added server:  key123.rep.test");
  EXPECT_EQ(records[2].text, L"Reputation/DNS Blacklist Lookup - Successfully added server:  bl.test");
}

TEST_F(RBLProxyTest, Verdicts) {
  config.setRBLServerList({L"bl.test."});  // a trailing dot comes back with the listing and is dropped
  config.setMRVURL(L"rep.test.");
  RBLProxy proxy(&config);
  // Discards the start-up records so that each case below sees only the records of its own lookup.
  logged();
  struct Case {
    std::wstring ip;
    DI::RBLBlockState state;
    const wchar_t* zone;
    DWORD record;
  } cases[] = {
      {kBlacklisted, DI::RBL_BLACKLIST_LISTED, L"bl.test", 0},
      {L"45.33.32.7", DI::RBL_BLACKLIST_LISTED, L"bl.test", 0},
      {kBadReputation, DI::RBL_REPUTATION_LISTED, L"key123.rep.test", 0},
      {kClean, DI::RBL_NOT_LISTED, L"", MSG_BLACKLIST_OK},
      {L"45.33.33.1", DI::RBL_NOT_LISTED, L"", MSG_BLACKLIST_OK},
      {L"not an address", DI::RBL_NOT_LISTED, L"", 0},
      {L"2001:4860::8888", DI::RBL_NOT_LISTED, L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ip);
    std::wstring zone;
    EXPECT_EQ(proxy.getBlockState(c.ip, L"peer.example", zone), c.state);
    EXPECT_EQ(zone, c.zone);
    const std::vector<LogRecord> records = logged();
    ASSERT_EQ(records.size(), c.record == 0 ? 0u : 1u);
    if (c.record != 0) {
      EXPECT_EQ(records[0].id, c.record);
      EXPECT_EQ(records[0].text, L"Reputation/DNS Blacklist Lookup says IP address OK for peer.example " + c.ip);
    }
  }
}

TEST_F(RBLProxyTest, ConnectionsAreJudgedOnTheListings) {
  RBLProxy proxy(&config);
  struct Case {
    std::wstring ip;
    bool logOnly;
    ConnectionGuard::BlockState state;
    ConnectionGuard::ActionRequired action;
    const wchar_t* zone;
    DWORD record;
  } cases[] = {
      {kBlacklisted, false, ConnectionGuard::BLOCK_DNS_BLACKLIST, ConnectionGuard::ACTION_BLOCK, L"bl.test",
       MSG_BLACKLIST_REJECTED},
      {kBadReputation, false, ConnectionGuard::BLOCK_REPUTATION, ConnectionGuard::ACTION_BLOCK, L"key123.rep.test",
       MSG_BLACKLIST_REJECTED},
      {kBlacklisted, true, ConnectionGuard::BLOCK_DNS_BLACKLIST, ConnectionGuard::ACTION_LOG_ONLY, L"bl.test",
       MSG_BLACKLIST_LOGGED},
      {kBadReputation, true, ConnectionGuard::BLOCK_REPUTATION, ConnectionGuard::ACTION_LOG_ONLY, L"key123.rep.test",
       MSG_BLACKLIST_LOGGED},
      {kClean, false, ConnectionGuard::BLOCK_NONE, ConnectionGuard::ACTION_NONE, L"", MSG_BLACKLIST_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ip << (c.logOnly ? " log only" : ""));
    // The proxy was built once, but each guard reads the log-only setting from config when it is
    // opened.
    config.setIsOnlyLogIfBlackListedEnabled(c.logOnly);
    logged();
    const auto guard = open(proxy, c.ip);
    EXPECT_EQ(guard->getBlockState(), c.state);
    EXPECT_EQ(guard->getActionRequired(), c.action);
    EXPECT_EQ(guard->getBLname(), c.zone);
    const std::vector<LogRecord> records = logged();
    ASSERT_FALSE(records.empty());
    // The guard may write several records, so only the last one is checked.
    EXPECT_EQ(records.back().id, c.record);
    if (c.record == MSG_BLACKLIST_REJECTED) {
      // The guard's resolver has no name for these addresses, and the rejection text shows it as
      // "Unknown".
      EXPECT_EQ(records.back().text, L"Connection rejected from Unknown " + c.ip + L" by server " + c.zone +
                                         L" - Reputation/DNS Blacklist Lookup Denied Access");
    }
  }
}

TEST_F(RBLProxyTest, AServerThatIsDownAcceptsTheConnection) {
  RBLProxy proxy(&config);
  std::wstring zone;
  ASSERT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_BLACKLIST_LISTED) << "up: listed";
  server->Stop();
  logged();

  // Cleared so the check below shows that the failed lookup left the zone empty.
  zone.clear();
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer.example", zone), DI::RBL_NOT_LISTED);
  EXPECT_EQ(zone, L"");
  std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, MSG_BLACKLIST_LOOKUP_ERROR);
  EXPECT_EQ(records[0].text,
            L"Error performing Reputation/DNS Blacklist Lookup for peer.example 45.33.32.156 - Connection accepted "
            L"anyway.");

  const auto guard = open(proxy, kBlacklisted);
  EXPECT_EQ(guard->getBlockState(), ConnectionGuard::BLOCK_NONE);
  EXPECT_EQ(guard->getActionRequired(), ConnectionGuard::ACTION_NONE);
  records = logged();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().id, MSG_BLACKLIST_LOOKUP_ERROR);
}

TEST_F(RBLProxyTest, ZonesChangeOnResetOnly) {
  RBLProxy proxy(&config);
  // The proxy keeps a pointer to the config it is given. These copies live to the end of the test,
  // so they outlive every lookup that uses them.
  ReceiveServiceConfig reputationOnly = config;
  reputationOnly.setRBLServerList({});
  proxy.setConfig(&reputationOnly);
  std::wstring zone;
  // setConfig alone does not reload the zones: the earlier bl.test listing still answers.
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_BLACKLIST_LISTED) << "setConfig alone";

  proxy.reset();
  zone.clear();
  // After reset, the empty blacklist list removes bl.test, while the reputation zone stays loaded.
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_NOT_LISTED);
  EXPECT_EQ(proxy.getBlockState(kBadReputation, L"peer", zone), DI::RBL_REPUTATION_LISTED);
  EXPECT_TRUE(proxy.isMRVActive());

  // With DNS blacklisting off, its zones are not asked even while the reputation service is on.
  ReceiveServiceConfig blacklistsOff = config;
  blacklistsOff.setIsDNSBlackListingEnabled(false);
  proxy.setConfig(&blacklistsOff);
  proxy.reset();
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_NOT_LISTED);

  // Turning reputation off leaves the MRV inactive after reset, yet bl.test keeps blocking.
  ReceiveServiceConfig reputationOff = config;
  reputationOff.setIsAmbrelReputationEnabled(false);
  proxy.setConfig(&reputationOff);
  proxy.reset();
  EXPECT_FALSE(proxy.isMRVActive());
  EXPECT_EQ(proxy.getBlockState(kBadReputation, L"peer", zone), DI::RBL_NOT_LISTED);
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_BLACKLIST_LISTED);
}

TEST_F(RBLProxyTest, AZoneTheEngineRefusesIsLoggedAndTheOthersStillLoad) {
  config.setRBLServerList({L"bad zone!", L"bl.test"});
  RBLProxy proxy(&config);
  const std::vector<LogRecord> records = logged();
  // The four records are: started, reputation zone added, "bad zone!" refused, and bl.test added.
  // The refused zone does not stop the zones that follow it.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].id, MSG_BLACKLIST_ADD_SERVER_FAILED);
  EXPECT_EQ(records[2].text, L"Reputation/DNS Blacklist Lookup Error - failed to add server: bad zone!");
  EXPECT_EQ(records[3].id, MSG_BLACKLIST_SERVER_ADDED);
  std::wstring zone;
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_BLACKLIST_LISTED);
}

TEST_F(RBLProxyTest, WithoutTheEngineNothingIsListed) {
  // With the engine unregistered, the proxy cannot create it. The proxy logs only the start
  // failure, and every later lookup, reset and guard falls through to "not listed".
  ASSERT_EQ(amcom::UnregisterInprocServer(CLSID_DNSBlackListEngine), S_OK);
  RBLProxy proxy(&config);
  EXPECT_FALSE(proxy.hasEngine());
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, MSG_BLACKLIST_START_FAILED);
  EXPECT_EQ(records[0].text, L"Error starting up DNS Black List system");
  proxy.reset();
  std::wstring zone;
  EXPECT_EQ(proxy.getBlockState(kBlacklisted, L"peer", zone), DI::RBL_NOT_LISTED);
  EXPECT_FALSE(proxy.isMRVActive());
  EXPECT_EQ(open(proxy, kBlacklisted)->getBlockState(), ConnectionGuard::BLOCK_NONE);
}

// Eight threads each make 20 lookups while the main thread reloads the zones ten times. A single
// wrong verdict shows that a lookup ran against a half-loaded zone set.
TEST_F(RBLProxyTest, LookupsOnManyThreadsWhileTheZonesReload) {
  RBLProxy proxy(&config);
  constexpr int kThreads = 8;
  constexpr int kLookups = 20;
  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLookups; ++i) {
        // (i + t) % 2 alternates between listed and clean addresses, so half of each thread's
        // lookups expect a listing.
        const bool listed = (i + t) % 2 == 0;
        std::wstring zone;
        const DI::RBLBlockState state = proxy.getBlockState(listed ? kBlacklisted : kClean, L"peer", zone);
        if (state != (listed ? DI::RBL_BLACKLIST_LISTED : DI::RBL_NOT_LISTED)) ++wrong;
        ++done;
      }
    });
  }
  // A reload holds the write lock throughout: no lookup sees the zones half loaded.
  for (int i = 0; i < 10; ++i) proxy.reset();
  for (std::thread& thread : threads) thread.join();
  // Checks that every lookup finished, so a lookup blocked forever by a reload would show up here.
  EXPECT_EQ(done.load(), kThreads * kLookups);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
