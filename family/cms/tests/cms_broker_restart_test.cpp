// A broker that goes away: the next send on its connection throws CMSException and so does every later
// one, new connections fail while it is down and work once it is back; a hung broker turns into a
// CMSException after the send time limit. Every failing call releases what it made (LeakSanitizer
// checks at exit).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/cms/ActiveMQCPP.h"
#include "family/cms/ActiveMQConnectionFactory.h"
#include "family/cms/CMSException.h"
#include "family/cms/Connection.h"
#include "family/cms/DeliveryMode.h"
#include "tests/harness/AmqpReceiver.h"
#include "tests/harness/RabbitMQServer.h"

namespace {

constexpr auto kWait = std::chrono::seconds(20);

// The calls the dashboard's producer makes to open its connection.
struct Producer {
  std::unique_ptr<cms::Connection> connection;
  std::unique_ptr<cms::Session> session;
  std::unique_ptr<cms::Queue> queue;
  std::unique_ptr<cms::MessageProducer> producer;

  Producer(const std::string& uri, const std::string& queueName) {
    activemq::core::ActiveMQConnectionFactory factory(uri, "", "");
    connection.reset(factory.createConnection());
    connection->start();
    session.reset(connection->createSession(cms::Session::AUTO_ACKNOWLEDGE));
    queue.reset(session->createQueue(queueName));
    producer.reset(session->createProducer(queue.get()));
    producer->setDeliveryMode(cms::DeliveryMode::NON_PERSISTENT);
  }

  void Send(int32_t eventId) {
    std::unique_ptr<cms::MapMessage> message(session->createMapMessage());
    message->setIntProperty("EventId", eventId);
    message->setString("Queue", "dead");
    producer->send(message.get());
  }
};

class BrokerRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    activemq::library::ActiveMQCPP::initializeLibrary();
    m_broker.Start();
  }
  void TearDown() override { activemq::library::ActiveMQCPP::shutdownLibrary(); }

  harness::RabbitMQServer m_broker;
};

TEST_F(BrokerRestartTest, DownBrokerThrowsOnNextSendAndANewConnectionWorksWhenItIsBack) {
  Producer before(m_broker.BrokerUri(), "cms.restart.before");
  before.Send(1);

  m_broker.Stop();
  EXPECT_THROW(before.Send(2), cms::CMSException);
  // Once failed, a connection fails every send at once; none of them may leak.
  for (int i = 0; i < 50; ++i) {
    EXPECT_THROW(before.Send(3), cms::CMSException);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_THROW(Producer(m_broker.BrokerUri(), "cms.restart.down"), cms::CMSException);
  }

  m_broker.Start();
  // The old connection does not come back by itself: the producer's renewal replaces it.
  EXPECT_THROW(before.Send(4), cms::CMSException);
  harness::AmqpReceiver receiver(m_broker.Host(), m_broker.Port(), "/queue/cms.restart.after");
  Producer after(m_broker.BrokerUri(), "cms.restart.after");
  after.Send(5);
  const std::vector<harness::ReceivedMessage> got = receiver.WaitFor(1, kWait);
  ASSERT_EQ(got.size(), 1u) << receiver.Error();
  ASSERT_NE(got[0].Property("EventId"), nullptr);
  EXPECT_EQ(got[0].Property("EventId")->number, 5);
}

TEST_F(BrokerRestartTest, HungBrokerThrowsAfterTheSendTimeLimit) {
  Producer producer(m_broker.BrokerUri() + "?cms.sendTimeout=500", "cms.hung");
  producer.Send(1);

  m_broker.Pause();
  try {
    producer.Send(2);
    ADD_FAILURE() << "a frozen broker accepted a message";
  } catch (const cms::CMSException& e) {
    EXPECT_NE(e.getMessage().find("in time"), std::string::npos) << e.getMessage();
  }
  // The connection is given up: later sends fail at once, even after the broker thaws.
  EXPECT_THROW(producer.Send(3), cms::CMSException);
  m_broker.Resume();
  EXPECT_THROW(producer.Send(4), cms::CMSException);
}

}  // namespace
