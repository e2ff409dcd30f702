// The dashboard's connection-count report.
#include "receiveservice/service/ConnectionCountTimer.h"

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/MessageTask.h"

namespace {

// A counter below its previous value was reset by the admin in between: what it holds came since the reset.
int32_t Delta(int32_t now, int32_t previous) { return now < previous ? now : now - previous; }

}  // namespace

ConnectionCountTimer::ConnectionCountTimer() : m_nLastTotal(0), m_nLastDenied(0), m_nLastAccepted(0) {}

ConnectionCountTimer::~ConnectionCountTimer() {
  CancelTimer();
  DetachProxy();
}

ConnectionCount* ConnectionCountTimer::MakeReport() {
  std::lock_guard lock(m_Mutex);
  double active = 0, total = 0, denied = 0, accepted = 0;
  amAsyncSocketConnection::GetStatistics(active, total, denied, accepted);
  int32_t acceptedDelta = Delta(static_cast<int32_t>(accepted), m_nLastAccepted);
  int32_t deniedDelta = Delta(static_cast<int32_t>(denied), m_nLastDenied);
  m_nLastTotal = static_cast<int32_t>(total);
  m_nLastDenied = static_cast<int32_t>(denied);
  m_nLastAccepted = static_cast<int32_t>(accepted);
  return new ConnectionCount(static_cast<int32_t>(GetInterval() * 1000), deniedDelta, acceptedDelta);
}

void ConnectionCountTimer::OnTimer() { MessageTask::GetInstance()->PostMessage(MakeReport()); }
