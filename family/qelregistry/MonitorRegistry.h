// The management console's per-user section (HKEY_CURRENT_USER): status thresholds and the choices a
// user made about what the console shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "family/qelregistry/RegistryBase.h"

class MonitorRegistry : public RegistryBase {
 public:
  MonitorRegistry();

  // The DWORD values of the subkey Thresholds, by value name (a status line's identifier in decimal);
  // default none, so every status line keeps its own default threshold.
  std::map<std::wstring, int32_t> getThresholdArray() const;

  // "SuppressDNSWarning": true once the user asked not to see the DNS lookup warning again; default
  // false (the warning is shown).
  bool showDNSWarning() const;
  // Staged until write().
  void setShowDNSWarning(bool suppressed);

  // "ShowTextLogConfig": the console offers the text log settings button; default false.
  bool showTextLogConfig() const;

  // "CurrentServer": the server the console is connected to; default "localhost".
  std::wstring getCurrentServer() const;
};
