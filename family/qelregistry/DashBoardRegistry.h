// The dashboard section: how often broken broker connections are renewed.
#pragma once

#include <cstdint>

#include "family/qelregistry/RegistryBase.h"

class DashBoardRegistry : public RegistryBase {
 public:
  DashBoardRegistry();

  // "ConnectionRenewTimer": seconds between renewals of bad broker producers; default (and for a
  // stored 0, which would make the renewal timer spin) 60.
  int32_t getConnectionRenewTimer() const;
};
