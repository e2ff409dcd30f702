// The filtering event.
#include "dashboardevents/FilteringEvent.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

FilteringEvent::FilteringEvent(Disposition disposition, bool isolated, const std::string& queue) {
  addMappedMessage(new Header(EVENT_ID));
  // The disposition goes out as its plain integer value. "Number" is a constant 1 per event.
  addMappedMessage(new IntMappedMessage("Disposition", static_cast<int32_t>(disposition)));
  addMappedMessage(new IntMappedMessage("Isolated", isolated ? 1 : 0));
  addMappedMessage(new StringMappedMessage("Queue", queue));
  addMappedMessage(new IntMappedMessage("Number", 1));
}
