// A message whose body is a map of named, typed values (an AMQP map on the wire, a JMS map message to
// JMS consumers). Names keep the order in which they were first set; setting one again replaces it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "family/cms/Message.h"

namespace cms {

class MapMessage : public Message {
 public:
  MapMessage() = default;
  ~MapMessage() override;

  void setInt(const std::string& name, int32_t value);
  void setLong(const std::string& name, int64_t value);
  void setString(const std::string& name, const std::string& value);

  bool itemExists(const std::string& name) const;
  bool isEmpty() const { return m_body.empty(); }
  // NULL_TYPE for a name that was never set.
  ValueType getValueType(const std::string& name) const;
  std::vector<std::string> getMapNames() const;
  // Same conversions as the property getters; a missing name or another conversion throws CMSException.
  int32_t getInt(const std::string& name) const;
  int64_t getLong(const std::string& name) const;
  std::string getString(const std::string& name) const;

  const std::vector<Item>& body() const { return m_body; }

 private:
  std::vector<Item> m_body;
};

}  // namespace cms
