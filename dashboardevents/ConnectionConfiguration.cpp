// The connection configuration event.
#include "dashboardevents/ConnectionConfiguration.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

ConnectionConfiguration::ConnectionConfiguration(bool reputation) {
  // The requeue flag makes the task post this event again after a failed send.
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // The header is the first field, and the flag goes out as the integer 1 or 0.
  addMappedMessage(new IntMappedMessage("Reputation", reputation ? 1 : 0));
}
