// The key functions of the registry: open, create, close, delete; see Registry.h.
#include "platform/registry/Registry.h"

#include "platform/registry/RegApiSupport.h"
#include "platform/registry/RegHandleTable.h"
#include "platform/registry/RegistryStore.h"

using amreg::RegKeyNode;
using amreg::RegOpenKey;
using amreg::WinResult;

namespace {

// Each result below is compared with this, the WinResult form of ERROR_SUCCESS.
const LONG kOk = WinResult(ERROR_SUCCESS);

// Creates the missing parts of `parts` below `node`; tells whether anything was created.
bool CreatePath(RegKeyNode*& node, const std::vector<std::wstring>& parts) {
  // Walks `node` down part by part and leaves it on the last part. An empty `parts` leaves it
  // where it is and reports false.
  bool createdAny = false;
  for (const std::wstring& part : parts) {
    bool created = false;
    node = &node->CreateSubkey(part, &created);
    createdAny = createdAny || created;
  }
  return createdAny;
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  RegOpenKey key;
  // The handle is resolved with no required access; the rights asked for are only recorded on the
  // new handle through MapAccess.
  LONG rc = amreg::OpenedKey(hKey, 0, key);
  if (rc != kOk) return rc;
  RegOpenKey opened{key.path, amreg::RegHandleTable::MapAccess(samDesired)};
  if (!amreg::AppendSubPath(opened.path, lpSubKey)) return WinResult(ERROR_BAD_PATHNAME);
  // Inside the store's read, both the handle's own key and the full path must still exist. A
  // deleted base key reports FindOpenKey's error rather than ERROR_FILE_NOT_FOUND.
  rc = amreg::RegistryStore::Default().Read([&](const RegKeyNode& root) {
    const RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    return WinResult(root.Find(opened.path) != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  });
  // A handle is made only on success; on any failure *phkResult stays null.
  if (rc == kOk) *phkResult = amreg::RegHandleTable::Instance().Add(std::move(opened));
  return rc;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                     REGSAM samDesired, const void* /*securityAttributes*/, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (phkResult == nullptr || lpSubKey == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, 0, key);
  if (rc != kOk) return rc;
  std::vector<std::wstring> parts;
  if (!amreg::AppendSubPath(parts, lpSubKey)) return WinResult(ERROR_BAD_PATHNAME);
  bool created = false;
  rc = amreg::RegistryStore::Default().Modify([&](RegKeyNode& root, bool& changed) {
    RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    // KEY_CREATE_SUB_KEY is needed only when the path does not exist yet, so opening an existing
    // key through this call needs no such right.
    if (node->Find(parts) == nullptr && (key.access & KEY_CREATE_SUB_KEY) == 0) return WinResult(ERROR_ACCESS_DENIED);
    created = CreatePath(node, parts);
    // Setting changed only when a key was made keeps the store from rewriting the file for a plain
    // open.
    changed = created;
    return kOk;
  });
  if (rc != kOk) return rc;
  // The handle is added after the store call returns, for the base path plus the new parts.
  RegOpenKey opened{key.path, amreg::RegHandleTable::MapAccess(samDesired)};
  opened.path.insert(opened.path.end(), parts.begin(), parts.end());
  *phkResult = amreg::RegHandleTable::Instance().Add(std::move(opened));
  if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return kOk;
}

LONG RegCloseKey(HKEY hKey) {
  // A handle not in the table gives ERROR_INVALID_HANDLE.
  return WinResult(amreg::RegHandleTable::Instance().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (lpSubKey == nullptr) return WinResult(ERROR_INVALID_PARAMETER);
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, 0, key);
  if (rc != kOk) return rc;
  std::vector<std::wstring> path = key.path;
  if (!amreg::AppendSubPath(path, lpSubKey)) return WinResult(ERROR_BAD_PATHNAME);
  // A one-part path is a hive itself, refused before the store is touched.
  if (path.size() == 1) return WinResult(ERROR_ACCESS_DENIED);  // a hive stays
  return amreg::RegistryStore::Default().Modify([&](RegKeyNode& root, bool& changed) {
    RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    const RegKeyNode* target = root.Find(path);
    if (target == nullptr) return WinResult(ERROR_FILE_NOT_FOUND);
    // Only a key without subkeys may go. The parent lookup below cannot fail, since the target was
    // found under it.
    if (!target->Subkeys().empty()) return WinResult(ERROR_ACCESS_DENIED);
    root.Find(std::vector<std::wstring>(path.begin(), path.end() - 1))->RemoveSubkey(path.back());
    changed = true;
    return kOk;
  });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  // A null or empty subkey means the handle's own key, which then needs KEY_SET_VALUE on the
  // handle.
  const bool self = lpSubKey == nullptr || *lpSubKey == L'\0';
  RegOpenKey key;
  LONG rc = amreg::OpenedKey(hKey, self ? KEY_SET_VALUE : 0, key);
  if (rc != kOk) return rc;
  std::vector<std::wstring> path = key.path;
  if (!amreg::AppendSubPath(path, lpSubKey)) return WinResult(ERROR_BAD_PATHNAME);
  // The hive check applies only to deletion by subkey; emptying a hive through its own handle is
  // allowed.
  if (!self && path.size() == 1) return WinResult(ERROR_ACCESS_DENIED);
  return amreg::RegistryStore::Default().Modify([&](RegKeyNode& root, bool& changed) {
    RegKeyNode* node = nullptr;
    const LONG found = amreg::FindOpenKey(root, key, node);
    if (found != kOk) return found;
    RegKeyNode* target = root.Find(path);
    if (target == nullptr) return WinResult(ERROR_FILE_NOT_FOUND);
    if (self) {
      // changed stays false for an already empty key, so nothing is written back.
      changed = !target->Values().empty() || !target->Subkeys().empty();
      target->ClearValues();
      target->ClearSubkeys();
    } else {
      root.Find(std::vector<std::wstring>(path.begin(), path.end() - 1))->RemoveSubkey(path.back());
      changed = true;
    }
    return kOk;
  });
}
