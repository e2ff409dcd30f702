// Connections: sessions without transactions, and the close that ends the connection's thread.
#include "family/cms/AmqpConnection.h"

#include "family/cms/AmqpSession.h"
#include "family/cms/CMSException.h"

namespace cms::amqp {

AmqpConnection::AmqpConnection(std::shared_ptr<AmqpConnectionCore> core) : m_core(std::move(core)) {}

AmqpConnection::~AmqpConnection() { close(); }

void AmqpConnection::close() {
  // exchange lets only the first call close the core, so an explicit close followed by the
  // destructor closes once.
  if (!m_closed.exchange(true)) {
    m_core->Close();
  }
}

Session* AmqpConnection::createSession(Session::AcknowledgeMode mode) {
  if (m_closed) {
    throw CMSException("the connection is closed");
  }
  if (mode == Session::SESSION_TRANSACTED) {
    throw CMSException("transacted sessions are not offered");
  }
  // Every session shares the same core that close() shuts down.
  return new AmqpSession(m_core);
}

}  // namespace cms::amqp
