// The first field of every dashboard event: the event id and the name of the computer that sent it. It is
// written as three message properties rather than map entries: "Server" (host name), "Time" (milliseconds
// since 1970, taken when the message is filled, that is at send time) and "EventId".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dashboardevents/MessageMapper.h"

class Header : public MessageMapper {
 public:
  static constexpr size_t MAX_HOST_NAME_LENGTH = 256;

  // Reads the host name now.
  explicit Header(int32_t eventId);

  void setMessageMap(cms::MapMessage& message) override;
  std::string getName() const override;  // "Header"

  int32_t getEventId() const { return m_eventId; }
  // The event's display name; empty for an id that has none.
  std::wstring getEventName() const;
  static std::wstring getEventName(int32_t eventId);
  const std::string& getHostName() const { return m_hostName; }

 private:
  int32_t m_eventId;
  std::string m_hostName;
};
