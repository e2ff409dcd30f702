// The class-wide connection id pool and statistics, in a process of their own so that the pool starts
// fresh.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

using fwtest::EchoConnection;

std::unique_ptr<EchoConnection> Allocated() {
  auto connection = std::make_unique<EchoConnection>();
  connection->AllocateConnectionId();
  return connection;
}

TEST(ConnectionIds, PoolHandsOutOldestFreedFirstAndRefillsWhenEmpty) {
  // The first connection of the process gets id 0, the next ones count up.
  auto first = Allocated();
  EXPECT_EQ(first->GetConnectionId(), 0);
  auto second = Allocated();
  EXPECT_EQ(second->GetConnectionId(), 1);
  // A freed id goes to the back of the list: the next connection gets the next unused id.
  first.reset();
  auto third = Allocated();
  EXPECT_EQ(third->GetConnectionId(), 2);
  EXPECT_EQ(amAsyncSocketConnection::GetFreeIdCount(), 5000u - 3u + 1u);

  // With every id in use the list is refilled, so ids repeat among live connections.
  std::vector<std::unique_ptr<EchoConnection>> many;
  while (amAsyncSocketConnection::GetFreeIdCount() > 0) many.push_back(Allocated());
  auto repeated = Allocated();
  EXPECT_EQ(repeated->GetConnectionId(), 0);
  EXPECT_EQ(amAsyncSocketConnection::GetFreeIdCount(), 4999u);
  many.clear();
  repeated.reset();
  second.reset();
  third.reset();
  EXPECT_EQ(amAsyncSocketConnection::GetCurrentConnections(), 0.0);
}

TEST(ConnectionStatistics, CountsAndResetTable) {
  struct Step {
    const char* name;
    int open;      // connections to open (negative: close that many)
    int denied;    // CountDeniedConnection calls
    int accepted;  // CountAcceptedConnection calls
    bool reset;
    double expectedCurrent, expectedTotal, expectedDenied, expectedAccepted;  // total and accepted: since the start
  };
  double current0 = 0;
  double total0 = 0;
  double denied0 = 0;
  double accepted0 = 0;
  amAsyncSocketConnection::ResetStatistics();
  amAsyncSocketConnection::GetStatistics(current0, total0, denied0, accepted0);
  ASSERT_EQ(current0, 0.0);
  const Step steps[] = {
      {"three open, one denied, two accepted", 3, 1, 2, false, 3, 3, 1, 2},
      {"reset with three open", 0, 0, 0, true, 3, 3, 0, 2},
      {"one more closes", -1, 1, 0, false, 2, 3, 1, 2},
  };
  std::vector<std::unique_ptr<EchoConnection>> open;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (int i = 0; i < step.open; ++i) open.push_back(Allocated());
    for (int i = 0; i < -step.open; ++i) open.pop_back();
    for (int i = 0; i < step.denied; ++i) amAsyncSocketConnection::CountDeniedConnection();
    for (int i = 0; i < step.accepted; ++i) amAsyncSocketConnection::CountAcceptedConnection();
    if (step.reset) amAsyncSocketConnection::ResetStatistics();
    double current = 0;
    double total = 0;
    double denied = 0;
    double accepted = 0;
    amAsyncSocketConnection::GetStatistics(current, total, denied, accepted);
    EXPECT_EQ(current, step.expectedCurrent);
    EXPECT_EQ(amAsyncSocketConnection::GetCurrentConnections(), step.expectedCurrent);
    EXPECT_EQ(total - total0, step.expectedTotal);
    EXPECT_EQ(denied, step.expectedDenied);
    EXPECT_EQ(accepted - accepted0, step.expectedAccepted);
  }
}

}  // namespace
