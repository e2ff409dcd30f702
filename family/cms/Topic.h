// A publish-and-subscribe destination.
#pragma once

#include <string>

#include "family/cms/Destination.h"

namespace cms {

// A destination tagged TOPIC that keeps its plain name apart from its broker address; getTopicName
// gives the plain name.
class Topic : public Destination {
 public:
  Topic(const std::string& name, const std::string& address) : Destination(TOPIC, name, address) {}
  std::string getTopicName() const { return name(); }
};

}  // namespace cms
