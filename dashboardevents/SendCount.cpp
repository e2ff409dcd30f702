// The send count event.
#include "dashboardevents/SendCount.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

SendCount::SendCount(int32_t pending, int32_t retrying, int32_t dead) {
  addMappedMessage(new Header(EVENT_ID));
  // Three int entries follow the header; the counts are sent as given, and negatives are not
  // rejected.
  addMappedMessage(new IntMappedMessage("Pending", pending));
  addMappedMessage(new IntMappedMessage("Retrying", retrying));
  addMappedMessage(new IntMappedMessage("Dead", dead));
}
