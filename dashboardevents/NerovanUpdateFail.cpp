// The failed engine update event.
#include "dashboardevents/NerovanUpdateFail.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

NerovanUpdateFail::NerovanUpdateFail(Component component, const std::string& reason) {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // The component goes out as its plain integer value under "Component".
  addMappedMessage(new IntMappedMessage("Component", static_cast<int32_t>(component)));
  // The reason text is sent as given; an empty one still adds the entry.
  addMappedMessage(new StringMappedMessage("Reason", reason));
}
