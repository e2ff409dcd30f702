// A point-to-point destination.
#pragma once

#include <string>

#include "family/cms/Destination.h"

namespace cms {

// A destination tagged QUEUE that keeps its plain name apart from its broker address; getQueueName
// gives the plain name.
class Queue : public Destination {
 public:
  Queue(const std::string& name, const std::string& address) : Destination(QUEUE, name, address) {}
  std::string getQueueName() const { return name(); }
};

}  // namespace cms
