// The dashboard events against real RabbitMQ brokers on loopback, read back by an AMQP receiver: posting
// order, typed properties and map fields, queue and topic destinations, stale events, a broker that is
// down and comes back, and heartbeats at their period.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dashboardevents/ACEEventLoopThread.h"
#include "dashboardevents/AMQProducer.h"
#include "dashboardevents/ConnectionConfiguration.h"
#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/FilteringEvent.h"
#include "dashboardevents/HeartbeatTimer.h"
#include "dashboardevents/InFolderSize.h"
#include "dashboardevents/MessageTask.h"
#include "dashboardevents/QueueSize.h"
#include "dashboardevents/SystemVersion.h"
#include "dashboardevents/tests/DashboardTestSupport.h"
#include "family/cms/ActiveMQCPP.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "tests/harness/AmqpReceiver.h"
#include "tests/harness/RabbitMQServer.h"

namespace {

using harness::AmqpValue;
using harness::ReceivedMessage;
using std::chrono::seconds;

// Bound on every receiver wait, so a message that never comes fails the test instead of hanging
// it.
constexpr auto kWait = seconds(30);

// These build the value a received property or field must equal: the type tag plus the number for
// integer kinds, or the text for strings.
AmqpValue Int(int64_t n) { return {AmqpValue::kInt, n, {}}; }
AmqpValue Long(int64_t n) { return {AmqpValue::kLong, n, {}}; }
AmqpValue Byte(int64_t n) { return {AmqpValue::kByte, n, {}}; }
AmqpValue Text(const std::string& s) { return {AmqpValue::kString, 0, s}; }

::testing::AssertionResult Same(const AmqpValue* actual, const AmqpValue& expected) {
  // Succeeds only when the value is present and matches in type as well as contents, so an int
  // sent where a long is expected still fails; the failure text says whether the value was missing
  // or shows what arrived.
  if (actual != nullptr && *actual == expected) return ::testing::AssertionSuccess();
  if (actual == nullptr) return ::testing::AssertionFailure() << "missing";
  return ::testing::AssertionFailure() << "type " << actual->type << " number " << actual->number << " text \""
                                       << actual->text << "\"";
}

// The name the Header puts in the "Server" property; the zeroed buffer keeps its last byte zero,
// so the result stays terminated even if the name is cut short.
std::string HostName() {
  char name[300] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// -1 marks a message without an EventId property; no expected id is -1, so such a message always
// fails the id checks.
int64_t EventIdOf(const ReceivedMessage& message) {
  const AmqpValue* id = message.Property("EventId");
  return id != nullptr ? id->number : -1;
}

// Empty when the map body has no "Label" entry.
std::string LabelOf(const ReceivedMessage& message) {
  const AmqpValue* label = message.Field("Label");
  return label != nullptr ? label->text : std::string();
}

// Widens byte by byte, which keeps the text unchanged only for ASCII, such as the host, port
// digits and destination names used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Lists the brokers in the given order, each by the shared host and its own port; topic chooses a
// topic rather than a queue destination.
DashBoardConfig ConfigFor(const std::vector<const harness::RabbitMQServer*>& brokers, const std::string& name,
                          bool topic = false) {
  std::vector<AMQBroker> list;
  for (const harness::RabbitMQServer* broker : brokers) {
    list.emplace_back(Wide(harness::RabbitMQServer::Host()), Wide(std::to_string(broker->Port())));
  }
  DashBoardConfig config;
  config.setBrokers(list);
  config.setDestinationName(Wide(name));
  config.setIsDestinationTopic(topic);
  return config;
}

// A broker that has just started can take a while before it answers attaches on a busy machine; wait
// (bounded) until a producer gets a message through.
void WaitUntilBrokerTakesMessages(const harness::RabbitMQServer& broker) {
  // After 90 seconds the last exception is rethrown, so a broker that never answers fails the
  // suite instead of stalling it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  const AMQBroker address(Wide(broker.Host()), Wide(std::to_string(broker.Port())));
  HeartBeat probe(HeartBeat::ADMIN);
  for (;;) {
    try {
      // A new producer on each attempt, so a half-open connection from a failed try is not reused;
      // it goes out of scope when the attempt ends.
      AMQProducer producer;
      producer.initAndOpenConn(address, AMQProducer::QUEUE, L"Dash.Warmup");
      producer.sendMessage(probe.getMappedMessages());
      return;
    } catch (...) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
  }
}

class BrokerTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the event loop thread and the broker live until TearDownTestSuite,
  // and the broker is warmed up before the first test.
  static void SetUpTestSuite() {
    // The sender's renewal period, so that a broker that comes back is reconnected within a second.
    RegistryKey dashboard(qelreg::kDashboardSection, HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(dashboard.open(KEY_ALL_ACCESS, true));
    ASSERT_TRUE(dashboard.setDWORDValue(L"ConnectionRenewTimer", 1));
    s_loop = new ACEEventLoopThread();
    s_broker = new harness::RabbitMQServer();
    s_broker->Start();
    // The library is initialised only around the warm-up; the test that warms up a restarted
    // broker initialises it again itself.
    activemq::library::ActiveMQCPP::initializeLibrary();
    WaitUntilBrokerTakesMessages(*s_broker);
    activemq::library::ActiveMQCPP::shutdownLibrary();
  }
  // Deletes in the reverse order of creation: the broker first, then the loop thread.
  static void TearDownTestSuite() {
    delete s_broker;
    s_broker = nullptr;
    delete s_loop;
    s_loop = nullptr;
  }
  void TearDown() override {
    // Stops the singleton and then cleans it up after each test, so the next test's initAndStart
    // runs with its own configuration and destination.
    MessageTask::GetInstance()->stop();
    MessageTask::GetInstance()->cleanup();
  }

  static harness::RabbitMQServer* s_broker;
  static ACEEventLoopThread* s_loop;
};

harness::RabbitMQServer* BrokerTest::s_broker = nullptr;
ACEEventLoopThread* BrokerTest::s_loop = nullptr;

TEST_F(BrokerTest, EventsArriveInOrderWithTypedPropertiesAndFields) {
  // Attached before anything is posted, so that every message the test expects is there for it to
  // collect.
  harness::AmqpReceiver receiver(s_broker->Host(), s_broker->Port(), "/queue/Dash.Order");
  // Blanks and line breaks around the configured address do not matter.
  DashBoardConfig config;
  // Only stripping the blanks, tab and line breaks around host and port lets the sender reach the
  // broker, so this test fails if they are kept.
  config.setBrokers({AMQBroker(L" 127.0.0.1 \r\n", L"\t" + Wide(std::to_string(s_broker->Port())) + L"\n")});
  config.setDestinationName(L"Dash.Order");
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(config, false);

  // Period 5000, Denied 2, Accepted 7, as the field checks below expect.
  task->PostMessage(new ConnectionCount(5000, 2, 7));
  auto* queues = new QueueSize();
  // Details are numbered in insertion order: "In" becomes Queue1/Size1 and "Dead" becomes
  // Queue2/Size2.
  queues->addQueueDetails({"In", 3});
  queues->addQueueDetails({"Dead", 9});
  task->PostMessage(queues);
  task->PostMessage(new FilteringEvent(static_cast<FilteringEvent::Disposition>(4), false, "Clean"));
  task->PostMessage(new InFolderSize(123456));
  auto* version = new SystemVersion();
  // Kept as strings until sending, when they are joined to "3,12".
  version->addQELHotFixInstalled(3);
  version->addQELHotFixInstalled(12);
  task->PostMessage(version);
  task->PostMessage(new HeartBeat(HeartBeat::RECEIVE));
  // A longer run whose order can be checked by value: the message at position 6 + k must carry
  // Period k.
  constexpr int kSeries = 30;
  for (int i = 0; i < kSeries; ++i) task->PostMessage(new ConnectionCount(i, 0, 0));

  // 36 messages: the six events of different classes plus the 30-event series.
  const std::vector<ReceivedMessage> got = receiver.WaitFor(6 + kSeries, kWait);
  ASSERT_EQ(got.size(), 6u + kSeries) << receiver.Error();
  // Ids in posting order: connection count, queue size, filtering event, in-folder size, system
  // version, receive heartbeat.
  const int64_t expectedIds[] = {102, 405, 202, 201, 401, 100};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const ReceivedMessage& m = got[i];
    EXPECT_EQ(EventIdOf(m), i < 6 ? expectedIds[i] : 102);
    // Every message has the three header properties, Server as text, Time as a long and EventId as
    // an int.
    EXPECT_TRUE(Same(m.Property("Server"), Text(HostName())));
    ASSERT_NE(m.Property("Time"), nullptr);
    EXPECT_EQ(m.Property("Time")->type, AmqpValue::kLong);
    EXPECT_EQ(m.Property("EventId")->type, AmqpValue::kInt);
    EXPECT_TRUE(Same(m.Annotation("x-opt-jms-msg-type"), Byte(2)));
    EXPECT_TRUE(m.bodyIsMap);
    if (i >= 6) {
      // For example, got[8] is the third message of the series and must carry Period 2.
      EXPECT_TRUE(Same(m.Field("Period"), Int(static_cast<int64_t>(i) - 6)));
    }
  }
  EXPECT_TRUE(Same(got[0].Field("Period"), Int(5000)));
  EXPECT_TRUE(Same(got[0].Field("Denied"), Int(2)));
  EXPECT_TRUE(Same(got[0].Field("Accepted"), Int(7)));
  EXPECT_TRUE(Same(got[1].Field("Queue1"), Text("In")));
  EXPECT_TRUE(Same(got[1].Field("Size1"), Long(3)));
  EXPECT_TRUE(Same(got[1].Field("Queue2"), Text("Dead")));
  EXPECT_TRUE(Same(got[1].Field("Size2"), Long(9)));
  EXPECT_TRUE(Same(got[2].Field("Disposition"), Int(4)));
  // The boolean passed as false arrives as the int 0.
  EXPECT_TRUE(Same(got[2].Field("Isolated"), Int(0)));
  EXPECT_TRUE(Same(got[2].Field("Queue"), Text("Clean")));
  // Number arrives as 1 although the constructor is not given a count.
  EXPECT_TRUE(Same(got[2].Field("Number"), Int(1)));
  EXPECT_TRUE(Same(got[3].Field("IN"), Long(123456)));
  EXPECT_TRUE(Same(got[4].Field("QEL Version"), Text("7.3.0.01181")));
  EXPECT_TRUE(Same(got[4].Field("QEL Hot Fixes"), Text("3,12")));
  // The heartbeat has no map entries and only the three header properties.
  EXPECT_TRUE(got[5].body.empty()) << "a heartbeat is its header only";
  EXPECT_EQ(got[5].properties.size(), 3u);
}

TEST_F(BrokerTest, TopicDestinationReachesASubscriber) {
  // A topic subscriber receives only what is published after it subscribes, so it is attached
  // before the task starts.
  harness::AmqpReceiver subscriber(s_broker->Host(), s_broker->Port(), "/topic/Dash.Topic");
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(ConfigFor({s_broker}, "Dash.Topic", true), false);
  task->PostMessage(new ConnectionConfiguration(true));
  task->PostMessage(new HeartBeat(HeartBeat::SEND));
  // Both arrive in posting order: the configuration (101) first, then the send heartbeat (300).
  const std::vector<ReceivedMessage> got = subscriber.WaitFor(2, kWait);
  ASSERT_EQ(got.size(), 2u) << subscriber.Error();
  EXPECT_EQ(EventIdOf(got[0]), 101);
  EXPECT_TRUE(Same(got[0].Field("Reputation"), Int(1)));
  EXPECT_EQ(EventIdOf(got[1]), 300);
}

TEST_F(BrokerTest, StaleEventsNeverReachTheBroker) {
  harness::AmqpReceiver receiver(s_broker->Host(), s_broker->Port(), "/queue/Dash.Stale");
  // Shared with every posted event, which records its label here when it is destroyed.
  auto log = std::make_shared<dashtest::EventLog>();
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(ConfigFor({s_broker}, "Dash.Stale"), false);
  // Each row is id, label and pinned queued time; the pins set exactly which queued time the task
  // sees for each event.
  const std::tuple<int32_t, const char*, int64_t> posted[] = {
      {101, "a12", 12}, {101, "b10", 10}, {101, "c12", 12}, {102, "d11", 11}, {101, "e11", 11}, {102, "end", 11}};
  for (const auto& [id, label, time] : posted) {
    task->PostMessage(new dashtest::LabelledEvent(log, id, label, false, time));
  }
  // Were a stale event sent, it would be among the first four.
  const std::vector<ReceivedMessage> got = receiver.WaitFor(4, kWait);
  ASSERT_EQ(got.size(), 4u) << receiver.Error();
  std::vector<std::string> labels;
  for (const ReceivedMessage& m : got) labels.push_back(LabelOf(m));
  // As the labels show, staleness is judged per id and equal times pass: b10 and e11 are older
  // than a12 (id 101), while c12 ties with a12 and "end" ties with d11 (id 102).
  EXPECT_EQ(labels, (std::vector<std::string>{"a12", "c12", "d11", "end"}));
  // The dropped events are destroyed, not kept.
  EXPECT_TRUE(log->IsDestroyed("b10"));
  EXPECT_TRUE(log->IsDestroyed("e11"));
}

TEST_F(BrokerTest, BrokerThatWasDownGetsTheRequeuedEventsOnceItIsBack) {
  // Started and then stopped, so it has a port but refuses connections when the sender opens its
  // producers.
  harness::RabbitMQServer flaky;
  flaky.Start();
  flaky.Stop();
  activemq::library::ActiveMQCPP::initializeLibrary();  // for the warm-up when it is back
  harness::AmqpReceiver good(s_broker->Host(), s_broker->Port(), "/queue/Dash.Two");
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(ConfigFor({s_broker, &flaky}, "Dash.Two"), true);

  // ConnectionCount is not requeued, so a send that fails at the down broker is dropped;
  // ConnectionConfiguration is requeued and retried.
  task->PostMessage(new ConnectionCount(1, 1, 1));   // not requeued
  task->PostMessage(new ConnectionConfiguration(false));  // requeued while the second broker is down
  task->PostMessage(new ConnectionCount(2, 2, 2));
  // A retry of the requeued event may reach the good broker already within this wait (it gets every retry).
  std::vector<ReceivedMessage> atGood = good.WaitFor(3, kWait);
  // At least three: the three posted events, possibly followed by early retries of the requeued
  // one.
  ASSERT_GE(atGood.size(), 3u) << good.Error();
  EXPECT_EQ(EventIdOf(atGood[0]), 102);
  EXPECT_EQ(EventIdOf(atGood[1]), 101);
  EXPECT_EQ(EventIdOf(atGood[2]), 102);
  for (size_t i = 3; i < atGood.size(); ++i) EXPECT_EQ(EventIdOf(atGood[i]), 101) << "only retries come later";

  // Restarted, warmed up and only then read: the sender's one-second renewal must reconnect on its
  // own.
  flaky.Start();
  WaitUntilBrokerTakesMessages(flaky);
  // Attached after the restart, so anything it gets was sent by a retry that followed the
  // reconnection.
  harness::AmqpReceiver late(flaky.Host(), flaky.Port(), "/queue/Dash.Two");
  const std::vector<ReceivedMessage> atLate = late.WaitFor(1, seconds(60));
  ASSERT_FALSE(atLate.empty()) << "the renewal did not reconnect, or the event was not requeued: " << late.Error();
  for (const ReceivedMessage& m : atLate) {
    EXPECT_EQ(EventIdOf(m), 101) << "only the requeued event is sent again";
    // Reputation 0, because the event was built with false.
    EXPECT_TRUE(Same(m.Field("Reputation"), Int(0)));
  }
  // Every retry went to the good broker too, and after the last one the event is done with.
  task->stop();
  atGood = good.Received();
  // At least one retry reached the good broker besides the three first sends.
  EXPECT_GE(atGood.size(), 4u);
  for (size_t i = 3; i < atGood.size(); ++i) EXPECT_EQ(EventIdOf(atGood[i]), 101);
  // Pairs with the initialisation done before the sender was started.
  activemq::library::ActiveMQCPP::shutdownLibrary();
}

TEST_F(BrokerTest, HeartbeatsArriveAtTheirPeriod) {
  harness::AmqpReceiver receiver(s_broker->Host(), s_broker->Port(), "/queue/Dash.Heartbeat");
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(ConfigFor({s_broker}, "Dash.Heartbeat"), false);
  {
    // Each tick posts a receive heartbeat (id 100).
    HeartbeatTimer timer(HeartBeat::RECEIVE);
    timer.SetInterval(1);
    timer.Schedule();
    // Five and a half periods: five ticks, give or take scheduling on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    // Cancelled, and then destroyed at the end of the block, before the marker is posted.
    timer.CancelTimer();
  }
  // Posted after the last tick, so it arrives after the last heartbeat.
  task->PostMessage(new ConnectionCount(0, 0, 0));
  // The marker (102) is posted after the last tick; once it has arrived, every heartbeat posted
  // before it has arrived too.
  auto markerArrived = [&] {
    for (const ReceivedMessage& m : receiver.Received()) {
      if (EventIdOf(m) == 102) return true;
    }
    return false;
  };
  ASSERT_TRUE(dashtest::WaitUntil(markerArrived, kWait)) << receiver.Error();
  std::vector<ReceivedMessage> got = receiver.Received();
  // Drops the marker, which is the last message because it was posted last.
  got.pop_back();
  // Five ticks are expected; the bounds of 3 to 6 leave room for late or extra ticks on a busy
  // machine.
  EXPECT_GE(got.size(), 3u);
  EXPECT_LE(got.size(), 6u);
  for (const ReceivedMessage& m : got) {
    EXPECT_EQ(EventIdOf(m), 100);
    EXPECT_TRUE(m.body.empty());
  }
}

}  // namespace
