// One section of the product's registry settings: a key under a hive. Getters read their value each time
// they are asked, so an administrator's change shows at once; setters only stage a value in this object
// (its own getters see it) until write() stores everything staged.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/registry/Registry.h"

class RegistryBase {
 public:
  RegistryBase(const std::wstring& keyPath, HKEY hive);

  const std::wstring& getKeyPath() const { return keyPath_; }
  HKEY getHive() const { return hive_; }

  // Stores the staged values, creating the key when missing. On failure the staged values stay (so a
  // later write can retry) and the Windows error is the thread's last error.
  bool write();
  bool hasPendingChanges() const { return !pending_.empty(); }

 protected:
  // A missing key or value, or one of another type, gives the default.
  std::wstring readString(const wchar_t* name, const std::wstring& defaultValue) const;
  uint32_t readDWORD(const wchar_t* name, uint32_t defaultValue) const;
  // A DWORD is true when not 0; the texts "1"/"true"/"yes" and "0"/"false"/"no" are taken too.
  bool readBool(const wchar_t* name, bool defaultValue) const;
  // A file path value: a relative one is taken inside `folder`.
  std::wstring readPathIn(const wchar_t* name, const std::wstring& folder, const std::wstring& defaultName) const;

  void stageDWORD(const wchar_t* name, uint32_t value);

  // The key path of a subkey of this section.
  std::wstring subKeyPath(const wchar_t* name) const;

 private:
  const uint32_t* staged(const wchar_t* name) const;

  std::wstring keyPath_;
  HKEY hive_;
  std::map<std::wstring, uint32_t> pending_;  // staged DWORD values by name
};
