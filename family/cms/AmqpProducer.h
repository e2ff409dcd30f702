// A producer: one AMQP sender (at-least-once) attached to its destination's address.
#pragma once

#include <memory>

#include "family/cms/AmqpConnectionCore.h"
#include "family/cms/AmqpSession.h"
#include "family/cms/MessageProducer.h"

namespace cms::amqp {

class AmqpProducer : public MessageProducer {
 public:
  AmqpProducer(std::shared_ptr<AmqpConnectionCore> core, std::shared_ptr<SessionState> session, int sender);
  ~AmqpProducer() override;

  void send(Message* message) override;
  void setDeliveryMode(int mode) override;
  int getDeliveryMode() const override { return m_deliveryMode; }
  void close() override;

 private:
  // False once the producer or its session is closed.
  bool IsOpen();

  std::shared_ptr<AmqpConnectionCore> m_core;
  std::shared_ptr<SessionState> m_session;
  int m_sender;
  int m_deliveryMode;
};

}  // namespace cms::amqp
