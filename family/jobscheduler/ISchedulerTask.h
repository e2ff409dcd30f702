// The scheduler task base: something a scheduler runs when its time comes. The scheduler (a repeating
// timer, for one) owns the timing; the task only says what happens on each trigger.
#pragma once

class ISchedulerTask {
 public:
  // Runs the task once; called on the scheduler's thread.
  virtual void OnTriggerTask() = 0;
  virtual ~ISchedulerTask();
};
