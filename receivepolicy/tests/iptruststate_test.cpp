// The per-IP registries: connection counts, trust records with their one-hour event windows, and the sweep
// that lifts expired blocks.
#include "receivepolicy/IPTrustState.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "receivepolicy/ConnectionCountManager.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/IPTrustStateManager.h"

namespace {

// ConnectionGuard::blat runs before and after every test because the counts and trust records
// built here are reached from any manager handle, not only the one that made them, so a test would
// otherwise start with another's entries.
class PerIPRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ConnectionGuard::blat(); }
  void TearDown() override { ConnectionGuard::blat(); }
};

TEST_F(PerIPRegistryTest, ConnectionCounts) {
  ConnectionCountManager counts;
  counts.addConnection(L"1.2.3.4");
  counts.addConnection(L"1.2.3.4");
  ConnectionCountManager().addConnection(L"5.6.7.8");  // another handle, the same counts
  EXPECT_EQ(counts.getConnectionCount(L"1.2.3.4"), 2u);
  EXPECT_EQ(counts.getConnectionCount(L"5.6.7.8"), 1u);
  EXPECT_EQ(counts.getConnectionCount(L"9.9.9.9"), 0u);
  EXPECT_EQ(counts.getTotalConnections(), 3u);

  counts.removeConnection(L"9.9.9.9");
  EXPECT_EQ(counts.getTotalConnections(), 3u) << "an IP never added changes nothing";
  counts.removeConnection(L"1.2.3.4");
  EXPECT_EQ(counts.getConnectionCount(L"1.2.3.4"), 1u);
  counts.removeConnection(L"1.2.3.4");
  // Three removals against two additions: the count stops at zero and the total falls from 3 to 1,
  // so the surplus removal takes nothing from 5.6.7.8.
  counts.removeConnection(L"1.2.3.4");
  EXPECT_EQ(counts.getConnectionCount(L"1.2.3.4"), 0u);
  EXPECT_EQ(counts.getTotalConnections(), 1u);

  counts.clear();
  EXPECT_EQ(counts.getTotalConnections(), 0u);
  EXPECT_EQ(counts.getConnectionCount(L"5.6.7.8"), 0u);
}

// One window case: the older event is stamped 100000 - olderEvent, the newer one at 100000, and
// expected is how many survive.
struct WindowCase {
  int64_t olderEvent;  // seconds before the newest event
  size_t expected;
};

TEST_F(PerIPRegistryTest, EventsOutsideTheLastHourAreDropped) {
  // The window is inclusive: at 3600 the older event sits at 96400, exactly one hour back, and
  // still counts; at 3601 it is dropped.
  const WindowCase cases[] = {{0, 2}, {3599, 2}, {3600, 2}, {3601, 1}, {7200, 1}};
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.olderEvent);
    IPTrustState dos(L"1.1.1.1");
    dos.addDoSEvent(100000 - c.olderEvent);
    EXPECT_EQ(dos.addDoSEvent(100000), c.expected);
    EXPECT_EQ(dos.countDoSEvents(), c.expected);

    IPTrustState dha(L"2.2.2.2");
    // A batch of three at one time, so with it inside the window the newer call returns 3 + 1 = 4,
    // and 1 once it has aged out.
    dha.addDHAEvents(3, 100000 - c.olderEvent);
    EXPECT_EQ(dha.addDHAEvents(1, 100000), c.expected == 2 ? 4u : 1u);
    EXPECT_EQ(dha.countDoSEvents(), 0u) << "the two sets are separate";
  }
}

TEST_F(PerIPRegistryTest, TenEventsWithinAnHourCountTen) {
  IPTrustState state(L"1.1.1.1");
  for (int i = 0; i < 10; ++i) state.addDoSEvent(1000 + i * 360);
  EXPECT_EQ(state.countDoSEvents(), 10u);
  // At 4601 the event at 1000 is 3601 s old and drops, while the one at 1360 is 3241 s old and
  // stays, so the count holds at ten.
  state.addDoSEvent(1000 + 3601);
  EXPECT_EQ(state.countDoSEvents(), 10u) << "the first event is gone, the new one counts";
}

TEST_F(PerIPRegistryTest, ClearingTheStateForgetsEvents) {
  IPTrustState state(L"1.1.1.1");
  state.addDoSEvent(10);
  state.addDHAEvents(4, 10);
  // A DHA block with expiry 500 leaves both event sets in place; only the return to NONE empties
  // them.
  state.setState(IPTrustState::DHA, 500);
  EXPECT_EQ(state.countDHAEvents(), 4u) << "a block keeps its events";
  EXPECT_EQ(state.getExpiry(), 500);
  state.setState(IPTrustState::NONE, 0);
  EXPECT_EQ(state.countDoSEvents(), 0u);
  EXPECT_EQ(state.countDHAEvents(), 0u);
}

// getIPTrustState hands out one shared record per IP, made with state NONE on first lookup and
// returned as the same pointer from any manager; clear drops the registry's hold only, so old
// holders keep their record.
TEST_F(PerIPRegistryTest, RecordsAreSharedAndCreatedOnFirstUse) {
  IPTrustStateManager manager;
  const auto first = manager.getIPTrustState(L"1.2.3.4");
  EXPECT_EQ(first->getState(), IPTrustState::NONE);
  EXPECT_EQ(first->getIP(), L"1.2.3.4");
  first->setState(IPTrustState::DOS, 99);
  EXPECT_EQ(IPTrustStateManager().getIPTrustState(L"1.2.3.4"), first);
  EXPECT_NE(manager.getIPTrustState(L"1.2.3.5"), first);

  manager.clear();
  EXPECT_EQ(first->getState(), IPTrustState::DOS) << "a record held by a guard outlives clear";
  EXPECT_EQ(manager.getIPTrustState(L"1.2.3.4")->getState(), IPTrustState::NONE);
}

// cleanIPs lifts a block only when its expiry is strictly below the time passed in, writes NONE
// and expiry 0, and appends the IP to the list; a lifted record is not reported again.
TEST_F(PerIPRegistryTest, SweepLiftsExpiredBlocksOnce) {
  IPTrustStateManager manager;
  manager.getIPTrustState(L"10.0.0.1")->setState(IPTrustState::DOS, 1000);  // expired
  manager.getIPTrustState(L"10.0.0.2")->setState(IPTrustState::DHA, 999);   // expired
  manager.getIPTrustState(L"10.0.0.3")->setState(IPTrustState::DHA, 2000);  // still running
  manager.getIPTrustState(L"10.0.0.4")->setState(IPTrustState::DOS, 1001);  // expiry == now: still running
  manager.getIPTrustState(L"10.0.0.5");                                     // never blocked

  std::list<std::wstring> released;
  ConnectionGuard::cleanIPs(1001, released);
  EXPECT_EQ(released, (std::list<std::wstring>{L"10.0.0.1", L"10.0.0.2"}));
  EXPECT_EQ(manager.getIPTrustState(L"10.0.0.1")->getState(), IPTrustState::NONE);
  EXPECT_EQ(manager.getIPTrustState(L"10.0.0.1")->getExpiry(), 0);
  EXPECT_EQ(manager.getIPTrustState(L"10.0.0.3")->getState(), IPTrustState::DHA);

  std::list<std::wstring> again;
  ConnectionGuard::cleanIPs(1001, again);
  EXPECT_TRUE(again.empty()) << "a released record is reported once";
  // again is still empty here, so after the sweep at 1002 it holds just the record whose expiry of
  // 1001 has now passed.
  ConnectionGuard::cleanIPs(1002, again);
  EXPECT_EQ(again, (std::list<std::wstring>{L"10.0.0.4"}));
}

}  // namespace
