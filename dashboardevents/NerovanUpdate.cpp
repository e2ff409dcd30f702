// The engine update event.
#include "dashboardevents/NerovanUpdate.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

NerovanUpdate::NerovanUpdate(Component component, const std::string& version) {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // The component goes out as its plain integer value under "Component".
  addMappedMessage(new IntMappedMessage("Component", static_cast<int32_t>(component)));
  // The version text is sent as given; an empty one still adds the entry.
  addMappedMessage(new StringMappedMessage("Version", version));
}
