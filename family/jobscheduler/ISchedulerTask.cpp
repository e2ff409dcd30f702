// The scheduler task base; see ISchedulerTask.h. The out-of-line destructor gives the interface one home
// for its type information, so tasks made in one shared object can be deleted and caught in another.
#include "family/jobscheduler/ISchedulerTask.h"

ISchedulerTask::~ISchedulerTask() = default;
