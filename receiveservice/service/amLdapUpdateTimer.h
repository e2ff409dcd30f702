// Every 300 seconds: reports the health of each directory connection to the local administration server
// (amLDAPManager::ReportConnectionStatus).
#pragma once

#include "Common/amACEFramework/amScheduledTimer.h"

class amLdapUpdateTimer : public amScheduledTimer {
 public:
  ~amLdapUpdateTimer() override;
  void OnTimer() override;
};
