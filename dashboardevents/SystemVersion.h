// Event 401: the gateway's version, the operating system's version and service pack, and the installed
// hotfixes (joined with "," when the event is sent). Requeued when sending fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dashboardevents/MessageBase.h"

class SystemVersion : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 401;
  static constexpr const char* QEL_VERSION = "7.3.0.01181";

  SystemVersion();

  // Remembers hotfix n; n <= 0 is ignored.
  void addQELHotFixInstalled(int n);
  // Adds (or, for a requeued event, refreshes) "QEL Hot Fixes".
  void addMappedMessages() override;

 private:
  std::vector<std::string> m_hotFixes;
};
