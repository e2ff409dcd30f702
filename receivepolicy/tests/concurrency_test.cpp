// Sixteen threads opening and closing guards at once, for one shared IP and for an IP of their own, while
// they feed the shared IP's DoS and DHA records and a sweeper lifts blocks: the counts come back to zero and
// no event is lost. Built once under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "receivepolicy/ConnectionCountManager.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/IPTrustStateManager.h"
#include "receivepolicy/tests/PolicyTestSupport.h"

namespace {

using namespace policytest;

// With 16 threads and 200 rounds, each counter checked at the end expects 16 × 200 = 3200.
constexpr int kThreads = 16;
constexpr int kRounds = 200;
// The one IP every thread opens a guard for. The connection counts and trust records are
// process-wide, so all threads contend on its entry.
const std::wstring kShared = L"45.33.32.156";

std::wstring ownIP(int thread) { return L"8.8.4." + std::to_wstring(thread + 1); }

TEST(ConcurrencyTest, GuardsOpenAndCloseFromSixteenThreads) {
  // Clears the process-wide per-IP records and connection counts left by other tests.
  ConnectionGuard::blat();
  ReceiveServiceConfig config;
  config.setIsDOSDetectionEnabled(true);
  config.setMaxIncompleteSessions(1000000);  // counted, never blocked
  config.setIsDHADetectionEnabled(true);
  // With both DHA limits this high, the invalid recipients below are recorded but never reach a
  // block.
  config.setMaxInvalidAddrsPerConForDHA(1000000);
  config.setMaxInvalidAddrsPerIPForDHA(1000000);
  TableChecker checker;  // nothing listed; lookups still run on every thread
  config.setIsDNSBlackListingEnabled(true);
  TableResolver resolver;
  const int64_t now = 1700000000;

  // The latch counts the 16 workers plus the sweeper, so all seventeen start their loops together.
  std::latch start(kThreads + 1);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> highestSharedCount{0};
  std::atomic<int> roundsDone{0};
  // Bounds the run time. The assertion on roundsDone then reports a run that the bound cut short.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        auto shared = std::make_unique<ConnectionGuard>(config, &checker);
        auto own = std::make_unique<ConnectionGuard>(config, &checker);
        for (ConnectionGuard* guard : {shared.get(), own.get()}) {
          guard->setResolver(&resolver);
          guard->setClock(new ManualClock(&now));
        }
        shared->setPeerIPAndName(kShared, 25);
        own->setPeerIPAndName(ownIP(t), 25);
        // Samples the shared IP's count while this thread's shared guard is still open, so every
        // sample is at least 1.
        unsigned seen = ConnectionCountManager().getConnectionCount(kShared);
        unsigned highest = highestSharedCount.load();
        // Raises the recorded maximum to `seen`. compare_exchange_weak reloads `highest` on
        // failure, and the loop stops once the stored value is already at least `seen`.
        while (seen > highest && !highestSharedCount.compare_exchange_weak(highest, seen)) {
        }
        // Each round adds one DHA event and one DoS event to the shared IP, so the totals must be
        // exactly 3200 each.
        shared->addInvalidAddresses(1);
        shared->sessionTerminatedEarly();
        (void)shared->getBlockState();
        own->incrementMessagesRecieved();
        // Destroying both guards hands back their counts, which must net out to zero at the end.
        shared.reset();
        own.reset();
        roundsDone.fetch_add(1);
      }
    });
  }
  std::thread sweeper([&] {
    start.arrive_and_wait();
    std::list<std::wstring> released;
    // The sweeper only exercises concurrent access: with the limits above nothing is ever blocked,
    // so there is nothing for it to lift.
    for (int i = 0; i < 100000 && !stop.load(); ++i) ConnectionGuard::cleanIPs(now, released);
  });
  for (std::thread& thread : threads) thread.join();
  // Set after every worker has joined, so the sweeper runs for the whole of the workers' activity.
  stop = true;
  sweeper.join();

  ASSERT_EQ(roundsDone.load(), kThreads * kRounds) << "the time bound cut the run short";
  ConnectionCountManager counts;
  EXPECT_EQ(counts.getTotalConnections(), 0u);
  EXPECT_EQ(counts.getConnectionCount(kShared), 0u);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts.getConnectionCount(ownIP(t)), 0u) << t;
  EXPECT_GE(highestSharedCount.load(), 1u);
  // Each thread holds at most one shared guard at a time, so the count can never exceed 16.
  EXPECT_LE(highestSharedCount.load(), static_cast<unsigned>(kThreads));

  const auto record = IPTrustStateManager().getIPTrustState(kShared);
  EXPECT_EQ(record->getState(), IPTrustState::NONE);
  EXPECT_EQ(record->countDoSEvents(), static_cast<size_t>(kThreads * kRounds)) << "no DoS event lost";
  EXPECT_EQ(record->countDHAEvents(), static_cast<size_t>(kThreads * kRounds)) << "no DHA event lost";
  // One lookup per guard, made when the guard was opened: 2 × 16 × 200 = 6400. The getBlockState
  // call in each round adds none.
  EXPECT_EQ(checker.asked.size(), static_cast<size_t>(2 * kThreads * kRounds));
  ConnectionGuard::blat();
}

}  // namespace
