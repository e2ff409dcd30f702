// Reading and staging the values of one registry section.
#include "family/qelregistry/RegistryBase.h"

#include <vector>

#include "family/qelplatform/BoolRegistryBinding.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/WinError.h"

namespace {

// A switch's value as last read on this thread, with the registry's version then: switches asked about for
// every message (the writer's do-not-mark switch) cost one status call of the registry file while it stays.
struct SwitchAnswer {
  HKEY hive = nullptr;
  std::wstring keyPath;
  std::wstring name;
  bool defaultValue = false;
  uint64_t version = 0;
  bool value = false;
};

constexpr size_t kSwitchesKept = 16;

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
  // The version first: a change after it gives a new version to the next call, never a stale value kept.
  const uint64_t version = amreg::RegistryStore::Default().Version();
  thread_local std::vector<SwitchAnswer> answers;
  thread_local size_t next = 0;
  SwitchAnswer* answer = nullptr;
  for (SwitchAnswer& kept : answers) {
    if (kept.hive == hive_ && kept.defaultValue == defaultValue && kept.name == name && kept.keyPath == keyPath_) {
      if (kept.version == version) return kept.value;
      answer = &kept;
      break;
    }
  }
  const bool value = BoolRegistryBinding(keyPath_, name, defaultValue, hive_).getValue();
  if (answer == nullptr) {
    if (answers.size() < kSwitchesKept) {
      answer = &answers.emplace_back();
    } else {
      answer = &answers[next];
      next = (next + 1) % kSwitchesKept;
    }
    answer->hive = hive_;
    answer->keyPath = keyPath_;
    answer->name = name;
    answer->defaultValue = defaultValue;
  }
  answer->version = version;
  answer->value = value;
  return value;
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

