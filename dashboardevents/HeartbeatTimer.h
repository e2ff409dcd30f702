// Posts a heartbeat of one service type to the message task on every tick. The owner sets the period and
// starts it (SetInterval, Schedule).
#pragma once

#include "Common/amACEFramework/amScheduledTimer.h"
#include "dashboardevents/HeartBeat.h"
#include "family/jobscheduler/ISchedulerTask.h"

class HeartbeatTimer : public ISchedulerTask, public amScheduledTimer {
 public:
  explicit HeartbeatTimer(HeartBeat::ServiceType type);
  ~HeartbeatTimer() override;

  void OnTriggerTask() override;
  void OnTimer() override;

  HeartBeat::ServiceType getServiceType() const { return m_serviceType; }

 private:
  HeartBeat::ServiceType m_serviceType;
};
