// The in-folder size event.
#include "dashboardevents/InFolderSize.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

InFolderSize::InFolderSize(int32_t size) {
  addMappedMessage(new Header(EVENT_ID));
  // The size goes out under "IN" as a long, widened from the 32-bit argument.
  addMappedMessage(new LongMappedMessage("IN", size));
}
