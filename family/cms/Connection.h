// One connection to a broker. Made by a ConnectionFactory already open (or not at all: a failed open
// throws there). Deleting it closes it.
#pragma once

#include "family/cms/Session.h"

namespace cms {

class Connection {
 public:
  virtual ~Connection();

  // A producer-only client has nothing to deliver, so start and stop only record the state; sends work
  // either way, as they do in JMS.
  virtual void start() = 0;
  virtual void stop() = 0;
  // Closes the connection and with it its sessions and producers; later calls on them throw
  // CMSException. Closing twice is harmless.
  virtual void close() = 0;
  // Only sessions without transactions are offered: SESSION_TRANSACTED throws CMSException.
  virtual Session* createSession(Session::AcknowledgeMode mode = Session::AUTO_ACKNOWLEDGE) = 0;
};

}  // namespace cms
