// Event fields that hold one value under a name and become one map entry: IntMappedMessage (setInt),
// LongMappedMessage (a 32-bit value widened for setLong) and StringMappedMessage (setString).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "dashboardevents/MessageMapper.h"

template <class T>
class MappedMessage : public MessageMapper {
 public:
  MappedMessage(std::string name, const T& value) : m_name(std::move(name)), m_value(value) {}

  const T& value() const { return m_value; }
  void setValue(const T& value) { m_value = value; }
  std::string getName() const override { return m_name; }

 private:
  std::string m_name;
  T m_value;
};

// Bools are stored as 0 or 1.
class IntMappedMessage : public MappedMessage<int32_t> {
 public:
  IntMappedMessage(const std::string& name, int32_t value) : MappedMessage(name, value) {}
  void setMessageMap(cms::MapMessage& message) override;
};

class LongMappedMessage : public MappedMessage<int32_t> {
 public:
  LongMappedMessage(const std::string& name, int32_t value) : MappedMessage(name, value) {}
  void setMessageMap(cms::MapMessage& message) override;
};

class StringMappedMessage : public MappedMessage<std::string> {
 public:
  StringMappedMessage(const std::string& name, const std::string& value) : MappedMessage(name, value) {}
  void setMessageMap(cms::MapMessage& message) override;
};
