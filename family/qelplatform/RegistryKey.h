// A registry key by path and hive, opened on demand and closed with the object. Values are read
// with a default that stands in when the key is not open, the value is missing or has another type;
// writes and deletions tell success as a bool, the Windows error number being kept in getLastError.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/Registry.h"

class RegistryKey {
 public:
  RegistryKey(const std::wstring& keyPath, HKEY hive = HKEY_LOCAL_MACHINE);
  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens the key with `access`; with `create` missing keys on the path are made. An open key is
  // closed first.
  bool open(REGSAM access = KEY_READ, bool create = false);
  bool isOpen() const { return handle_ != nullptr; }
  void close();

  const std::wstring& getPath() const { return path_; }
  HKEY getHive() const { return hive_; }
  HKEY getHandle() const { return handle_; }
  LONG getLastError() const { return lastError_; }

  bool hasValue(const std::wstring& name) const;
  // REG_SZ or REG_EXPAND_SZ, unexpanded.
  std::wstring getStringValue(const std::wstring& name, const std::wstring& defaultValue = std::wstring()) const;
  DWORD getDWORDValue(const std::wstring& name, DWORD defaultValue = 0) const;
  // REG_QWORD, or a REG_DWORD widened.
  ULONGLONG getQWORDValue(const std::wstring& name, ULONGLONG defaultValue = 0) const;
  std::vector<std::wstring> getMultiStringValue(const std::wstring& name,
                                                const std::vector<std::wstring>& defaultValue = {}) const;
  std::vector<BYTE> getBinaryValue(const std::wstring& name, const std::vector<BYTE>& defaultValue = {}) const;

  bool setStringValue(const std::wstring& name, const std::wstring& value, bool expandable = false);
  bool setDWORDValue(const std::wstring& name, DWORD value);
  bool setQWORDValue(const std::wstring& name, ULONGLONG value);
  bool setMultiStringValue(const std::wstring& name, const std::vector<std::wstring>& value);
  bool setBinaryValue(const std::wstring& name, const std::vector<BYTE>& value);

  bool deleteValue(const std::wstring& name);
  // Deletes the subkey with everything below it.
  bool deleteSubKey(const std::wstring& name);

  std::vector<std::wstring> getSubKeyNames() const;
  std::vector<std::wstring> getValueNames() const;

 private:
  // The raw value when it exists and has one of the two types.
  bool query(const std::wstring& name, DWORD type1, DWORD type2, DWORD& type, std::vector<BYTE>& data) const;
  bool set(const std::wstring& name, DWORD type, const void* data, size_t size);
  bool result(LONG rc) const;

  std::wstring path_;
  HKEY hive_;
  HKEY handle_ = nullptr;
  mutable LONG lastError_ = 0;
};
