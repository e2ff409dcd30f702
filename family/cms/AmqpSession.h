// A session over a broker connection. On the wire it is the connection's default AMQP session; what it
// adds is the set of its producers, closed with it.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "family/cms/AmqpConnectionCore.h"
#include "family/cms/Session.h"

namespace cms::amqp {

// What a session and its producers share: whether the session is closed and which senders are open.
struct SessionState {
  std::mutex mutex;
  bool closed = false;
  std::set<int> senders;
};

class AmqpSession : public Session {
 public:
  explicit AmqpSession(std::shared_ptr<AmqpConnectionCore> core);
  ~AmqpSession() override;

  Queue* createQueue(const std::string& name) override;
  Topic* createTopic(const std::string& name) override;
  MessageProducer* createProducer(const Destination* destination) override;
  MapMessage* createMapMessage() override;
  void close() override;

 private:
  void ThrowIfClosed();

  std::shared_ptr<AmqpConnectionCore> m_core;
  std::shared_ptr<SessionState> m_state;
};

}  // namespace cms::amqp
