// The message task and its queue thread, with recording producers in place of brokers: posting order,
// stale events, requeueing, the full queue, many posters, stopping and reloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dashboardevents/HeartbeatTimer.h"
#include "dashboardevents/MessageActivationQueue.h"
#include "dashboardevents/MessageTask.h"
#include "dashboardevents/ProducerFactory.h"
#include "dashboardevents/tests/DashboardTestSupport.h"
#include "family/cms/ActiveMQCPP.h"

namespace {

using dashtest::EventLog;
using dashtest::LabelledEvent;
using dashtest::ProducerScript;
using dashtest::WaitUntil;

// TearDown first releases any held send. stop waits for a send that is in flight, so a test that
// ends while a send is held would otherwise block. Then the task is stopped and cleaned up, and
// test mode is turned off.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProducerFactory::SetTestMode(true);
    // Every test gets the same singleton task. Only the stop and cleanup in TearDown clear what
    // one test leaves for the next.
    m_task = MessageTask::GetInstance();
  }
  void TearDown() override {
    for (auto& script : m_scripts) script->Set(&ProducerScript::holdSends, false);
    m_task->stop();
    m_task->cleanup();
    ProducerFactory::SetTestMode(false);
  }

  // One recording producer per broker; returns the first broker's script.
  std::shared_ptr<ProducerScript> Start(size_t brokers = 1) {
    std::vector<std::shared_ptr<ProducerScript>> scripts;
    for (size_t i = 0; i < brokers; ++i) scripts.push_back(std::make_shared<ProducerScript>());
    // The factory gives out the producer handed in last first.
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(*it));
    }
    m_task->initAndStart(dashtest::ConfigWithBrokers(brokers), false);
    // The scripts are kept so TearDown can release their held sends. Tests reach the other
    // brokers' scripts through m_scripts.back().
    m_scripts.insert(m_scripts.end(), scripts.begin(), scripts.end());
    return scripts.front();
  }

  void Post(int32_t id, const std::string& label, bool requeue = false, int64_t pinnedTime = -1) {
    // The task takes the event. m_log later shows the event's destruction, whether it was sent or
    // dropped.
    m_task->PostMessage(new LabelledEvent(m_log, id, label, requeue, pinnedTime));
  }

  // Sends of this script are held behind a blocker event that is in the producer when this returns.
  void HoldBehindBlocker(const std::shared_ptr<ProducerScript>& script) {
    // The hold is set before the blocker is posted. The blocker then stays inside the send, and
    // every later post waits in the queue behind it.
    script->Set(&ProducerScript::holdSends, true);
    Post(999, "blocker");
    ASSERT_TRUE(WaitUntil([&] {
      // inSend is written on the task's thread, so it is read under the script's mutex.
      std::lock_guard<std::mutex> lock(script->mutex);
      return script->inSend;
    }));
  }

  MessageTask* m_task = nullptr;
  std::shared_ptr<EventLog> m_log = std::make_shared<EventLog>();
  std::vector<std::shared_ptr<ProducerScript>> m_scripts;
};

// The vector is taken by value, and std::erase removes every element equal to label.
std::vector<std::string> Without(std::vector<std::string> sent, const std::string& label) {
  std::erase(sent, label);
  return sent;
}

TEST_F(TaskTest, EventsLeaveInPostingOrderToEveryBrokerAndAreDeleted) {
  auto first = Start(2);
  auto second = m_scripts.back();
  std::vector<std::string> labels;
  for (int i = 0; i < 30; ++i) {
    labels.push_back("e" + std::to_string(i));
    // The ids cycle through 100, 101 and 102. Order must hold across mixed ids, and each of the
    // two brokers must get all 30.
    Post(100 + i % 3, labels.back());
  }
  // The test waits on destruction, which comes after an event has gone to both brokers.
  ASSERT_TRUE(WaitUntil([&] { return m_log->DestroyedCount() == labels.size(); }));
  EXPECT_EQ(first->Sent(), labels);
  EXPECT_EQ(second->Sent(), labels);
}

struct StaleCase {
  const char* label;
  std::vector<std::tuple<int32_t, std::string, int64_t>> posted;  // id, label, pinned queued time
  std::vector<std::string> sent;
};

TEST_F(TaskTest, StaleEventsAreDroppedUnsent) {
  // Worked example for the third case. a10 is sent, and the last time for id 101 becomes 10. b12
  // raises it to 12. c11 is older, so it is dropped. d12 equals 12, so it is sent.
  const StaleCase cases[] = {
      {"older than the last sent of its id", {{101, "a12", 12}, {101, "b10", 10}, {101, "c12", 12}}, {"a12", "c12"}},
      {"equal times are not stale", {{101, "a10", 10}, {101, "b10", 10}}, {"a10", "b10"}},
      {"the last sent time moves on", {{101, "a10", 10}, {101, "b12", 12}, {101, "c11", 11}, {101, "d12", 12}},
       {"a10", "b12", "d12"}},
      {"other ids do not count", {{101, "a12", 12}, {102, "b10", 10}, {101, "c11", 11}}, {"a12", "b10"}},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh log is needed because labels such as "a12" recur across cases.
    m_log = std::make_shared<EventLog>();
    auto script = Start();
    // Holding the sends queues every posted event before any is sent, so staleness depends on
    // queue order and not on thread timing.
    HoldBehindBlocker(script);
    for (const auto& [id, label, time] : c.posted) Post(id, label, false, time);
    script->Set(&ProducerScript::holdSends, false);
    // The wait covers every posted label, because dropped events are destroyed too.
    ASSERT_TRUE(WaitUntil([&] {
      return std::all_of(c.posted.begin(), c.posted.end(),
                         [&](const auto& posted) { return m_log->IsDestroyed(std::get<1>(posted)); });
    }));
    EXPECT_EQ(Without(script->Sent(), "blocker"), c.sent);
    // The second case's a10 is older than the first case's c12 for the same id, yet it must be
    // sent. So the stop and restart must leave no last-sent time behind.
    m_task->stop();
  }
}

TEST_F(TaskTest, OnlyRequeueEventsAreRetriedAndKeepTheirQueuedTime) {
  auto script = Start();
  // With sends failing, each event is tried once. Only the requeue flag decides whether it comes
  // back.
  script->Set(&ProducerScript::failSends, true);
  Post(102, "plain");
  Post(101, "again", true);
  ASSERT_TRUE(WaitUntil([&] { return script->Attempts() >= 2; }));
  EXPECT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("plain"); })) << "a failed event without the flag goes";
  script->Set(&ProducerScript::failSends, false);
  // Once sends are no longer failing, renewConnections makes the producer good again, and the
  // waiting requeued event is retried.
  m_task->renewConnections();
  ASSERT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("again"); }));
  EXPECT_EQ(script->Sent(), std::vector<std::string>{"again"});
  // There are two calls, one per attempt, with the same positive time. The requeue keeps the
  // queued time that was set first rather than setting a new one.
  const std::vector<int64_t> times = m_log->CallTimes("again");
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], times[1]);
  EXPECT_GT(times[0], 0);
}

TEST_F(TaskTest, RequeuedEventMadeStaleByANewerOneIsDropped) {
  auto script = Start();
  script->Set(&ProducerScript::failSends, true);
  Post(101, "old", true, 10);
  ASSERT_TRUE(WaitUntil([&] { return script->Attempts() >= 1; }));
  script->Set(&ProducerScript::failSends, false);
  m_task->renewConnections();
  // "new" is sent first, which makes the last time for id 101 equal 12. When "old" (10) comes back
  // it is stale and is dropped with no second attempt.
  Post(101, "new", true, 12);  // queued while "old" waits to be requeued
  ASSERT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("old") && m_log->IsDestroyed("new"); }));
  EXPECT_EQ(script->Sent(), std::vector<std::string>{"new"});
  EXPECT_EQ(m_log->CallTimes("old").size(), 1u);
}

TEST_F(TaskTest, FullQueueDropsItsOldestEvent) {
  auto script = Start();
  HoldBehindBlocker(script);
  const size_t limit = MessageActivationQueue::DEFAULT_LIMIT;
  std::vector<std::string> labels;
  // limit + 1 posts: the last one pushes out q0. The queue stays at limit, and q0 is the only
  // event destroyed so far.
  for (size_t i = 0; i <= limit; ++i) {
    labels.push_back("q" + std::to_string(i));
    Post(102, labels.back());
  }
  EXPECT_EQ(m_task->getQueuedMessagesCount(), limit);
  EXPECT_TRUE(m_log->IsDestroyed("q0"));
  EXPECT_EQ(m_log->DestroyedCount(), 1u);
  script->Set(&ProducerScript::holdSends, false);
  // The extra one counted is the blocker, which is destroyed after its send.
  ASSERT_TRUE(WaitUntil([&] { return m_log->DestroyedCount() == labels.size() + 1; }));
  labels.erase(labels.begin());
  EXPECT_EQ(Without(script->Sent(), "blocker"), labels);
}

TEST_F(TaskTest, SixteenPostersLoseNothingBelowTheLimit) {
  auto script = Start();
  constexpr int kThreads = 16;
  // Staying below the limit means no post can push out an older event, so every send can be
  // counted.
  constexpr int kEach = 60;  // 960 in all, below the queue limit
  static_assert(kThreads * kEach < static_cast<int>(MessageActivationQueue::DEFAULT_LIMIT));
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) Post(200 + t, "t" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(WaitUntil([&] { return script->Sent().size() == kThreads * kEach; }));
  // Each poster's events keep their order.
  std::vector<int> next(kThreads, 0);
  for (const std::string& label : script->Sent()) {
    // This parses t from labels such as "t12-5": find('-') gives 3, and substr(1, 2) gives "12".
    const int t = std::stoi(label.substr(1, label.find('-') - 1));
    EXPECT_EQ(label, "t" + std::to_string(t) + "-" + std::to_string(next[t]));
    ++next[t];
  }
  // Destruction can come after the send, so it is waited for separately.
  EXPECT_TRUE(WaitUntil([&] { return m_log->DestroyedCount() == kThreads * kEach; }));
}

TEST_F(TaskTest, StopDiscardsWaitingEventsAndLaterPostsAreDeleted) {
  auto script = Start();
  HoldBehindBlocker(script);
  for (int i = 0; i < 5; ++i) Post(102, "w" + std::to_string(i));
  // stop runs on another thread because it waits for the held blocker's send to end.
  auto stopping = std::async(std::launch::async, [this] { m_task->stop(); });
  // While the blocker is still in its send, stop has already emptied the queue and destroyed the
  // five waiting events.
  ASSERT_TRUE(WaitUntil([&] { return m_task->getQueuedMessagesCount() == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return m_log->DestroyedCount() == 5; }));
  script->Set(&ProducerScript::holdSends, false);
  stopping.get();
  EXPECT_EQ(script->Sent(), std::vector<std::string>{"blocker"});
  EXPECT_TRUE(m_log->IsDestroyed("blocker"));

  // After stop, a post is not queued; the event is destroyed at once.
  Post(102, "after stop");
  EXPECT_TRUE(m_log->IsDestroyed("after stop"));
  EXPECT_EQ(m_task->getQueuedMessagesCount(), 0u);
}

TEST_F(TaskTest, RequeueInterruptedByStopDeletesTheEvent) {
  auto script = Start();
  script->Set(&ProducerScript::failSends, true);
  Post(101, "retry", true);
  ASSERT_TRUE(WaitUntil([&] { return script->Attempts() >= 1; }));
  // An event waiting to be requeued when stop comes is destroyed, not kept.
  m_task->stop();
  EXPECT_TRUE(m_log->IsDestroyed("retry"));
  EXPECT_EQ(m_task->getQueuedMessagesCount(), 0u);
}

TEST_F(TaskTest, ReloadKeepsWaitingAndRequeuedEventsForTheNewSender) {
  auto before = Start();
  before->Set(&ProducerScript::failSends, true);
  Post(101, "r", true);
  ASSERT_TRUE(WaitUntil([&] { return before->Attempts() >= 1; }));
  Post(102, "w1");  // queued while "r" waits to be requeued
  Post(102, "w2");
  auto after = std::make_shared<ProducerScript>();
  m_scripts.push_back(after);
  ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(after));
  // Reloading while "r" waits to be requeued: the new sender gets the waiting events first, then
  // "r", and the old sender sends nothing.
  m_task->initAndStart(dashtest::ConfigWithBrokers(1), false);
  ASSERT_TRUE(WaitUntil([&] { return m_log->DestroyedCount() == 3; }));
  EXPECT_EQ(after->Sent(), (std::vector<std::string>{"w1", "w2", "r"}));
  EXPECT_TRUE(before->Sent().empty());
}

TEST_F(TaskTest, ReloadReplacesTheSenderAndCleanupReleasesTheClient) {
  using activemq::library::ActiveMQCPP;
  // The client library must be down at the start. Earlier tests' cleanup must have shut it down.
  ASSERT_FALSE(ActiveMQCPP::isInitialized());
  auto first = Start();
  auto second = std::make_shared<ProducerScript>();
  // The link lets the new producer note, when it opens, whether the old producer was already
  // destroyed.
  second->predecessor = first;
  m_scripts.push_back(second);
  ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(second));
  m_task->initAndStart(dashtest::ConfigWithBrokers(1), false);  // a configuration reload
  EXPECT_TRUE(second->predecessorGoneAtOpen) << "the old sender must go before the new one starts the client";
  EXPECT_TRUE(ActiveMQCPP::isInitialized());
  Post(102, "z");
  ASSERT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("z"); }));
  EXPECT_TRUE(first->Sent().empty()) << "the old sender is gone";
  EXPECT_EQ(second->Sent(), std::vector<std::string>{"z"});
  m_task->stop();
  m_task->cleanup();
  // cleanup must shut the client library down once no sender is left.
  EXPECT_FALSE(ActiveMQCPP::isInitialized()) << "a sender was left behind";
}

TEST_F(TaskTest, RenewConnectionsRenewsOnlyBrokenProducers) {
  auto broken = Start(2);
  auto healthy = m_scripts.back();
  broken->Set(&ProducerScript::failSends, true);
  Post(102, "x");
  ASSERT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("x"); }));
  const int healthyRenewals = healthy->renewals;
  const int brokenRenewals = broken->renewals;
  // The first renewal throws inside the producer, but the broken producer still counts it and
  // stays bad.
  broken->Set(&ProducerScript::failRenew, true);
  m_task->renewConnections();  // a failing renewal is traced, not thrown
  broken->Set(&ProducerScript::failRenew, false);
  broken->Set(&ProducerScript::failSends, false);
  m_task->renewConnections();
  // The count rises by two, which shows that the failed renewal left the producer bad, so the
  // second call renewed it again. The healthy producer was never renewed.
  EXPECT_EQ(broken->renewals, brokenRenewals + 2);
  EXPECT_EQ(healthy->renewals, healthyRenewals);
  Post(102, "y");
  ASSERT_TRUE(WaitUntil([&] { return m_log->IsDestroyed("y"); }));
  EXPECT_EQ(broken->Sent(), std::vector<std::string>{"y"});
}

TEST_F(TaskTest, HeartbeatTimerPostsAHeartbeatOfItsType) {
  auto script = Start();
  HeartbeatTimer timer(HeartBeat::SEND);
  // OnTimer and OnTriggerTask each post one heartbeat. The two show up in the script as "300" for
  // SEND and "500" for SCHEDULER.
  timer.OnTimer();
  HeartbeatTimer scheduler(HeartBeat::SCHEDULER);
  scheduler.OnTriggerTask();
  ASSERT_TRUE(WaitUntil([&] { return script->Sent().size() == 2; }));
  EXPECT_EQ(script->Sent(), (std::vector<std::string>{"300", "500"}));
  EXPECT_EQ(timer.GetInterval(), 300u);
}

}  // namespace
