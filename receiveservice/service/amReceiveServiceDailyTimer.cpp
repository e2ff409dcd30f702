// The daily work of the receive service.
#include "receiveservice/service/amReceiveServiceDailyTimer.h"

#include "receiveservice/service/amReceiveServeFailedIP_List.h"

amReceiveServiceDailyTimer::~amReceiveServiceDailyTimer() {
  Cancel();
  DetachProxy();
}

void amReceiveServiceDailyTimer::OnTimer() { amReceiveServeFailedIP_List::Instance().Clear(); }
