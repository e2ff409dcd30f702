// The connection count event.
#include "dashboardevents/ConnectionCount.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

ConnectionCount::ConnectionCount(int32_t period, int32_t denied, int32_t accepted) {
  // The header comes first, then the three counts as integer properties, passed through unchanged.
  addMappedMessage(new Header(EVENT_ID));
  addMappedMessage(new IntMappedMessage("Period", period));
  addMappedMessage(new IntMappedMessage("Denied", denied));
  addMappedMessage(new IntMappedMessage("Accepted", accepted));
}
