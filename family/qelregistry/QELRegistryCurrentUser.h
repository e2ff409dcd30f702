// The registry settings of the user running the management console (HKEY_CURRENT_USER).
#pragma once

#include "family/qelregistry/MonitorRegistry.h"

class QELRegistryCurrentUser {
 public:
  static MonitorRegistry getMonitorRegistry() { return MonitorRegistry(); }
  // Stores what the given section has staged; false (last error set) when it could not be written.
  static bool setMonitorRegistry(const MonitorRegistry& monitor) {
    MonitorRegistry staged(monitor);
    return staged.write();
  }
};
