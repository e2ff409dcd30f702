// Writes, reads and removes the registry entries of in-process servers.
#include "platform/com/ServerRegistration.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace amcom {

namespace {

std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + amwin::FormatGuid(clsid); }

// Closes a registry handle when the scope ends.
class KeyCloser {
 public:
  explicit KeyCloser(HKEY key) : m_key(key) {}
  ~KeyCloser() { RegCloseKey(m_key); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  HKEY m_key;
};

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG WriteEntry(REFCLSID clsid, const std::string& modulePath, const std::wstring& description) {
  HKEY classKey = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &classKey, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  KeyCloser closeClass(classKey);
  rc = SetString(classKey, nullptr, description);
  if (rc != ERROR_SUCCESS) return rc;
  HKEY serverKey = nullptr;
  rc = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &serverKey, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  KeyCloser closeServer(serverKey);
  rc = SetString(serverKey, nullptr, amwin::FromUtf8(modulePath));
  if (rc != ERROR_SUCCESS) return rc;
  return SetString(serverKey, L"ThreadingModel", L"Both");
}

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid, const std::string& modulePath, const std::wstring& description) {
  if (modulePath.empty()) return E_INVALIDARG;
  return WriteEntry(clsid, modulePath, description) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  // With a subkey named, the tree goes together with the key itself.
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

std::string RegisteredServerPath(REFCLSID clsid) {
  const std::wstring subKey = ClassKey(clsid) + L"\\InprocServer32";
  const DWORD flags = RRF_RT_REG_SZ;  // a REG_EXPAND_SZ path comes back expanded
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::string();
  }
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
    return std::string();
  }
  text.back() = L'\0';
  return amwin::ToUtf8(text.data());
}

std::string ModulePathOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return std::string();
  std::unique_ptr<char, decltype(&free)> resolved(realpath(info.dli_fname, nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string(info.dli_fname);
}

}  // namespace amcom
