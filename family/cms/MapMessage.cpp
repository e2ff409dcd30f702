// The map body of a map message.
#include "family/cms/MapMessage.h"

#include "family/cms/TypedItems.h"

namespace cms {

// Keeps the map body as a list of named, typed items. Every write, lookup and typed read goes to
// the shared items helpers, the same ones Message uses for properties. The body and the properties
// therefore follow one rule set for replacement and conversion while living in separate lists.
MapMessage::~MapMessage() = default;

void MapMessage::setInt(const std::string& name, int32_t value) {
  items::Set(m_body, Item{name, INTEGER_TYPE, value, {}});
}

void MapMessage::setLong(const std::string& name, int64_t value) {
  items::Set(m_body, Item{name, LONG_TYPE, value, {}});
}

void MapMessage::setString(const std::string& name, const std::string& value) {
  // A string item leaves number at 0, and a number item leaves text empty; ReadString picks which
  // field to return by the item's type.
  items::Set(m_body, Item{name, STRING_TYPE, 0, value});
}

bool MapMessage::itemExists(const std::string& name) const { return items::Find(m_body, name) != nullptr; }

Message::ValueType MapMessage::getValueType(const std::string& name) const {
  const Item* item = items::Find(m_body, name);
  return item == nullptr ? NULL_TYPE : item->type;
}

std::vector<std::string> MapMessage::getMapNames() const { return items::Names(m_body); }

int32_t MapMessage::getInt(const std::string& name) const { return items::ReadInt(m_body, name); }

int64_t MapMessage::getLong(const std::string& name) const { return items::ReadLong(m_body, name); }

std::string MapMessage::getString(const std::string& name) const { return items::ReadString(m_body, name); }

}  // namespace cms
