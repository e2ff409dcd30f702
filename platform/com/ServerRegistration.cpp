// Writes, reads and removes the registry entries of in-process servers.
#include "platform/com/ServerRegistration.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/Utf8.h"

namespace amcom {

namespace {

// The subkey below HKEY_CLASSES_ROOT for a class: "CLSID\" followed by the formatted identifier.
std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + amwin::FormatGuid(clsid); }

// Closes a registry handle when the scope ends.
class KeyCloser {
 public:
  // Closes whatever it is given, so it must only receive a key that was opened successfully.
  explicit KeyCloser(HKEY key) : m_key(key) {}
  ~KeyCloser() { RegCloseKey(m_key); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  HKEY m_key;
};

// The size passed is in bytes and includes the terminating null.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Creates (or opens) `path` below `parent` and sets its default value when `text` is given.
LONG WriteKey(HKEY parent, const std::wstring& path, const std::wstring* text, HKEY* opened = nullptr) {
  // An existing key is opened and its default value overwritten; the handle reaches the caller
  // only when every step succeeded, otherwise it is closed here.
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (text != nullptr) rc = SetString(key, nullptr, *text);
  if (opened != nullptr && rc == ERROR_SUCCESS) {
    *opened = key;
  } else {
    RegCloseKey(key);
  }
  return rc;
}

// Writes the description, then InprocServer32 with the module path and ThreadingModel, then each
// optional subkey; the first failure returns at once, leaving the keys already written in place.
LONG WriteClassKey(const ServerClassEntry& entry, const std::string& modulePath) {
  HKEY classKey = nullptr;
  LONG rc = WriteKey(HKEY_CLASSES_ROOT, ClassKey(entry.clsid), &entry.description, &classKey);
  if (rc != ERROR_SUCCESS) return rc;
  KeyCloser closeClass(classKey);
  HKEY serverKey = nullptr;
  const std::wstring module = amwin::FromUtf8(modulePath);
  rc = WriteKey(classKey, L"InprocServer32", &module, &serverKey);
  if (rc != ERROR_SUCCESS) return rc;
  {
    KeyCloser closeServer(serverKey);
    rc = SetString(serverKey, L"ThreadingModel", entry.threadingModel);
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (!entry.progId.empty() && (rc = WriteKey(classKey, L"ProgID", &entry.progId)) != ERROR_SUCCESS) return rc;
  if (!entry.versionIndependentProgId.empty() &&
      (rc = WriteKey(classKey, L"VersionIndependentProgID", &entry.versionIndependentProgId)) != ERROR_SUCCESS) {
    return rc;
  }
  // Programmable is created with no default value.
  if (entry.programmable && (rc = WriteKey(classKey, L"Programmable", nullptr)) != ERROR_SUCCESS) return rc;
  if (entry.typeLib != nullptr) {
    const std::wstring typeLib = amwin::FormatGuid(*entry.typeLib);
    if ((rc = WriteKey(classKey, L"TypeLib", &typeLib)) != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

// HKCR\<progId> naming the class, and CurVer when it is the version-independent name of `current`.
LONG WriteProgIdKey(const std::wstring& progId, const ServerClassEntry& entry, const std::wstring& current) {
  LONG rc = WriteKey(HKEY_CLASSES_ROOT, progId, &entry.description);
  if (rc != ERROR_SUCCESS) return rc;
  const std::wstring clsid = amwin::FormatGuid(entry.clsid);
  rc = WriteKey(HKEY_CLASSES_ROOT, progId + L"\\CLSID", &clsid);
  // An empty `current` writes no CurVer, which is how WriteEntry writes the versioned ProgID.
  if (rc != ERROR_SUCCESS || current.empty()) return rc;
  return WriteKey(HKEY_CLASSES_ROOT, progId + L"\\CurVer", &current);
}

// E.g. ProgIDs "A.B.1" and "A.B": both get a CLSID subkey naming the class, and "A.B" also gets
// CurVer "A.B.1".
LONG WriteEntry(const ServerClassEntry& entry, const std::string& modulePath) {
  LONG rc = WriteClassKey(entry, modulePath);
  if (rc == ERROR_SUCCESS && !entry.progId.empty()) rc = WriteProgIdKey(entry.progId, entry, std::wstring());
  if (rc == ERROR_SUCCESS && !entry.versionIndependentProgId.empty()) {
    rc = WriteProgIdKey(entry.versionIndependentProgId, entry, entry.progId);
  }
  return rc;
}

// A key that is already gone counts as deleted, so unregistering twice succeeds.
bool DeletedOrMissing(LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; }

}  // namespace

HRESULT RegisterServerClass(const ServerClassEntry& entry, const std::string& modulePath) {
  // An empty module path is refused before any key is written.
  if (modulePath.empty()) return E_INVALIDARG;
  return WriteEntry(entry, modulePath) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServerClass(const ServerClassEntry& entry) {
  bool ok = DeletedOrMissing(RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str()));
  for (const std::wstring* progId : {&entry.progId, &entry.versionIndependentProgId}) {
    // `&& ok` comes last so each tree is still deleted after an earlier failure; the result fails
    // if any one did.
    if (!progId->empty()) ok = DeletedOrMissing(RegDeleteTreeW(HKEY_CLASSES_ROOT, progId->c_str())) && ok;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

// Only the identifier and description are set; everything else stays as a default-constructed
// ServerClassEntry leaves it.
HRESULT RegisterInprocServer(REFCLSID clsid, const std::string& modulePath, const std::wstring& description) {
  ServerClassEntry entry;
  entry.clsid = clsid;
  entry.description = description;
  return RegisterServerClass(entry, modulePath);
}

// Only the class key goes; ProgID keys are left untouched.
HRESULT UnregisterInprocServer(REFCLSID clsid) {
  // With a subkey named, the tree goes together with the key itself.
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
  return DeletedOrMissing(rc) ? S_OK : SELFREG_E_CLASS;
}

namespace {

// The first call only measures the value, the second reads it; any failure, including the value
// growing between the calls, gives an empty string.
std::string LookUpServerPath(REFCLSID clsid) {
  const std::wstring subKey = ClassKey(clsid) + L"\\InprocServer32";
  const DWORD flags = RRF_RT_REG_SZ;  // a REG_EXPAND_SZ path comes back expanded
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::string();
  }
  // One wchar_t more than reported, e.g. 10 bytes give 6 slots, so forcing the last one to null
  // terminates the text even when the stored value lacks a terminator.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
    return std::string();
  }
  text.back() = L'\0';
  return amwin::ToUtf8(text.data());
}

// Classes looked up (found or not) with the registry version they were read from: a message model
// creating its classifier for every text part asks for the same class over and over.
struct CachedPath {
  uint64_t version;
  std::string path;
};

}  // namespace

// An entry counts only while its version equals the store's current one; a class that is not
// registered is cached as an empty path.
std::string RegisteredServerPath(REFCLSID clsid) {
  // Keyed by the class identifier's bytes: formatting it as text would cost more than the whole lookup.
  using ClassBytes = std::array<unsigned char, sizeof(GUID)>;
  static std::mutex guard;
  static auto* cache = new std::map<ClassBytes, CachedPath>();  // never destroyed: used at exit
  // The version is read before the lookup, so a change made during the lookup leaves the entry
  // with the older version and it is read again next time.
  const uint64_t version = amreg::RegistryStore::Default().Version();
  ClassBytes key;
  std::memcpy(key.data(), &clsid, sizeof(GUID));
  {
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = cache->find(key);
    if (found != cache->end() && found->second.version == version) return found->second.path;
  }
  // The lock is not held during the lookup, so two threads may look up the same class at once; the
  // later store wins.
  std::string path = LookUpServerPath(clsid);
  const std::lock_guard<std::mutex> lock(guard);
  (*cache)[key] = CachedPath{version, path};
  return path;
}

// dladdr finds the loaded object containing the address; the path is resolved through realpath
// when possible, otherwise returned as dladdr reported it, and empty when the address lies in no
// loaded object.
std::string ModulePathOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return std::string();
  std::unique_ptr<char, decltype(&free)> resolved(realpath(info.dli_fname, nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string(info.dli_fname);
}

}  // namespace amcom
