// A message's typed properties (application properties on the wire). Names keep the order in which they
// were first set; setting a name again replaces its value and type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cms {

class Message {
 public:
  enum ValueType { NULL_TYPE = 0, INTEGER_TYPE, LONG_TYPE, STRING_TYPE };

  // One named, typed value: of a property or of a map message's body.
  struct Item {
    std::string name;
    ValueType type = NULL_TYPE;
    int64_t number = 0;  // INTEGER_TYPE and LONG_TYPE
    std::string text;    // STRING_TYPE
  };

  virtual ~Message();
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

  void setIntProperty(const std::string& name, int32_t value);
  void setLongProperty(const std::string& name, int64_t value);
  void setStringProperty(const std::string& name, const std::string& value);

  bool propertyExists(const std::string& name) const;
  // NULL_TYPE for a name that was never set.
  ValueType getPropertyValueType(const std::string& name) const;
  std::vector<std::string> getPropertyNames() const;
  // Conversions as a JMS client makes them: an int reads as a long, numbers read as decimal text;
  // a missing name or any other conversion throws CMSException.
  int32_t getIntProperty(const std::string& name) const;
  int64_t getLongProperty(const std::string& name) const;
  std::string getStringProperty(const std::string& name) const;

  const std::vector<Item>& properties() const { return m_properties; }

 protected:
  Message() = default;

 private:
  std::vector<Item> m_properties;
};

}  // namespace cms
