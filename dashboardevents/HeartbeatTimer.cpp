// The heartbeat timer.
#include "dashboardevents/HeartbeatTimer.h"

#include "dashboardevents/MessageTask.h"

HeartbeatTimer::HeartbeatTimer(HeartBeat::ServiceType type) : m_serviceType(type) {}

HeartbeatTimer::~HeartbeatTimer() { CancelTimer(); }

// Each tick posts a fresh event, and the task takes ownership of each one posted.
void HeartbeatTimer::OnTriggerTask() { MessageTask::GetInstance()->PostMessage(new HeartBeat(m_serviceType)); }

// A timer tick and a scheduler trigger do the same thing.
void HeartbeatTimer::OnTimer() { OnTriggerTask(); }
