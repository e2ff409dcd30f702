// A broker producer: connecting, closing and sending one event as a map message.
#include "dashboardevents/AMQProducer.h"

#include "dashboardevents/MessageMapper.h"
#include "dashboardevents/PanelEventsException.h"
#include "family/cms/ActiveMQConnectionFactory.h"
#include "family/cms/CMSException.h"
#include "family/cms/Connection.h"
#include "family/cms/DeliveryMode.h"
#include "family/cms/Session.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/AMQBroker.h"
#include "platform/win/Utf8.h"

namespace {

// Converts to UTF-8 first, then strips spaces, tabs, carriage returns and line feeds from both
// ends. For example, L" 61616\r\n" gives "61616", and an empty or all-blank text gives an empty
// string.
std::string Trimmed(const std::wstring& text) {
  const std::string narrow = amwin::ToStrictUtf8(text);
  const char* blanks = " \t\n\r";
  const size_t first = narrow.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = narrow.find_last_not_of(blanks);
  return narrow.substr(first, last - first + 1);
}

// Runs one release step of cleanUp; a failure is traced and the other steps still run.
template <class Step>
void Release(Step&& step) {
  // Exceptions other than CMS and std ones are not caught here and leave cleanUp early.
  try {
    step();
  } catch (const cms::CMSException& error) {
    Tracer::TraceError("AMQProducer::cleanUp error: %s", error.getMessage().c_str());
  } catch (const std::exception& error) {
    Tracer::TraceError("AMQProducer::cleanUp error: %s", error.what());
  }
}

}  // namespace

// Starts as a queue target whose connection counts as bad until a renew succeeds.
AMQProducer::AMQProducer() : m_destinationType(QUEUE), m_bConnectionGood(false) {}

AMQProducer::~AMQProducer() {
  // Holding the producer mutex keeps the close from running in the middle of a send or renewal.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  cleanUp();
}

void AMQProducer::setTarget(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                            const std::wstring& destinationName) {
  m_destinationType = type;
  m_destinationName = amwin::ToStrictUtf8(destinationName);
  // Host and port are what brokerURI and the trace and error texts use.
  m_host = Trimmed(broker.getServerAddress());
  m_port = Trimmed(broker.getPort());
}

void AMQProducer::initAndOpenConn(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                                  const std::wstring& destinationName) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  setTarget(broker, type, destinationName);
  renew();
}

std::string AMQProducer::brokerURI() const {
  // An IPv6 literal needs brackets to keep its colons apart from the port's.
  const bool bareIPv6 = m_host.find(':') != std::string::npos && m_host[0] != '[';
  const std::string host = bareIPv6 ? "[" + m_host + "]" : m_host;
  return "tcp://" + host + ":" + m_port + "?wireFormat=openwire&transport.useAsyncSend=true";
}

void AMQProducer::renew() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A good connection is left untouched. Otherwise anything left from an earlier attempt is closed
  // before a new open.
  if (isConnectionGood()) return;
  cleanUp();
  Tracer::TraceLocation("Connecting to Dashboard AMQ broker - %s:%s", m_host.c_str(), m_port.c_str());
  try {
    open();
  } catch (...) {
    // The state goes bad before the rethrow, so callers and the renewal tick see isConnectionGood
    // as false.
    setConnectionState(false);
    // Nothing half-open stays behind; the next renewal starts from scratch.
    cleanUp();
    throw;
  }
  // The state is marked good only once every open step has succeeded.
  setConnectionState(true);
  Tracer::TraceLocation("Connected to AMQ broker - %s:%s", m_host.c_str(), m_port.c_str());
}

void AMQProducer::open() {
  // The user name and password are empty.
  activemq::core::ActiveMQConnectionFactory factory(brokerURI(), "", "");
  m_pConnection.reset(factory.createConnection());
  // Each object is made from the one before it (connection, session, destination, producer).
  // cleanUp closes the producer, session and connection in the reverse order.
  m_pConnection->start();
  m_pSession.reset(m_pConnection->createSession(cms::Session::AUTO_ACKNOWLEDGE));
  if (m_destinationType == TOPIC) {
    m_pDestination.reset(m_pSession->createTopic(m_destinationName));
  } else {
    m_pDestination.reset(m_pSession->createQueue(m_destinationName));
  }
  m_pProducer.reset(m_pSession->createProducer(m_pDestination.get()));
  // Delivery is set to non-persistent.
  m_pProducer->setDeliveryMode(cms::DeliveryMode::NON_PERSISTENT);
}

void AMQProducer::cleanUp() {
  // The destination is only released, not closed.
  m_pDestination.reset();
  Release([this] {
    // Moving the pointer out leaves the member null even when close throws, so no later cleanUp
    // touches that object again.
    std::unique_ptr<cms::MessageProducer> producer = std::move(m_pProducer);
    if (producer) producer->close();
  });
  Release([this] {
    std::unique_ptr<cms::Session> session = std::move(m_pSession);
    if (session) session->close();
  });
  Release([this] {
    std::unique_ptr<cms::Connection> connection = std::move(m_pConnection);
    if (connection) connection->close();
  });
}

void AMQProducer::sendMessage(const std::vector<MessageMapper*>& fields) {
  auto throwIfBad = [this] {
    if (isConnectionGood()) return;
    throw PanelEventsException(PanelEventsException::CONNECTION_BAD, "UNKNOWN", 0,
                               L"Failed to send message to %s:%s- Connection is bad",
                               amwin::FromUtf8(m_host).c_str(), amwin::FromUtf8(m_port).c_str());
  };
  // The first check runs without the mutex, so a send fails at once while a renewal holds it. The
  // check is repeated under the lock because the state may have changed while waiting.
  throwIfBad();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  throwIfBad();
  // If the connection is flagged good but its session or producer is missing, the flag goes bad so
  // that the renewal tick reopens it.
  if (!m_pSession || !m_pProducer) {
    setConnectionState(false);
    throw PanelEventsException(PanelEventsException::NO_SESSION_OR_PRODUCER, "UNKNOWN", 0,
                               L"Failed to send message - AMQ session or AMQ producer is NULL");
  }
  try {
    std::unique_ptr<cms::MapMessage> message(m_pSession->createMapMessage());
    // Every field writes its entries into the same map message, in list order.
    for (MessageMapper* field : fields) field->setMessageMap(*message);
    m_pProducer->send(message.get());
  } catch (const cms::CMSException& error) {
    setConnectionState(false);
    Tracer::TraceError("error in Dashboard AMQProducer::sendMapMessage(): %s", error.getMessage().c_str());
    throw;
  }
}

bool AMQProducer::isConnectionGood() {
  // The lock is shared, so several readers may check the flag at once and only setConnectionState
  // excludes them.
  std::shared_lock<std::shared_mutex> lock(m_stateLock);
  return m_bConnectionGood;
}

void AMQProducer::setConnectionState(bool good) {
  std::unique_lock<std::shared_mutex> lock(m_stateLock);
  m_bConnectionGood = good;
}
