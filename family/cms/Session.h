// A session on a connection: makes destinations, producers and map messages. Every object it returns
// belongs to the caller (delete it); they may be deleted in any order, before or after the session
// and its connection.
#pragma once

#include <string>

#include "family/cms/Destination.h"
#include "family/cms/MapMessage.h"
#include "family/cms/MessageProducer.h"
#include "family/cms/Queue.h"
#include "family/cms/Topic.h"

namespace cms {

class Session {
 public:
  enum AcknowledgeMode {
    AUTO_ACKNOWLEDGE = 0,
    DUPS_OK_ACKNOWLEDGE = 1,
    CLIENT_ACKNOWLEDGE = 2,
    SESSION_TRANSACTED = 3,
    INDIVIDUAL_ACKNOWLEDGE = 4
  };

  virtual ~Session();

  // The address is the name behind the dashboard registry's queue or topic address prefix.
  virtual Queue* createQueue(const std::string& name) = 0;
  virtual Topic* createTopic(const std::string& name) = 0;
  // Attaches a sender to the destination's address and waits until the broker has answered; a refusal,
  // a lost connection or no answer in time throws CMSException.
  virtual MessageProducer* createProducer(const Destination* destination) = 0;
  virtual MapMessage* createMapMessage() = 0;
  // Closes the session's producers. Closing twice is harmless.
  virtual void close() = 0;
};

}  // namespace cms
