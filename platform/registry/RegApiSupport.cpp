// Shared steps of the registry functions; see RegApiSupport.h.
#include "platform/registry/RegApiSupport.h"

#include <cwchar>

namespace amreg {

// OpenedKey copies a handle's path and rights out of the handle table. AppendSubPath extends that
// path, and FindOpenKey then looks the path up again from the tree's root, so a key removed after
// it was opened yields ERROR_KEY_DELETED rather than a dangling node.
LONG OpenedKey(HKEY handle, REGSAM needed, RegOpenKey& key) {
  if (!RegHandleTable::Instance().Lookup(handle, key)) return WinResult(ERROR_INVALID_HANDLE);
  if ((key.access & needed) != needed) return WinResult(ERROR_ACCESS_DENIED);
  return WinResult(ERROR_SUCCESS);
}

bool StorableName(std::wstring_view name) { return name.find_first_of(L"\r\n") == std::wstring_view::npos; }

bool AppendSubPath(std::vector<std::wstring>& path, LPCWSTR subKey) {
  if (subKey == nullptr) return true;
  std::vector<std::wstring> parts;
  if (!SplitRegPath(subKey, parts)) return false;
  for (std::wstring& part : parts) {
    // When this check fails, the parts before the bad one have already been appended to path.
    if (!StorableName(part)) return false;
    path.push_back(std::move(part));
  }
  return true;
}

LONG FindOpenKey(const RegKeyNode& root, const RegOpenKey& key, const RegKeyNode*& node) {
  node = root.Find(key.path);
  return WinResult(node != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED);
}

LONG FindOpenKey(RegKeyNode& root, const RegOpenKey& key, RegKeyNode*& node) {
  node = root.Find(key.path);
  return WinResult(node != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED);
}

LONG CopyName(const std::wstring& text, LPWSTR buffer, LPDWORD cch) {
  // The buffer needs room for the terminator: "Run" takes 4 characters, and with *cch at 3 the
  // buffer is left untouched and *cch stays 3.
  if (*cch < text.size() + 1) return WinResult(ERROR_MORE_DATA);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  *cch = static_cast<DWORD>(text.size());
  return WinResult(ERROR_SUCCESS);
}

}  // namespace amreg
