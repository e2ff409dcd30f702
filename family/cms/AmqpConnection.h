// A connection: the shared broker connection core, handed to the sessions it makes.
#pragma once

#include <atomic>
#include <memory>

#include "family/cms/AmqpConnectionCore.h"
#include "family/cms/Connection.h"

namespace cms::amqp {

class AmqpConnection : public Connection {
 public:
  explicit AmqpConnection(std::shared_ptr<AmqpConnectionCore> core);
  ~AmqpConnection() override;

  void start() override { m_started = true; }
  void stop() override { m_started = false; }
  void close() override;
  Session* createSession(Session::AcknowledgeMode mode) override;

 private:
  std::shared_ptr<AmqpConnectionCore> m_core;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_closed{false};
};

}  // namespace cms::amqp
