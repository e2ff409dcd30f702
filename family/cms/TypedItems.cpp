// Named, typed value lists with the conversions a JMS client allows when reading them.
#include "family/cms/TypedItems.h"

#include "family/cms/CMSException.h"

namespace cms::items {

namespace {

// The returned reference points into the vector and stays valid only until the list is next
// changed.
const Message::Item& Require(const std::vector<Message::Item>& items, const std::string& name) {
  const Message::Item* item = Find(items, name);
  if (item == nullptr) {
    throw CMSException("no value named \"" + name + "\"");
  }
  return *item;
}

// Built here and thrown by the caller, so both read paths share one wording that names the value
// and the target type.
CMSException Unconvertible(const std::string& name, const char* to) {
  return CMSException("the value \"" + name + "\" cannot be read as " + to);
}

}  // namespace

// Linear scan by name: an existing name is overwritten in place and keeps its position, and a new
// name is appended; that is how names keep their first-set order.
void Set(std::vector<Message::Item>& items, Message::Item item) {
  for (Message::Item& existing : items) {
    if (existing.name == item.name) {
      existing = std::move(item);
      return;
    }
  }
  items.push_back(std::move(item));
}

// Returns the first match or null; a later Set that appends may reallocate the vector and leave
// the pointer dangling.
const Message::Item* Find(const std::vector<Message::Item>& items, const std::string& name) {
  for (const Message::Item& item : items) {
    if (item.name == name) {
      return &item;
    }
  }
  return nullptr;
}

std::vector<std::string> Names(const std::vector<Message::Item>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const Message::Item& item : items) {
    names.push_back(item.name);
  }
  return names;
}

int32_t ReadInt(const std::vector<Message::Item>& items, const std::string& name) {
  const Message::Item& item = Require(items, name);
  // Only INTEGER_TYPE passes, so a long throws even when its value would fit in 32 bits.
  if (item.type != Message::INTEGER_TYPE) {
    throw Unconvertible(name, "an int");
  }
  return static_cast<int32_t>(item.number);
}

int64_t ReadLong(const std::vector<Message::Item>& items, const std::string& name) {
  const Message::Item& item = Require(items, name);
  if (item.type != Message::INTEGER_TYPE && item.type != Message::LONG_TYPE) {
    throw Unconvertible(name, "a long");
  }
  return item.number;
}

// Any non-string item comes back as std::to_string of its number, e.g. -7 becomes "-7" and
// 5000000000 becomes "5000000000".
std::string ReadString(const std::vector<Message::Item>& items, const std::string& name) {
  const Message::Item& item = Require(items, name);
  if (item.type == Message::STRING_TYPE) {
    return item.text;
  }
  return std::to_string(item.number);
}

}  // namespace cms::items
