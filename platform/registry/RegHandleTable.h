// The open registry keys of the process: what each HKEY names (a path from the hive down) and the
// access it was opened with. The predefined hive handles are always open with full access.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace amreg {

struct RegOpenKey {
  std::vector<std::wstring> path;  // path[0] is the hive's name
  REGSAM access = 0;
};

class RegHandleTable {
 public:
  // Process-wide, as the kernel's handle table is.
  static RegHandleTable& Instance();

  // Fills `key` for an open or predefined handle; false for anything else.
  bool Lookup(HKEY handle, RegOpenKey& key) const;
  HKEY Add(RegOpenKey key);
  // False when the handle was not open; the predefined handles stay open.
  bool Remove(HKEY handle);

  // Generic rights and MAXIMUM_ALLOWED mapped to the key rights they stand for.
  static REGSAM MapAccess(REGSAM desired);

 private:
  RegHandleTable() = default;

  mutable std::mutex mutex_;
  std::map<uintptr_t, RegOpenKey> open_;
  uintptr_t next_ = 1;  // handles are never reused, so a stale one fails instead of reaching another key
};

}  // namespace amreg
