// The rules configuration event.
#include "dashboardevents/RulesConfiguration.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

RulesConfiguration::RulesConfiguration(bool kelmEnabled, bool kelmError, bool urlEnabled, bool urlError,
                                       bool complianceEnabled, bool complianceError, bool trombyEnabled,
                                       bool trombyConfigured) {
  // The requeue flag does not depend on the field values; it is set for every rules configuration
  // event.
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // Each bool becomes an int entry of 0 or 1, eight entries in all after the header; true and
  // false give 1 and 0, never any other value, and every entry is sent whether its flag is set or
  // not.
  addMappedMessage(new IntMappedMessage("Kelm Enabled", kelmEnabled ? 1 : 0));
  addMappedMessage(new IntMappedMessage("Kelm Error", kelmError ? 1 : 0));
  addMappedMessage(new IntMappedMessage("URL Enabled", urlEnabled ? 1 : 0));
  addMappedMessage(new IntMappedMessage("URL Error", urlError ? 1 : 0));
  addMappedMessage(new IntMappedMessage("Compliance Enabled", complianceEnabled ? 1 : 0));
  addMappedMessage(new IntMappedMessage("Compliance Error", complianceError ? 1 : 0));
  addMappedMessage(new IntMappedMessage("Tromby Enabled", trombyEnabled ? 1 : 0));
  addMappedMessage(new IntMappedMessage("Tromby Configured", trombyConfigured ? 1 : 0));
}
