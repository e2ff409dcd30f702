// The value and enumeration functions of the registry; see Registry.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/registry/RegApiSupport.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/Utf8.h"

using amreg::RegKeyNode;
using amreg::RegOpenKey;
using amreg::RegValue;
using amreg::WinResult;

namespace {

// Every helper result below is compared with this value, so success must come from WinResult as
// well.
const LONG kOk = WinResult(ERROR_SUCCESS);

// A null name selects the value with the empty name, which is the key's default value (written as
// @ in the .reg text).
std::wstring NameOrDefault(LPCWSTR name) { return name == nullptr ? std::wstring() : std::wstring(name); }

// Copies the value's data into the caller's buffer with Windows' size rules.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD cbData) {
  // Callers guarantee that a non-null buffer comes with a non-null size pointer, so the
  // dereference in the branch below needs no check of its own.
  const DWORD size = static_cast<DWORD>(data.size());
  if (buffer != nullptr) {
    // For a too-small buffer nothing is copied and the needed size is reported: an 8-byte value
    // with *cbData of 4 leaves *cbData at 8 and returns ERROR_MORE_DATA.
    if (*cbData < size) {
      *cbData = size;
      return WinResult(ERROR_MORE_DATA);
    }
    // An empty vector may have no storage to copy from, so zero-length data is not handed to
    // memcpy.
    if (size != 0) std::memcpy(buffer, data.data(), size);
  }
  // With no buffer this is a size query only; with neither pointer the call just reports success.
  if (cbData != nullptr) *cbData = size;
  return kOk;
}

// A copy of the value `name` of the key at `path`.
LONG FetchValue(const RegOpenKey& key, const std::vector<std::wstring>& path, const std::wstring& name,
                RegValue& value) {
  // The value is copied out inside the reader, so the caller keeps it after the lock is released
  // and the tree may be read again.
  return amreg::RegistryStore::Default().Read([&](const RegKeyNode& root) {
    const RegKeyNode* node = nullptr;
    // The handle's own key must still resolve before `path` is looked up. That path may extend the
    // handle's path, as RegGetValueW's subkey does.
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    node = root.Find(path);
    if (node == nullptr) return WinResult(ERROR_FILE_NOT_FOUND);
    const RegValue* stored = node->FindValue(name);
    if (stored == nullptr) return WinResult(ERROR_FILE_NOT_FOUND);
    value = *stored;
    return kOk;
  });
}

// %NAME% replaced by the environment variable; unknown names stay as written.
std::wstring ExpandEnvironment(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  // Text after the last '%' that has no closing partner is copied unchanged below, so "50%" stays
  // "50%".
  while (i < text.size()) {
    const size_t open = text.find(L'%', i);
    const size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out.append(text, i, open - i);
    const std::wstring name = text.substr(open + 1, close - open - 1);
    // An empty name ("%%") is never looked up. Tracing "%%" gives "%" and then the second '%'
    // finds no partner, so the output is "%%".
    const char* found = name.empty() ? nullptr : std::getenv(amwin::ToUtf8(name).c_str());
    if (found != nullptr) {
      out += amwin::FromUtf8(found);
      i = close + 1;
    } else {
      out += L'%';
      // Tracing "%X%Y%" with X unset and Y set to v gives "%X" and then "v", so the result is
      // "%Xv".
      i = open + 1;  // the closing '%' may open the next name
    }
  }
  out.append(text, i, std::wstring::npos);
  return out;
}

// Maps a value type to its RRF_RT_* bit. Types outside this list map to 0, so RegGetValueW refuses
// them even when every type is accepted.
DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

}  // namespace

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  // A data buffer without a size pointer is refused before the handle is even looked at.
  if (lpData != nullptr && lpcbData == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_QUERY_VALUE, key);
  if (rc != kOk) return rc;
  RegValue value;
  rc = FetchValue(key, key.path, NameOrDefault(lpValueName), value);
  if (rc != kOk) return rc;
  // The type is stored before the data copy, so a caller still learns it on ERROR_MORE_DATA.
  if (lpType != nullptr) *lpType = value.type;
  return CopyData(value.data, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return WinResult(ERROR_INVALID_PARAMETER);
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_SET_VALUE, key);
  if (rc != kOk) return rc;
  const std::wstring name = NameOrDefault(lpValueName);
  if (!amreg::StorableName(name)) return WinResult(ERROR_INVALID_PARAMETER);
  RegValue value;
  if (amreg::IsRegStringType(dwType)) {
    // cbData is taken in whole wchar_t units; a trailing partial unit is dropped.
    std::wstring units(cbData / sizeof(wchar_t), L'\0');
    if (!units.empty()) std::memcpy(units.data(), lpData, units.size() * sizeof(wchar_t));
    value = amreg::MakeRegStringValue(name, dwType, std::move(units));
  } else {
    value.name = name;
    value.type = dwType;
    if (cbData != 0) value.data.assign(lpData, lpData + cbData);
  }
  return amreg::RegistryStore::Default().Modify([&](RegKeyNode& root, bool& changed) {
    RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    const RegValue* old = node->FindValue(name);
    // Rewriting an identical value leaves `changed` false, so the registry file is not rewritten.
    changed = old == nullptr || old->type != value.type || old->data != value.data;
    if (changed) node->SetValue(value);
    return kOk;
  });
}

LONG RegGetValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, void* pvData,
                  LPDWORD pcbData) {
  // Only the type-restriction bits count, and at least one of them must be set.
  const DWORD accepted = dwFlags & RRF_RT_ANY;
  if ((pvData != nullptr && pcbData == nullptr) || accepted == 0) return WinResult(ERROR_INVALID_PARAMETER);
  // A restriction that admits REG_EXPAND_SZ but not every type is refused unless RRF_NOEXPAND is
  // set, because expansion returns such values as REG_SZ.
  if (accepted != RRF_RT_ANY && (accepted & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND)) {
    return WinResult(ERROR_INVALID_PARAMETER);
  }
  const bool subKey = lpSubKey != nullptr && *lpSubKey != L'\0';
  RegOpenKey key;
  // A non-empty subkey asks the handle for no access right here; the value is then read from the
  // appended path.
  LONG rc = amreg::OpenedKey(hKey, subKey ? 0 : KEY_QUERY_VALUE, key);
  if (rc != kOk) return rc;
  std::vector<std::wstring> path = key.path;
  if (!amreg::AppendSubPath(path, lpSubKey)) return WinResult(ERROR_BAD_PATHNAME);
  // The capacity is taken before CopyData rewrites *pcbData, so RRF_ZEROONFAILURE clears the whole
  // buffer the caller passed.
  const DWORD capacity = pcbData != nullptr ? *pcbData : 0;
  RegValue value;
  rc = FetchValue(key, path, NameOrDefault(lpValue), value);
  // The expanded text replaces the value as REG_SZ. The size reported and copied is that of the
  // expanded text.
  if (rc == kOk && value.type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    value = amreg::MakeRegStringValue(value.name, REG_SZ, ExpandEnvironment(amreg::RegValueUnits(value)));
  }
  // The type filter runs after expansion, so an expanded value must be admitted as REG_SZ.
  if (rc == kOk && (TypeFlag(value.type) & accepted) == 0) rc = WinResult(ERROR_UNSUPPORTED_TYPE);
  if (rc == kOk) {
    if (pdwType != nullptr) *pdwType = value.type;
    rc = CopyData(value.data, static_cast<LPBYTE>(pvData), pcbData);
  }
  if (rc != kOk && (dwFlags & RRF_ZEROONFAILURE) && pvData != nullptr) std::memset(pvData, 0, capacity);
  return rc;
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_SET_VALUE, key);
  if (rc != kOk) return rc;
  const std::wstring name = NameOrDefault(lpValueName);
  return amreg::RegistryStore::Default().Modify([&](RegKeyNode& root, bool& changed) {
    RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    // A missing value leaves `changed` false, so nothing is written and ERROR_FILE_NOT_FOUND is
    // returned.
    changed = node->RemoveValue(name);
    return WinResult(changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD /*lpReserved*/, LPWSTR lpClass,
                   LPDWORD lpcchClass, void* lastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_ENUMERATE_SUB_KEYS, key);
  if (rc != kOk) return rc;
  std::wstring name;
  rc = amreg::RegistryStore::Default().Read([&](const RegKeyNode& root) {
    const RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    // An index past the end returns ERROR_NO_MORE_ITEMS. Each call reads the tree again, so
    // another process's changes between calls can shift the indices.
    if (dwIndex >= node->Subkeys().size()) return WinResult(ERROR_NO_MORE_ITEMS);
    // std::next walks from the first entry, so each call costs time linear in the index.
    name = std::next(node->Subkeys().begin(), dwIndex)->second->Name();
    return kOk;
  });
  if (rc != kOk) return rc;
  rc = amreg::CopyName(name, lpName, lpcchName);
  if (rc != kOk) return rc;
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) *lpClass = L'\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  // Class names are always reported empty, and the 8-byte last-write time is zeroed.
  if (lastWriteTime != nullptr) std::memset(lastWriteTime, 0, 8);
  return kOk;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD /*lpReserved*/,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  if (lpData != nullptr && lpcbData == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_QUERY_VALUE, key);
  if (rc != kOk) return rc;
  RegValue value;
  rc = amreg::RegistryStore::Default().Read([&](const RegKeyNode& root) {
    const RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    if (dwIndex >= node->Values().size()) return WinResult(ERROR_NO_MORE_ITEMS);
    // The whole value is copied out so its name and data can be written to the caller after Read
    // returns.
    value = std::next(node->Values().begin(), dwIndex)->second;
    return kOk;
  });
  if (rc != kOk) return rc;
  rc = amreg::CopyName(value.name, lpValueName, lpcchValueName);
  if (rc != kOk) return rc;
  if (lpType != nullptr) *lpType = value.type;
  return CopyData(value.data, lpData, lpcbData);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD /*lpReserved*/, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      void* lastWriteTime) {
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, KEY_QUERY_VALUE, key);
  if (rc != kOk) return rc;
  // These counts stay zero unless the reader succeeds, and only then are they reported.
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  rc = amreg::RegistryStore::Default().Read([&](const RegKeyNode& root) {
    const RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    subKeys = static_cast<DWORD>(node->Subkeys().size());
    // Name lengths are counted in wchar_t units, while maxValue below counts data bytes.
    for (const auto& entry : node->Subkeys()) maxSubKey = std::max(maxSubKey, DWORD(entry.second->Name().size()));
    values = static_cast<DWORD>(node->Values().size());
    for (const auto& entry : node->Values()) {
      maxValueName = std::max(maxValueName, DWORD(entry.second.name.size()));
      maxValue = std::max(maxValue, DWORD(entry.second.data.size()));
    }
    return kOk;
  });
  if (rc != kOk) return rc;
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) *lpClass = L'\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpcSubKeys != nullptr) *lpcSubKeys = subKeys;
  if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = maxSubKey;
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = values;
  if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
  if (lastWriteTime != nullptr) std::memset(lastWriteTime, 0, 8);
  return kOk;
}
