// Lists of named, typed values shared by message properties and map bodies: set (replacing a name
// in place), find, and read with the JMS conversions.
#pragma once

#include <string>
#include <vector>

#include "family/cms/Message.h"

namespace cms::items {

void Set(std::vector<Message::Item>& items, Message::Item item);
const Message::Item* Find(const std::vector<Message::Item>& items, const std::string& name);
std::vector<std::string> Names(const std::vector<Message::Item>& items);

// Throw CMSException for a missing name or a conversion JMS does not allow.
int32_t ReadInt(const std::vector<Message::Item>& items, const std::string& name);
int64_t ReadLong(const std::vector<Message::Item>& items, const std::string& name);
std::string ReadString(const std::vector<Message::Item>& items, const std::string& name);

}  // namespace cms::items
