// One named, typed field of a dashboard event. Each field knows how to write itself into the broker's map
// message: the header as message properties, every other field as one map entry.
#pragma once

#include <string>

namespace cms {
class MapMessage;
}

class MessageMapper {
 public:
  MessageMapper() = default;
  virtual ~MessageMapper();
  MessageMapper(const MessageMapper&) = delete;
  MessageMapper& operator=(const MessageMapper&) = delete;

  virtual void setMessageMap(cms::MapMessage& message) = 0;
  virtual std::string getName() const = 0;
};
