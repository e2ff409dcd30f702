// The event header: id, host name and the display names of the event ids.
#include "dashboardevents/Header.h"

#include <unistd.h>

#include <ctime>

#include "family/cms/MapMessage.h"
#include "platform/win/WinSystem.h"

namespace {

// gethostname gets one byte less than the buffer, so the zeroed last byte always terminates. A
// failure or empty name falls back to GetComputerNameA, and if both fail the result is an empty
// string.
std::string ReadHostName() {
  char name[Header::MAX_HOST_NAME_LENGTH + 1] = {};
  if (gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0') return name;
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(computer);
  // On success, size holds the length written without the terminator, which sets how many
  // characters are kept.
  if (GetComputerNameA(computer, &size)) return std::string(computer, size);
  return std::string();
}

struct EventName {
  int32_t id;
  const wchar_t* name;
};

// The outside dashboard shows these; their spelling is part of what it expects.
constexpr EventName kEventNames[] = {
    {100, L"Recieve Heartbeat"},
    {101, L"Connection Configuration"},
    {102, L"Connection count"},
    {200, L"Rules Heartbeat"},
    {201, L"InFolder Size"},
    {202, L"Filtering Event"},
    {203, L"Rules Config"},
    {300, L"Send Heartbeat"},
    {301, L"Send Count"},
    {400, L"Admin heartbeat"},
    {401, L"System Version"},
    {402, L"Nerovan version"},
    {403, L"Database Size"},
    {404, L"Restart Service"},
    {405, L"Queue Size"},
    {500, L"Scheduler Heartbeat"},
    {501, L"Schduled Task Failed"},
    {503, L"Nerovan Update Success"},
    {504, L"Nerovan Update Fail"},
};

}  // namespace

Header::Header(int32_t eventId) : m_eventId(eventId), m_hostName(ReadHostName()) {
  // Names longer than MAX_HOST_NAME_LENGTH are cut to that length.
  if (m_hostName.size() > MAX_HOST_NAME_LENGTH) m_hostName.resize(MAX_HOST_NAME_LENGTH);
}

void Header::setMessageMap(cms::MapMessage& message) {
  // The time has whole-second resolution scaled to milliseconds, so 5 seconds becomes 5000 and the
  // last three digits are always zero.
  const int64_t nowMillis = static_cast<int64_t>(std::time(nullptr)) * 1000;
  message.setStringProperty("Server", m_hostName);
  message.setLongProperty("Time", nowMillis);
  message.setIntProperty("EventId", m_eventId);
}

std::string Header::getName() const { return "Header"; }

std::wstring Header::getEventName() const { return getEventName(m_eventId); }

// This is a linear search of the table. For example, 403 gives L"Database Size", and an id not in
// the table gives an empty string.
std::wstring Header::getEventName(int32_t eventId) {
  for (const EventName& entry : kEventNames) {
    if (entry.id == eventId) return entry.name;
  }
  return std::wstring();
}
