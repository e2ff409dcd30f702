// Map messages to AMQP messages.
#include "family/cms/AmqpMessageCodec.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <proton/annotation_key.hpp>
#include <proton/codec/vector.hpp>
#include <proton/map.hpp>
#include <proton/scalar.hpp>
#include <proton/symbol.hpp>
#include <proton/timestamp.hpp>
#include <proton/types.hpp>
#include <proton/value.hpp>

namespace cms::amqp {

namespace {

// The JMS mapping's message type annotation and its value for a map message.
constexpr const char kJmsMessageType[] = "x-opt-jms-msg-type";
constexpr int8_t kJmsMapMessage = 2;

proton::scalar ToScalar(const Message::Item& item) {
  switch (item.type) {
    case Message::INTEGER_TYPE:
      return proton::scalar(static_cast<int32_t>(item.number));
    case Message::LONG_TYPE:
      return proton::scalar(static_cast<int64_t>(item.number));
    case Message::STRING_TYPE:
      return proton::scalar(item.text);
    case Message::NULL_TYPE:
      break;
  }
  return proton::scalar();
}

}  // namespace

proton::message ToProtonMessage(const MapMessage& message, bool durable) {
  proton::message out;
  out.durable(durable);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  out.creation_time(proton::timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
  out.message_annotations().put(proton::symbol(kJmsMessageType), proton::value(kJmsMapMessage));
  for (const Message::Item& item : message.properties()) {
    out.properties().put(item.name, ToScalar(item));
  }
  // A sequence of pairs encodes as an AMQP map in the order the entries were set.
  std::vector<std::pair<std::string, proton::value>> body;
  body.reserve(message.body().size());
  for (const Message::Item& item : message.body()) {
    body.emplace_back(item.name, proton::value(ToScalar(item)));
  }
  out.body(body);
  return out;
}

}  // namespace cms::amqp
