// Message properties.
#include "family/cms/Message.h"

#include "family/cms/TypedItems.h"

namespace cms {

// Stores properties as a list of named, typed items and forwards every set, lookup and read to the
// shared items helpers. Properties therefore replace and convert exactly as a map message's body
// does, though the two lists stay apart.
Message::~Message() = default;

void Message::setIntProperty(const std::string& name, int32_t value) {
  items::Set(m_properties, Item{name, INTEGER_TYPE, value, {}});
}

void Message::setLongProperty(const std::string& name, int64_t value) {
  items::Set(m_properties, Item{name, LONG_TYPE, value, {}});
}

void Message::setStringProperty(const std::string& name, const std::string& value) {
  items::Set(m_properties, Item{name, STRING_TYPE, 0, value});
}

bool Message::propertyExists(const std::string& name) const { return items::Find(m_properties, name) != nullptr; }

Message::ValueType Message::getPropertyValueType(const std::string& name) const {
  const Item* item = items::Find(m_properties, name);
  // Setters always store a concrete type, so NULL_TYPE only ever comes back for an absent name.
  return item == nullptr ? NULL_TYPE : item->type;
}

std::vector<std::string> Message::getPropertyNames() const { return items::Names(m_properties); }

int32_t Message::getIntProperty(const std::string& name) const { return items::ReadInt(m_properties, name); }

int64_t Message::getLongProperty(const std::string& name) const { return items::ReadLong(m_properties, name); }

std::string Message::getStringProperty(const std::string& name) const {
  return items::ReadString(m_properties, name);
}

}  // namespace cms
