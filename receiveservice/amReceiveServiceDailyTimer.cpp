// The daily work of the receive service.
#include "receiveservice/amReceiveServiceDailyTimer.h"

#include "receiveservice/amReceiveServeFailedIP_List.h"

amReceiveServiceDailyTimer::~amReceiveServiceDailyTimer() {
  Cancel();
  DetachProxy();
}

void amReceiveServiceDailyTimer::OnTimer() { amReceiveServeFailedIP_List::Instance().Clear(); }
