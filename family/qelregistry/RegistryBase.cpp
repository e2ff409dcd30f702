// Reading and staging the values of one registry section.
#include "family/qelregistry/RegistryBase.h"

#include "family/qelplatform/BoolRegistryBinding.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/win/WinError.h"

namespace {

bool IsAbsolute(const std::wstring& path) {
  if (path.empty()) return false;
  if (path[0] == L'/' || path[0] == L'\\') return true;
  return path.size() >= 2 && path[1] == L':';  // a drive path kept from a Windows export
}

}  // namespace

RegistryBase::RegistryBase(const std::wstring& keyPath, HKEY hive) : keyPath_(keyPath), hive_(hive) {}

bool RegistryBase::write() {
  if (pending_.empty()) return true;
  RegistryKey key(keyPath_, hive_);
  if (!key.open(KEY_ALL_ACCESS, true)) {
    SetLastError(static_cast<DWORD>(key.getLastError()));
    return false;
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!key.setDWORDValue(it->first, it->second)) {
      SetLastError(static_cast<DWORD>(key.getLastError()));
      return false;
    }
    it = pending_.erase(it);
  }
  return true;
}

std::wstring RegistryBase::readString(const wchar_t* name, const std::wstring& defaultValue) const {
  RegistryKey key(keyPath_, hive_);
  if (!key.open(KEY_READ)) return defaultValue;
  return key.getStringValue(name, defaultValue);
}

uint32_t RegistryBase::readDWORD(const wchar_t* name, uint32_t defaultValue) const {
  if (const uint32_t* value = staged(name)) return *value;
  RegistryKey key(keyPath_, hive_);
  if (!key.open(KEY_READ)) return defaultValue;
  return key.getDWORDValue(name, defaultValue);
}

bool RegistryBase::readBool(const wchar_t* name, bool defaultValue) const {
  if (const uint32_t* value = staged(name)) return *value != 0;
  return BoolRegistryBinding(keyPath_, name, defaultValue, hive_).getValue();
}

std::wstring RegistryBase::readPathIn(const wchar_t* name, const std::wstring& folder,
                                      const std::wstring& defaultName) const {
  const std::wstring value = readString(name, std::wstring());
  const std::wstring& file = value.empty() ? defaultName : value;
  if (IsAbsolute(file)) return file;
  return folder + L"/" + file;
}

void RegistryBase::stageDWORD(const wchar_t* name, uint32_t value) { pending_[name] = value; }

std::wstring RegistryBase::subKeyPath(const wchar_t* name) const { return keyPath_ + L"\\" + name; }

const uint32_t* RegistryBase::staged(const wchar_t* name) const {
  const auto it = pending_.find(name);
  return it == pending_.end() ? nullptr : &it->second;
}
