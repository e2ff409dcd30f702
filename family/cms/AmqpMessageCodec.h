// How a map message goes onto the wire: its properties as typed application properties, its map as an
// AMQP map body in the order the entries were set, and the annotation "x-opt-jms-msg-type" = 2 (byte)
// by which JMS clients know a map message.
#pragma once

#include <proton/message.hpp>

#include "family/cms/MapMessage.h"

namespace cms::amqp {

proton::message ToProtonMessage(const MapMessage& message, bool durable);

}  // namespace cms::amqp
