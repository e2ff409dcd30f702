// How each kind of value field writes its map entry.
#include "dashboardevents/MappedMessage.h"

#include "family/cms/MapMessage.h"

void IntMappedMessage::setMessageMap(cms::MapMessage& message) { message.setInt(getName(), value()); }

void LongMappedMessage::setMessageMap(cms::MapMessage& message) {
  message.setLong(getName(), static_cast<int64_t>(value()));
}

void StringMappedMessage::setMessageMap(cms::MapMessage& message) { message.setString(getName(), value()); }
