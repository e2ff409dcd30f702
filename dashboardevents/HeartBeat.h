// The heartbeat of a service: a header only, whose event id is the service type.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class HeartBeat : public MessageBase {
 public:
  enum ServiceType : int32_t { RECEIVE = 100, RULES = 200, SEND = 300, ADMIN = 400, SCHEDULER = 500 };

  explicit HeartBeat(ServiceType type);
};
