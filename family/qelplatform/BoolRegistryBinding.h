// A switch kept in the registry: one named value under a key, read each time it is asked for so that
// an administrator's change shows at once. A DWORD (or QWORD) is true when not 0; a string "1", "true"
// or "yes" is true and "0", "false" or "no" false, without regard to case; anything else, and a
// missing key or value, gives the default.
#pragma once

#include <string>

#include "platform/registry/Registry.h"

class BoolRegistryBinding {
 public:
  BoolRegistryBinding(const std::wstring& keyPath, const std::wstring& valueName, bool defaultValue,
                      HKEY hive = HKEY_LOCAL_MACHINE);

  const std::wstring& getName() const { return valueName_; }
  const std::wstring& getKeyPath() const { return keyPath_; }
  bool getDefault() const { return default_; }

  bool getValue() const;
  // Writes the switch as a DWORD 0 or 1, creating the key when it is missing.
  bool setValue(bool value);

 private:
  std::wstring keyPath_;
  std::wstring valueName_;
  bool default_;
  HKEY hive_;
};
