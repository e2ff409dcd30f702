// Sends messages to the one destination it was created on. A send returns once the broker has accepted
// the message; a refusal, a lost connection or no answer within the send time limit throws CMSException,
// and so does every later send on the same connection.
#pragma once

#include "family/cms/Message.h"

namespace cms {

class MessageProducer {
 public:
  virtual ~MessageProducer();

  // Only map messages made by a session can be sent; anything else throws CMSException.
  virtual void send(Message* message) = 0;
  // DeliveryMode::PERSISTENT (the default) or NON_PERSISTENT; other values throw CMSException.
  virtual void setDeliveryMode(int mode) = 0;
  virtual int getDeliveryMode() const = 0;
  // Detaches from the broker; sends afterwards throw. Closing twice is harmless.
  virtual void close() = 0;
};

}  // namespace cms
