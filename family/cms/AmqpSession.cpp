// Sessions: destinations named through the dashboard registry's address prefixes, producers, messages.
#include "family/cms/AmqpSession.h"

#include "family/cms/AmqpProducer.h"
#include "family/cms/CMSException.h"
#include "family/qelregistry/DashBoardRegistry.h"
#include "platform/win/Utf8.h"

namespace cms::amqp {

namespace {

void RequireName(const std::string& name) {
  if (name.empty()) {
    throw CMSException("a destination needs a name");
  }
}

}  // namespace

AmqpSession::AmqpSession(std::shared_ptr<AmqpConnectionCore> core)
    : m_core(std::move(core)), m_state(std::make_shared<SessionState>()) {}

AmqpSession::~AmqpSession() { close(); }

void AmqpSession::ThrowIfClosed() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->closed) {
    throw CMSException("the session is closed");
  }
}

Queue* AmqpSession::createQueue(const std::string& name) {
  ThrowIfClosed();
  RequireName(name);
  // The prefix is read from the registry on every call and converted to UTF-8. With prefix
  // "/queue/", the name "orders" gives the address "/queue/orders".
  const std::string prefix = amwin::ToStrictUtf8(DashBoardRegistry().getQueueAddressPrefix());
  return new Queue(name, prefix + name);
}

Topic* AmqpSession::createTopic(const std::string& name) {
  ThrowIfClosed();
  RequireName(name);
  const std::string prefix = amwin::ToStrictUtf8(DashBoardRegistry().getTopicAddressPrefix());
  return new Topic(name, prefix + name);
}

MessageProducer* AmqpSession::createProducer(const Destination* destination) {
  if (destination == nullptr) {
    throw CMSException("a producer needs a destination");
  }
  ThrowIfClosed();
  // The attach is awaited outside the state lock because it may block up to the send time limit.
  // The session may close meanwhile, which the re-check below handles.
  const int sender = m_core->OpenSender(destination->getAddress());
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->closed) {
      m_state->senders.insert(sender);
      return new AmqpProducer(m_core, m_state, sender);
    }
  }
  // The session closed while the attach was pending, so the new sender is detached here rather
  // than left with no producer to close it.
  m_core->CloseSender(sender);
  throw CMSException("the session is closed");
}

MapMessage* AmqpSession::createMapMessage() {
  ThrowIfClosed();
  return new MapMessage();
}

// Setting closed and taking the set under one lock means no producer can be added afterwards. The
// senders are detached outside the lock; their producers, finding their ids gone, neither send nor
// detach again.
void AmqpSession::close() {
  std::set<int> senders;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->closed = true;
    senders.swap(m_state->senders);
  }
  for (int sender : senders) {
    m_core->CloseSender(sender);
  }
}

}  // namespace cms::amqp
