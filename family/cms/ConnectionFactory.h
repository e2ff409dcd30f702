// Makes connections to one broker.
#pragma once

#include "family/cms/Connection.h"

namespace cms {

class ConnectionFactory {
 public:
  virtual ~ConnectionFactory();
  // Connects and waits for the broker's open; a broker that is down, refuses the login or does not
  // answer in time throws CMSException. The connection belongs to the caller.
  virtual Connection* createConnection() = 0;
};

}  // namespace cms
