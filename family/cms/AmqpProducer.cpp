// Producers: map messages sent and waited for until the broker has accepted them.
#include "family/cms/AmqpProducer.h"

#include "family/cms/AmqpMessageCodec.h"
#include "family/cms/CMSException.h"
#include "family/cms/DeliveryMode.h"
#include "family/cms/MapMessage.h"

namespace cms::amqp {

// The producer starts in PERSISTENT mode, so its messages go out durable until setDeliveryMode
// says otherwise. The sender id must already be in the session's set, as
// AmqpSession::createProducer puts it there before construction.
AmqpProducer::AmqpProducer(std::shared_ptr<AmqpConnectionCore> core, std::shared_ptr<SessionState> session,
                           int sender)
    : m_core(std::move(core)), m_session(std::move(session)), m_sender(sender),
      m_deliveryMode(DeliveryMode::PERSISTENT) {}

AmqpProducer::~AmqpProducer() { close(); }

// A producer counts as open while its sender id is still in the shared set. AmqpSession::close
// empties that set, so closing the session also closes every producer made by it.
bool AmqpProducer::IsOpen() {
  std::lock_guard<std::mutex> lock(m_session->mutex);
  return m_session->senders.count(m_sender) != 0;
}

void AmqpProducer::send(Message* message) {
  if (message == nullptr) {
    throw CMSException("no message to send");
  }
  const MapMessage* map = dynamic_cast<const MapMessage*>(message);
  if (map == nullptr) {
    throw CMSException("only map messages can be sent");
  }
  if (!IsOpen()) {
    throw CMSException("the producer is closed");
  }
  m_core->Send(m_sender, ToProtonMessage(*map, m_deliveryMode == DeliveryMode::PERSISTENT));
}

void AmqpProducer::setDeliveryMode(int mode) {
  if (mode != DeliveryMode::PERSISTENT && mode != DeliveryMode::NON_PERSISTENT) {
    throw CMSException("unknown delivery mode " + std::to_string(mode));
  }
  m_deliveryMode = mode;
}

// Erasing under the lock decides who detaches: if a producer close and a session close race, only
// the caller that removed the id calls CloseSender. A second close finds nothing and does nothing.
void AmqpProducer::close() {
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(m_session->mutex);
    wasOpen = m_session->senders.erase(m_sender) != 0;
  }
  if (wasOpen) {
    m_core->CloseSender(m_sender);
  }
}

}  // namespace cms::amqp
