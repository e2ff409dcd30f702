// The database size event.
#include "dashboardevents/DatabaseSize.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

DatabaseSize::DatabaseSize(int32_t size) {
  addMappedMessage(new Header(EVENT_ID));
  // The 32-bit size is widened and sent as a long property.
  addMappedMessage(new LongMappedMessage("Size", size));
}
