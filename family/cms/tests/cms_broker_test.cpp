// The client against a real RabbitMQ on loopback: map messages reach queues and topics with their typed
// properties, map fields and the JMS map-message annotation; registry address prefixes are used; refusals
// and closed objects turn into CMSException; objects may be released in any order.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "family/cms/ActiveMQCPP.h"
#include "family/cms/ActiveMQConnectionFactory.h"
#include "family/cms/CMSException.h"
#include "family/cms/Connection.h"
#include "family/cms/DeliveryMode.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "tests/harness/AmqpReceiver.h"
#include "tests/harness/RabbitMQServer.h"
#include "tests/harness/TestSelection.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using harness::AmqpValue;
using std::chrono::seconds;

// Upper bound for each receiver wait; if fewer messages than expected came in by then, the size
// assertion that follows fails and prints the receiver's error.
constexpr auto kWait = seconds(20);

// Builders for expected values, one per AMQP kind the client writes; numeric ones leave text empty
// and Text leaves number at 0.
AmqpValue Int(int64_t n) { return {AmqpValue::kInt, n, {}}; }
AmqpValue Long(int64_t n) { return {AmqpValue::kLong, n, {}}; }
AmqpValue Byte(int64_t n) { return {AmqpValue::kByte, n, {}}; }
AmqpValue Text(const std::string& s) { return {AmqpValue::kString, 0, s}; }

// Renders a value for failure output; a null pointer, meaning the name was absent, prints as
// missing.
std::string Describe(const AmqpValue* value) {
  if (value == nullptr) return "(missing)";
  return "type " + std::to_string(value->type) + " number " + std::to_string(value->number) + " text \"" +
         value->text + "\"";
}

::testing::AssertionResult Same(const AmqpValue* actual, const AmqpValue& expected) {
  // A missing value always fails, so a name the client dropped is reported rather than
  // dereferenced.
  if (actual != nullptr && *actual == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << Describe(actual) << " instead of " << Describe(&expected);
}

// Wraps Same in EXPECT_TRUE so each failure prints the actual and expected descriptions and the
// test goes on to check the remaining fields.
#define EXPECT_AMQP(actual, expected) EXPECT_TRUE(Same((actual), (expected)))

// A connection with its session, the way the dashboard's producer opens one.
struct Client {
  std::unique_ptr<cms::Connection> connection;
  std::unique_ptr<cms::Session> session;

  // Opens the connection with an empty user name and password, starts it and creates one
  // auto-acknowledging session. If a step throws, the members already made are released by their
  // unique_ptrs.
  explicit Client(const std::string& uri) {
    activemq::core::ActiveMQConnectionFactory factory(uri, "", "");
    connection.reset(factory.createConnection());
    connection->start();
    session.reset(connection->createSession(cms::Session::AUTO_ACKNOWLEDGE));
  }
};

// One broker for the whole program: starting one takes seconds.
harness::RabbitMQServer* g_broker = nullptr;

// Starts the shared broker once before the first test and deletes it after the last.
class BrokerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // When RunsTestsOf reports that this file's tests are not selected, no broker is started and
    // g_broker stays null.
    if (!harness::RunsTestsOf(__FILE__)) return;
    g_broker = new harness::RabbitMQServer();
    g_broker->Start();
  }
  // Deleting a null g_broker does nothing, so teardown also works when no broker was started.
  void TearDown() override {
    delete g_broker;
    g_broker = nullptr;
  }
};

// gtest_main runs the tests; the environment is registered while the program loads.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new BrokerEnvironment());

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so nothing runs without a broker.
    ASSERT_NE(g_broker, nullptr);
    m_broker = g_broker;
    // Every test initialises the library, and TearDown shuts it down again, so the calls stay
    // paired.
    activemq::library::ActiveMQCPP::initializeLibrary();
    // Removes any address prefix an earlier test stored, so each test starts from the default
    // /queue/ and /topic/ address form.
    RegistryKey(qelreg::kDashboardSection).deleteValue(L"QueueAddressPrefix");
  }
  void TearDown() override { activemq::library::ActiveMQCPP::shutdownLibrary(); }

  harness::RabbitMQServer* m_broker = nullptr;
};

// Every value type the dashboard writes, with their limits, as properties and as map entries.
void FillEvent(cms::MapMessage& message, int32_t eventId) {
  message.setStringProperty("Server", "gateway-01");
  message.setLongProperty("Time", 1700000000000LL);
  message.setIntProperty("EventId", eventId);
  message.setInt("Period", 5000);
  // The extreme int and long values make any narrowing, or any encoding as the wrong AMQP kind,
  // visible on the receiving side.
  message.setInt("Lowest", std::numeric_limits<int32_t>::min());
  message.setLong("IN", std::numeric_limits<int64_t>::max());
  message.setLong("Small", -1);
  message.setString("Queue", "Quarant\xC3\xA4ne");
  // An empty string must still arrive as a string field rather than be dropped.
  message.setString("Empty", "");
}

// Checks one received message against what FillEvent wrote for eventId. Properties and the
// annotation are looked up by name; the body is checked for its name order and then field by
// field.
void ExpectEvent(const harness::ReceivedMessage& got, int32_t eventId) {
  EXPECT_AMQP(got.Property("Server"), Text("gateway-01"));
  EXPECT_AMQP(got.Property("Time"), Long(1700000000000LL));
  EXPECT_AMQP(got.Property("EventId"), Int(eventId));
  // Compared with its kind included, so the same number sent as another AMQP kind fails.
  EXPECT_AMQP(got.Annotation("x-opt-jms-msg-type"), Byte(2));
  EXPECT_TRUE(got.bodyIsMap);
  std::vector<std::string> names;
  for (const harness::AmqpEntry& entry : got.body) {
    names.push_back(entry.name);
  }
  // The body must list names in the order FillEvent first set them, which Set preserves by
  // appending new names and replacing old ones in place.
  EXPECT_EQ(names, (std::vector<std::string>{"Period", "Lowest", "IN", "Small", "Queue", "Empty"}));
  EXPECT_AMQP(got.Field("Period"), Int(5000));
  EXPECT_AMQP(got.Field("Lowest"), Int(std::numeric_limits<int32_t>::min()));
  EXPECT_AMQP(got.Field("IN"), Long(std::numeric_limits<int64_t>::max()));
  EXPECT_AMQP(got.Field("Small"), Long(-1));
  EXPECT_AMQP(got.Field("Queue"), Text("Quarant\xC3\xA4ne"));
  EXPECT_AMQP(got.Field("Empty"), Text(""));
}

// One parameter row: label names the test and the destination after "cms.", topic chooses
// createTopic and the topic address form, and deliveryMode goes to setDeliveryMode.
struct DestinationCase {
  const char* label;
  bool topic;
  int deliveryMode;
};

class BrokerDestinationTest : public BrokerTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(BrokerDestinationTest, MapMessagesArriveInOrderWithTypesAndAnnotation) {
  const DestinationCase& c = GetParam();
  const std::string name = std::string("cms.") + c.label;
  // The receiver attaches before anything is sent, so a topic already has a subscriber when the
  // messages are published.
  harness::AmqpReceiver receiver(m_broker->Host(), m_broker->Port(), (c.topic ? "/topic/" : "/queue/") + name);

  // The extra options in the address must be accepted by the factory, and the sends must still
  // arrive.
  Client client(m_broker->BrokerUri() + "?wireFormat=openwire&transport.useAsyncSend=true");
  std::unique_ptr<cms::Destination> destination(
      c.topic ? static_cast<cms::Destination*>(client.session->createTopic(name)) : client.session->createQueue(name));
  // With no registry prefix, the address is /queue/ or /topic/ followed by the name.
  EXPECT_EQ(destination->getAddress(), (c.topic ? "/topic/" : "/queue/") + name);
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(destination.get()));
  producer->setDeliveryMode(c.deliveryMode);
  // Three sends with ids 101 to 103; the receiver must report them in that order, so got[i]
  // carries id 101 + i.
  for (int32_t id = 101; id <= 103; ++id) {
    std::unique_ptr<cms::MapMessage> message(client.session->createMapMessage());
    FillEvent(*message, id);
    producer->send(message.get());
  }

  const std::vector<harness::ReceivedMessage> got = receiver.WaitFor(3, kWait);
  ASSERT_EQ(got.size(), 3u) << receiver.Error();
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectEvent(got[i], 101 + i);
    // Persistent delivery must arrive as a durable message and non-persistent delivery as not
    // durable.
    EXPECT_EQ(got[i].durable, c.deliveryMode == cms::DeliveryMode::PERSISTENT);
  }
}

constexpr int kNonPersistent = cms::DeliveryMode::NON_PERSISTENT;
constexpr int kPersistent = cms::DeliveryMode::PERSISTENT;

// Each label becomes the instance's test name; the topic runs only with non-persistent delivery.
INSTANTIATE_TEST_SUITE_P(Destinations, BrokerDestinationTest,
                         ::testing::Values(DestinationCase{"queue_nonpersistent", false, kNonPersistent},
                                           DestinationCase{"queue_persistent", false, kPersistent},
                                           DestinationCase{"topic_nonpersistent", true, kNonPersistent}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BrokerTest, QueueAddressFollowsTheRegistryPrefix) {
  RegistryKey key(qelreg::kDashboardSection);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  // With this prefix, queue "prefixed" gets the address /queue/custom.prefixed, while getQueueName
  // still returns the plain name.
  ASSERT_TRUE(key.setStringValue(L"QueueAddressPrefix", L"/queue/custom."));
  harness::AmqpReceiver receiver(m_broker->Host(), m_broker->Port(), "/queue/custom.prefixed");

  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::Queue> queue(client.session->createQueue("prefixed"));
  EXPECT_EQ(queue->getQueueName(), "prefixed");
  EXPECT_EQ(queue->getAddress(), "/queue/custom.prefixed");
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(queue.get()));
  std::unique_ptr<cms::MapMessage> message(client.session->createMapMessage());
  FillEvent(*message, 102);
  producer->send(message.get());

  const std::vector<harness::ReceivedMessage> got = receiver.WaitFor(1, kWait);
  ASSERT_EQ(got.size(), 1u) << receiver.Error();
  ExpectEvent(got[0], 102);
}

TEST_F(BrokerTest, RefusedProducerThrowsAndANewConnectionWorks) {
  // RabbitMQ ends the whole AMQP session over a refused attach, so the connection is done for: the
  // producer's renewal opens a new one.
  Client refusedClient(m_broker->BrokerUri());
  RegistryKey key(qelreg::kDashboardSection);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  // Queues created from now on take addresses under an exchange the broker does not have, so
  // attaching a sender to them is refused.
  ASSERT_TRUE(key.setStringValue(L"QueueAddressPrefix", L"/exchange/no-such-exchange/"));
  std::unique_ptr<cms::Queue> refused(refusedClient.session->createQueue("x"));
  try {
    // delete releases the producer if one is ever returned, so the failing branch does not leak.
    delete refusedClient.session->createProducer(refused.get());
    ADD_FAILURE() << "a producer on a missing exchange was accepted";
  } catch (const cms::CMSException& e) {
    // The refusal's text must name the address that was refused.
    EXPECT_NE(e.getMessage().find("no-such-exchange"), std::string::npos) << e.getMessage();
  }
  // With the prefix removed, the next queue gets a valid default address, so the throw below comes
  // from the broken connection rather than from the address.
  ASSERT_TRUE(key.deleteValue(L"QueueAddressPrefix"));
  std::unique_ptr<cms::Queue> queue(refusedClient.session->createQueue("cms.after_refusal"));
  EXPECT_THROW(delete refusedClient.session->createProducer(queue.get()), cms::CMSException);

  // The queue made on the old session is reused on a new connection; a destination object is not
  // tied to the session that made it.
  harness::AmqpReceiver receiver(m_broker->Host(), m_broker->Port(), "/queue/cms.after_refusal");
  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(queue.get()));
  std::unique_ptr<cms::MapMessage> message(client.session->createMapMessage());
  FillEvent(*message, 201);
  producer->send(message.get());
  ASSERT_EQ(receiver.WaitFor(1, kWait).size(), 1u) << receiver.Error();
}

TEST_F(BrokerTest, TopicWithoutSubscribersTakesTheMessage) {
  // The dashboard may not be listening yet: that is no failure of the sender.
  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::Topic> topic(client.session->createTopic("cms.nobody_listens"));
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(topic.get()));
  std::unique_ptr<cms::MapMessage> message(client.session->createMapMessage());
  FillEvent(*message, 100);
  EXPECT_NO_THROW(producer->send(message.get()));
  // The same message object is sent a second time and must go out again.
  EXPECT_NO_THROW(producer->send(message.get()));
}

TEST_F(BrokerTest, ClosedObjectsThrowOnUse) {
  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::Queue> queue(client.session->createQueue("cms.closed"));
  std::unique_ptr<cms::MessageProducer> first(client.session->createProducer(queue.get()));
  std::unique_ptr<cms::MessageProducer> second(client.session->createProducer(queue.get()));
  std::unique_ptr<cms::MapMessage> message(client.session->createMapMessage());
  FillEvent(*message, 301);

  // Closing one producer must leave the second producer on the same session working.
  first->close();
  EXPECT_THROW(first->send(message.get()), cms::CMSException);
  second->send(message.get());
  // Once the connection is closed, the still-open producer and any new session must throw.
  client.connection->close();
  EXPECT_THROW(second->send(message.get()), cms::CMSException);
  EXPECT_THROW(client.connection->createSession(), cms::CMSException);
  // Closing a session whose connection is already closed must not throw, and using it afterwards
  // must.
  client.session->close();
  EXPECT_THROW(client.session->createMapMessage(), cms::CMSException);
  // Closing the producer and the connection a second time must be quiet; an exception here would
  // fail the test.
  first->close();
  client.connection->close();
}

TEST_F(BrokerTest, ObjectsMayBeReleasedInAnyOrder) {
  // Connection first, then the session, the destination and last the producer.
  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::Queue> queue(client.session->createQueue("cms.release_order"));
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(queue.get()));
  // Each reset releases one object while the producer still exists, which must not break the
  // producer's later send or its deletion.
  client.connection.reset();
  client.session.reset();
  queue.reset();
  // Made directly instead of by the released session, so the send has to throw; the producer is
  // then deleted last.
  std::unique_ptr<cms::MapMessage> message(new cms::MapMessage());
  EXPECT_THROW(producer->send(message.get()), cms::CMSException);
  producer.reset();
}

TEST_F(BrokerTest, BadCallsThrow) {
  Client client(m_broker->BrokerUri());
  std::unique_ptr<cms::Queue> queue(client.session->createQueue("cms.bad_calls"));
  std::unique_ptr<cms::MessageProducer> producer(client.session->createProducer(queue.get()));
  // Null arguments, empty destination names and the transacted acknowledge mode must all be
  // refused with CMSException.
  EXPECT_THROW(producer->send(nullptr), cms::CMSException);
  // 2 is neither of the two accepted delivery modes, so setDeliveryMode must throw.
  EXPECT_THROW(producer->setDeliveryMode(2), cms::CMSException);
  EXPECT_THROW(client.session->createProducer(nullptr), cms::CMSException);
  EXPECT_THROW(client.session->createQueue(""), cms::CMSException);
  EXPECT_THROW(client.session->createTopic(""), cms::CMSException);
  EXPECT_THROW(client.connection->createSession(cms::Session::SESSION_TRANSACTED), cms::CMSException);
}

}  // namespace AM_UNITY_ID
}  // namespace
