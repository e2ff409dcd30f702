// The broker sender and its producers without a broker: stub producers in test mode, failing producers,
// the renewal tick, and a real producer pointed at a port where nothing listens.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/amACEFramework/amTimeValue.h"
#include "dashboardevents/AMQSender.h"
#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/PanelEventsException.h"
#include "dashboardevents/ProducerFactory.h"
#include "dashboardevents/StubProducer.h"
#include "dashboardevents/tests/DashboardTestSupport.h"
#include "family/cms/ActiveMQCPP.h"
#include "platform/afx/CException.h"
#include "tests/harness/ChildProcess.h"

namespace {

using dashtest::ProducerScript;

// Each test runs with test mode on, so the factory hands out producers handed in by the test, then
// stubs, and never a real producer. TearDown turns it off again, so every test starts with the
// same factory state.
class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override { ProducerFactory::SetTestMode(true); }
  void TearDown() override { ProducerFactory::SetTestMode(false); }
};

// A field list like the one of an event whose first field is the stub's "BadMessage" marker.
class BadMessage : public MessageBase {
 public:
  BadMessage() { addMappedMessage(new LongMappedMessage("BadMessage", 1)); }
};

TEST_F(SenderTest, StubProducersStandInForEveryBroker) {
  AMQSender sender;
  sender.createMessageProducers(dashtest::ConfigWithBrokers(2, true, L"Dash"));
  ASSERT_EQ(sender.getProducerCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The dynamic_cast proves that the factory gave a stub. The later loop can use static_cast
    // because this check has already been made.
    auto* stub = dynamic_cast<StubProducer*>(sender.getProducer(i));
    ASSERT_NE(stub, nullptr);
    EXPECT_TRUE(stub->isConnectionGood());
    EXPECT_EQ(stub->getPort(), std::to_string(61616 + i));
    EXPECT_EQ(stub->getDestinationType(), AMQProducer::TOPIC);
    EXPECT_EQ(stub->getDestinationName(), "Dash");
    // With a zero wait this only reads the event. It must still be unsignalled, because nothing
    // has been sent yet.
    EXPECT_FALSE(stub->waitForMessageSentEvent(0));
  }
  ConnectionCount event(5000, 2, 7);
  // One send reaches every producer, so each of the two stubs shows a signalled event and a count
  // of one.
  EXPECT_TRUE(sender.sendMessage(event.getMappedMessages()));
  for (size_t i = 0; i < 2; ++i) {
    auto* stub = static_cast<StubProducer*>(sender.getProducer(i));
    EXPECT_TRUE(stub->waitForMessageSentEvent(0));
    EXPECT_EQ(stub->getNumberOfMessagesSent(), 1);
  }
}

TEST_F(SenderTest, StubBadMessageBreaksTheConnectionUntilRenewed) {
  AMQSender sender;
  sender.createMessageProducers(dashtest::ConfigWithBrokers(1));
  auto* stub = static_cast<StubProducer*>(sender.getProducer(0));
  BadMessage bad;
  // The stub reads the marker field, turns its own connection bad and still signals the sent
  // event.
  sender.sendMessage(bad.getMappedMessages());
  EXPECT_TRUE(stub->waitForMessageSentEvent(0));
  EXPECT_FALSE(stub->isConnectionGood());
  // The event is cleared so that the next wait sees only the signal from the following send.
  stub->ResetMessageSentEvent();
  ConnectionCount event(1, 2, 3);
  sender.sendMessage(event.getMappedMessages());
  EXPECT_TRUE(stub->waitForMessageSentEvent(0)) << "signalled while bad too";
  EXPECT_EQ(stub->getNumberOfMessagesSent(), 0) << "a bad stub counts nothing";
  // The next check expects a bad producer to be renewed by the time OnTimer returns.
  sender.OnTimer();
  EXPECT_TRUE(stub->isConnectionGood());
  sender.sendMessage(event.getMappedMessages());
  EXPECT_EQ(stub->getNumberOfMessagesSent(), 1);
  stub->resetNumberOfMessagesSent();
  EXPECT_EQ(stub->getNumberOfMessagesSent(), 0);
}

// A producer that throws one kind of exception from every send and renewal.
class ThrowingProducer : public AMQProducer {
 public:
  explicit ThrowingProducer(int kind) : m_kind(kind) {}
  void initAndOpenConn(const AMQBroker&, AMQ_DESTINATION_TYPE, const std::wstring&) override { Throw(); }
  // The renewal is counted before throwing, so a test can see that a renewal was tried even though
  // it failed.
  void renew() override {
    ++renewals;
    Throw();
  }
  void sendMessage(const std::vector<MessageMapper*>&) override { Throw(); }
  int renewals = 0;

 private:
  void Throw() const {
    // The kind follows the order of the names in the failing-producer test: 0 to 3 throw the four
    // named exception types, and any other value throws a plain int.
    switch (m_kind) {
      case 0:
        throw PanelEventsException(PanelEventsException::CONNECTION_BAD, "UNKNOWN", 0, L"bad");
      case 1:
        throw cms::CMSException("refused");
      case 2:
        throw CNotSupportedException();
      case 3:
        throw std::runtime_error("broken");
      default:
        throw 42;
    }
  }
  int m_kind;
};

// A producer whose renewal hangs until the test lets it go, as one does against a broker that takes the
// connection and never answers; it notes the thread the renewal ran on.
class HangingProducer : public AMQProducer {
 public:
  void initAndOpenConn(const AMQBroker&, AMQ_DESTINATION_TYPE, const std::wstring&) override {}
  // The producer always reports itself bad, so every tick tries to renew it.
  bool isConnectionGood() override { return false; }
  // The renewal records its thread and wakes WaitRenewing, then blocks until Release. The
  // predicate wait also returns at once if Release already ran, and it ignores spurious wakeups.
  void renew() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_renewingOn = std::this_thread::get_id();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
  }
  // This waits up to 30 seconds for a renewal to start and returns false if none starts. It copies
  // the recorded thread id, which stays default-constructed if renew never ran.
  bool WaitRenewing(std::thread::id& on) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool started = m_changed.wait_for(lock, std::chrono::seconds(30),
                                            [this] { return m_renewingOn != std::thread::id(); });
    on = m_renewingOn;
    return started;
  }
  // The flag is set under the mutex, so renew cannot test it and then miss the notify. The notify
  // comes after the unlock.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // A default-constructed id means that no renewal has started yet.
  std::thread::id m_renewingOn;
  bool m_released = false;
};

// The timer's tick comes on a proactor loop that also runs SMTP sessions: it hands the renewal to the sender's
// own thread and returns while the renewal still hangs.
TEST_F(SenderTest, TheTickReturnsWhileTheRenewalHangs) {
  auto* hanging = new HangingProducer;
  // The producer is handed in before the sender is built, so the one broker of the configuration
  // gets it.
  ProducerFactory::AddProducerImpl(hanging);
  AMQSender sender;
  sender.createMessageProducers(dashtest::ConfigWithBrokers(1));
  std::thread::id tickThread;
  // The tick runs on its own thread, so a tick that blocks cannot hang the test. That thread's id
  // is compared with the renewal's thread.
  std::future<void> tick = std::async(std::launch::async, [&] {
    tickThread = std::this_thread::get_id();
    sender.handle_time_out(amTimeValue(), nullptr);
  });
  // This is measured before Release. A tick that waited for the renewal could not be ready within
  // the 30 seconds.
  const bool tickReturned = tick.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  std::thread::id renewedOn;
  const bool renewing = hanging->WaitRenewing(renewedOn);
  hanging->Release();  // whatever happened, so that the sender can go
  // Waiting here makes the tick thread's write of tickThread visible before the comparison below
  // reads it.
  tick.wait();
  EXPECT_TRUE(tickReturned) << "the tick waited for the renewal";
  EXPECT_TRUE(renewing) << "no renewal after the tick";
  EXPECT_NE(renewedOn, tickThread);
}

TEST_F(SenderTest, OneFailingProducerFailsTheSendButTheOthersStillGetIt) {
  // The names are indexed by the same kind numbers that ThrowingProducer switches on.
  const char* kinds[] = {"PanelEventsException", "CMSException", "CException", "std::exception", "unknown"};
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    auto before = std::make_shared<ProducerScript>();
    auto after = std::make_shared<ProducerScript>();
    // Handed out last-first: broker 1 records, broker 2 throws, broker 3 records.
    ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(after));
    auto* failing = new ThrowingProducer(kind);
    ProducerFactory::AddProducerImpl(failing);
    ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(before));
    AMQSender sender;
    sender.createMessageProducers(dashtest::ConfigWithBrokers(3));  // the throwing one is traced, not fatal
    ASSERT_EQ(sender.getProducerCount(), 3u);
    // The producer whose open threw is still kept, at broker index 1.
    EXPECT_EQ(sender.getProducer(1), failing);

    ConnectionCount event(1, 2, 3);
    // The send reports failure because one producer threw, but both recording producers still
    // recorded the event, each as "102".
    EXPECT_FALSE(sender.sendMessage(event.getMappedMessages()));
    EXPECT_EQ(before->Sent(), std::vector<std::string>{"102"});
    EXPECT_EQ(after->Sent(), std::vector<std::string>{"102"});

    // The tick renews the producer that is not connected and goes on past its failure.
    after->Set(&ProducerScript::failSends, true);
    // The send fails on "after", which is what leaves that producer not connected for the tick.
    EXPECT_FALSE(sender.sendMessage(event.getMappedMessages()));
    // The counts are taken now so that only the tick's own renewals are compared.
    const int afterRenewals = after->renewals;
    const int beforeRenewals = before->renewals;
    sender.OnTimer();
    // The failing producer (index 1) is renewed once, and its throw does not stop the tick from
    // also renewing "after" (index 2).
    EXPECT_EQ(failing->renewals, 1);
    EXPECT_EQ(after->renewals, afterRenewals + 1);
    EXPECT_EQ(before->renewals, beforeRenewals) << "a good producer is left alone";
  }
}

TEST_F(SenderTest, SenderWithoutBrokersSendsNothingAndSucceeds) {
  AMQSender sender;
  // With zero brokers no producer is created. The send then has nothing that can fail, so it
  // returns true.
  sender.createMessageProducers(dashtest::ConfigWithBrokers(0));
  EXPECT_EQ(sender.getProducerCount(), 0u);
  ConnectionCount event(1, 2, 3);
  EXPECT_TRUE(sender.sendMessage(event.getMappedMessages()));
}

TEST_F(SenderTest, FactoryGivesHandedInProducersLastFirstThenStubs) {
  auto* first = new StubProducer();
  auto* second = new StubProducer();
  ProducerFactory::AddProducerImpl(first);
  ProducerFactory::AddProducerImpl(second);
  // Three creations from two producers handed in: the last one handed in comes first, then the
  // earlier one, then a new stub once none are left. The unique_ptrs take ownership of each
  // result.
  std::unique_ptr<AMQProducer> a(ProducerFactory::CreateProducer());
  std::unique_ptr<AMQProducer> b(ProducerFactory::CreateProducer());
  std::unique_ptr<AMQProducer> c(ProducerFactory::CreateProducer());
  EXPECT_EQ(a.get(), second);
  EXPECT_EQ(b.get(), first);
  EXPECT_NE(dynamic_cast<StubProducer*>(c.get()), nullptr);

  EXPECT_FALSE(ProducerFactory::SetTestMode(false));
  // With test mode off, the factory builds a producer that is not a stub.
  std::unique_ptr<AMQProducer> real(ProducerFactory::CreateProducer());
  EXPECT_EQ(dynamic_cast<StubProducer*>(real.get()), nullptr);
}

// A real producer whose broker is not there: the open fails, sends fail at once, renewals keep trying.
TEST_F(SenderTest, ProducerWithoutBrokerIsBadAndSaysWhy) {
  // Test mode is off so a real producer is used. The fixture's TearDown turns it off a second
  // time.
  ProducerFactory::SetTestMode(false);
  // The client library is started before any real producer exists. It is shut down only after the
  // inner block has destroyed the producer.
  activemq::library::ActiveMQCPP::initializeLibrary();
  const std::string port = std::to_string(harness::FreeLoopbackPort());
  {
    AMQProducer producer;
    // The host and port are padded with spaces, tabs and newlines, and getHost and getPort must
    // return them trimmed.
    const AMQBroker broker(L" 127.0.0.1\t\r\n", L"\n " + std::wstring(port.begin(), port.end()) + L" \r");
    // Opening against a port where nothing listens throws and leaves the producer bad.
    EXPECT_THROW(producer.initAndOpenConn(broker, AMQProducer::QUEUE, L"QEL.Dashboard"), cms::CMSException);
    EXPECT_FALSE(producer.isConnectionGood());
    EXPECT_EQ(producer.getHost(), "127.0.0.1");
    EXPECT_EQ(producer.getPort(), port);

    ConnectionCount event(1, 2, 3);
    // A send on a bad producer throws CONNECTION_BAD at once. The detail holds host:port directly
    // followed by "- Connection is bad".
    try {
      producer.sendMessage(event.getMappedMessages());
      ADD_FAILURE() << "a bad producer sent";
    } catch (const PanelEventsException& error) {
      EXPECT_EQ(error.getError(), PanelEventsException::CONNECTION_BAD);
      EXPECT_EQ(error.getDetail(),
                L"Failed to send message to 127.0.0.1:" + std::wstring(port.begin(), port.end()) +
                    L"- Connection is bad at UNKNOWN, 0");
    }
    // A renewal tries to connect again and throws the same way the open did.
    EXPECT_THROW(producer.renew(), cms::CMSException);

    // A producer marked good without a connection reports the missing session and turns bad.
    producer.setConnectionState(true);
    // Forcing the state to good without a session leads to a different error,
    // NO_SESSION_OR_PRODUCER, and sets the state back to bad.
    try {
      producer.sendMessage(event.getMappedMessages());
      ADD_FAILURE() << "sent without a session";
    } catch (const PanelEventsException& error) {
      EXPECT_EQ(error.getError(), PanelEventsException::NO_SESSION_OR_PRODUCER);
      EXPECT_EQ(error.getDetail(), L"Failed to send message - AMQ session or AMQ producer is NULL at UNKNOWN, 0");
    }
    EXPECT_FALSE(producer.isConnectionGood());
  }
  activemq::library::ActiveMQCPP::shutdownLibrary();
}

TEST_F(SenderTest, SenderKeepsAnUnreachableBrokerForRenewal) {
  ProducerFactory::SetTestMode(false);
  DashBoardConfig config;
  config.setBrokers({AMQBroker(L"127.0.0.1", std::to_wstring(harness::FreeLoopbackPort()))});
  config.setDestinationName(L"QEL.Dashboard");
  AMQSender sender;
  // A broker that cannot be reached does not make createMessageProducers throw. Its producer is
  // kept, bad, for later renewals.
  sender.createMessageProducers(config);
  ASSERT_EQ(sender.getProducerCount(), 1u);
  EXPECT_FALSE(sender.getProducer(0)->isConnectionGood());
  ConnectionCount event(1, 2, 3);
  // The only producer is bad, so the send fails.
  EXPECT_FALSE(sender.sendMessage(event.getMappedMessages()));
  sender.OnTimer();  // tries again, fails again, traced
  EXPECT_FALSE(sender.getProducer(0)->isConnectionGood());
}

}  // namespace
