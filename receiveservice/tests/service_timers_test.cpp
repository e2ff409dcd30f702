// Tests of the receive service's timers and of the connection's denied-connection bookkeeping; no time-out
// is waited for: the timers' handlers are driven directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "Common/amACEFramework/amTimeValue.h"
#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/MappedMessage.h"
#include "receiveservice/service/ConnectionCountTimer.h"
#include "receiveservice/service/amDailyTimer.h"
#include "receiveservice/service/amReceiveServeFailedIP_List.h"
#include "receiveservice/service/amReceiveServiceDailyTimer.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"

namespace {

int32_t Field(const ConnectionCount& event, const std::string& name) {
  for (MessageMapper* field : event.getMappedMessages()) {
    if (field->getName() == name) return static_cast<IntMappedMessage*>(field)->value();
  }
  ADD_FAILURE() << "no field " << name;
  return -1;
}

class CountingDailyTimer : public amDailyTimer {
 public:
  ~CountingDailyTimer() override {
    Cancel();
    DetachProxy();
  }
  void OnTimer() override { ++fired; }
  int fired = 0;
};

const void* Token(uintptr_t value) { return reinterpret_cast<const void*>(value); }

}  // namespace

TEST(ConnectionCountReport, ReportsDeltasSinceThePreviousTick) {
  // The counts are process-wide: sessions of tests that ran before this one are counted already.
  for (int i = 0; i < 7; ++i) amAsyncSocketConnection::CountAcceptedConnection();
  ConnectionCountTimer timer;
  timer.SetInterval(5);
  std::unique_ptr<ConnectionCount>(timer.MakeReport());  // the first report takes what came before it
  struct Step {
    int accepted;
    int denied;
  };
  const Step steps[] = {{3, 2}, {0, 0}, {1, 0}, {0, 4}};
  for (const Step& step : steps) {
    for (int i = 0; i < step.accepted; ++i) amAsyncSocketConnection::CountAcceptedConnection();
    for (int i = 0; i < step.denied; ++i) amAsyncSocketConnection::CountDeniedConnection();
    std::unique_ptr<ConnectionCount> event(timer.MakeReport());
    EXPECT_EQ(ConnectionCount::EVENT_ID, event->getEventId());
    EXPECT_EQ(5000, Field(*event, "Period"));
    EXPECT_EQ(step.accepted, Field(*event, "Accepted"));
    EXPECT_EQ(step.denied, Field(*event, "Denied"));
  }
  // An admin reset sets the denied counter back to 0: the next report counts from the reset, never below 0.
  amAsyncSocketConnection::ResetStatistics();
  amAsyncSocketConnection::CountDeniedConnection();
  std::unique_ptr<ConnectionCount> afterReset(timer.MakeReport());
  EXPECT_EQ(1, Field(*afterReset, "Denied"));
  EXPECT_EQ(0, Field(*afterReset, "Accepted"));
}

TEST(DailyTimer, OnlyItsOwnTokenFiresAndRearms) {
  CountingDailyTimer timer;
  timer.handle_time_out(amTimeValue(), Token(0x1234));
  EXPECT_EQ(0, timer.fired);
  EXPECT_EQ(-1, timer.GetTimerId()) << "a foreign token must not arm the timer";

  timer.handle_time_out(amTimeValue(), Token(amDailyTimer::kCompletionToken));
  EXPECT_EQ(1, timer.fired);
  const int32_t first = timer.GetTimerId();
  EXPECT_NE(-1, first) << "a firing re-arms the timer";

  timer.Schedule();
  EXPECT_NE(-1, timer.GetTimerId());
  EXPECT_NE(first, timer.GetTimerId()) << "Schedule replaces the pending timer";
  timer.Cancel();
  EXPECT_EQ(-1, timer.GetTimerId());
}

TEST(DailyTimer, ReceiveServiceDailyWorkEmptiesTheFailedAddressList) {
  amReceiveServeFailedIP_List::Instance().Add("192.0.2.7");
  amReceiveServiceDailyTimer timer;
  timer.handle_time_out(amTimeValue(), Token(amDailyTimer::kCompletionToken));
  EXPECT_EQ(0u, amReceiveServeFailedIP_List::Instance().GetCount());
}

// A session makes at most one record of the policy kinds (1-6, 9), at most one kind-0 record, and any number
// of the others.
TEST(DeniedConnectionRecords, MaskFollowsTheKindsRecorded) {
  struct Case {
    std::vector<int> kinds;
    uint32_t mask;
  };
  const Case cases[] = {
      {{0, 0}, 0x1},
      {{0, 5, 4}, 0x21},
      {{8, 8, 3}, 0x108},
      {{12}, 0x0},
      {{7, 0, 9, 1}, 0x281},
      {{6, 0, 8}, 0x40},
  };
  for (const Case& c : cases) {
    amReceiveSocketConnection connection;
    for (int kind : c.kinds) connection.LogDeniedConnection(kind, L"refused  \r\n", false);
    EXPECT_EQ(c.mask, connection.GetDeniedMask()) << "first kind " << c.kinds.front();
  }
}
