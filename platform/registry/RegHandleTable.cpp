// The process's open registry keys; see RegHandleTable.h.
#include "platform/registry/RegHandleTable.h"

namespace amreg {

namespace {

// Maps HKEY values to RegOpenKey entries under one mutex: Add hands out a new handle, Lookup
// copies the entry out so callers never hold a reference into the map, and Remove erases the
// entry. The five predefined hive handles are answered before the map is consulted, without taking
// the lock, and Remove leaves them in place. MapAccess turns the generic rights requested at open
// into key rights.
constexpr uintptr_t kHandleStep = 4;  // handles look like aligned pointers, as on Windows
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

bool PredefinedHive(HKEY handle, std::wstring& hive) {
  if (handle == HKEY_CLASSES_ROOT) hive = L"HKEY_CLASSES_ROOT";
  else if (handle == HKEY_CURRENT_USER) hive = L"HKEY_CURRENT_USER";
  else if (handle == HKEY_LOCAL_MACHINE) hive = L"HKEY_LOCAL_MACHINE";
  else if (handle == HKEY_USERS) hive = L"HKEY_USERS";
  else if (handle == HKEY_CURRENT_CONFIG) hive = L"HKEY_CURRENT_CONFIG";
  else return false;
  return true;
}

}  // namespace

RegHandleTable& RegHandleTable::Instance() {
  // Never destroyed: keys may be closed by static destructors of other modules at exit.
  static RegHandleTable* table = new RegHandleTable();
  return *table;
}

bool RegHandleTable::Lookup(HKEY handle, RegOpenKey& key) const {
  std::wstring hive;
  if (PredefinedHive(handle, hive)) {
    key.path = {hive};
    key.access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = open_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == open_.end()) return false;
  key = it->second;
  return true;
}

HKEY RegHandleTable::Add(RegOpenKey key) {
  std::lock_guard<std::mutex> guard(mutex_);
  // next_ starts at 1, so the handles run 4, 8, 12 and so on: never zero and always a multiple of
  // four.
  const uintptr_t id = next_++ * kHandleStep;
  open_.emplace(id, std::move(key));
  return reinterpret_cast<HKEY>(id);
}

bool RegHandleTable::Remove(HKEY handle) {
  std::wstring hive;
  if (PredefinedHive(handle, hive)) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  return open_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

REGSAM RegHandleTable::MapAccess(REGSAM desired) {
  // The low 16 bits are the key-specific rights and pass through unchanged; GENERIC_READ, for
  // example, adds KEY_READ, and the WOW64 flags are stripped because they select a registry view
  // rather than a right.
  REGSAM access = desired & 0x0000FFFFu;
  if (desired & (kGenericRead | kGenericExecute)) access |= KEY_READ;
  if (desired & kGenericWrite) access |= KEY_WRITE;
  if (desired & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
}

}  // namespace amreg
