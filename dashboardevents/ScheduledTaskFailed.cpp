// The failed scheduled task event.
#include "dashboardevents/ScheduledTaskFailed.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

ScheduledTaskFailed::ScheduledTaskFailed(const TaskType& task, const std::string& reason, const std::string& next) {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // The task type goes out as its integer; the enum has no named values, so any int32 passes
  // unchecked.
  addMappedMessage(new IntMappedMessage("Task", static_cast<int32_t>(task)));
  addMappedMessage(new StringMappedMessage("Failure Reason", reason));
  // The next run time is passed as text, unparsed and unchecked.
  addMappedMessage(new StringMappedMessage("Next Scheduled", next));
}
