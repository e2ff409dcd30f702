// The stub producer.
#include "dashboardevents/StubProducer.h"

#include <chrono>

#include "dashboardevents/MappedMessage.h"

StubProducer::StubProducer() : m_bSent(false), m_sentCount(0) {}

StubProducer::~StubProducer() = default;

void StubProducer::initAndOpenConn(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                                   const std::wstring& destinationName) {
  setTarget(broker, type, destinationName);
  // Opening always succeeds: the connection is marked good without contacting any broker.
  setConnectionState(true);
}

// Renewing always restores a good connection, for example after a BadMessage broke it.
void StubProducer::renew() { setConnectionState(true); }

void StubProducer::sendMessage(const std::vector<MessageMapper*>& fields) {
  // Only a LongMappedMessage first field can mark an event bad; an empty field list or another
  // field type never does.
  const auto* first = fields.empty() ? nullptr : dynamic_cast<const LongMappedMessage*>(fields.front());
  const bool bad = first != nullptr && first->getName() == "BadMessage";
  // A bad event breaks the connection before the check, so it is not counted, and later events
  // stay uncounted until renew.
  if (bad) setConnectionState(false);
  const bool good = isConnectionGood();
  {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (!bad && good) ++m_sentCount;
    // Set on every attempt, counted or not, so waiters learn of failed sends too.
    m_bSent = true;
  }
  m_sentChanged.notify_all();
}

bool StubProducer::waitForMessageSentEvent(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_eventMutex);
  // INFINITE waits with no deadline; any other value is a timeout in milliseconds that returns
  // false if no attempt came.
  if (milliseconds == INFINITE) {
    m_sentChanged.wait(lock, [this] { return m_bSent; });
    return true;
  }
  return m_sentChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bSent; });
}

void StubProducer::ResetMessageSentEvent() {
  std::lock_guard<std::mutex> lock(m_eventMutex);
  // The flag stays set until this is called, so one attempt satisfies every later wait.
  m_bSent = false;
}

int32_t StubProducer::getNumberOfMessagesSent() {
  std::lock_guard<std::mutex> lock(m_eventMutex);
  return m_sentCount;
}

void StubProducer::resetNumberOfMessagesSent() {
  std::lock_guard<std::mutex> lock(m_eventMutex);
  m_sentCount = 0;
}
