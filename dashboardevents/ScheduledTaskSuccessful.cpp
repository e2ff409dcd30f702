// The successful scheduled task event.
#include "dashboardevents/ScheduledTaskSuccessful.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

ScheduledTaskSuccessful::ScheduledTaskSuccessful(const ScheduledTaskFailed::TaskType& task) {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // Uses the failed event's task type, so both events number tasks the same way under "Task".
  addMappedMessage(new IntMappedMessage("Task", static_cast<int32_t>(task)));
}
