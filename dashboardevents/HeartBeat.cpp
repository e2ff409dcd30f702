// The heartbeat event.
#include "dashboardevents/HeartBeat.h"

#include "dashboardevents/Header.h"

// The service type's number becomes the header's event id; RULES gives 200.
HeartBeat::HeartBeat(ServiceType type) { addMappedMessage(new Header(static_cast<int32_t>(type))); }
