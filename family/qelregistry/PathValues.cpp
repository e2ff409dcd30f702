// Resetting path values the registry's earlier owner wrote; see PathValues.h.
#include "family/qelregistry/PathValues.h"

#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace qelreg {

namespace {

enum class Names { kProgramOrFolder, kKey };

struct PathValue {
  const wchar_t* section;  // below HKEY_LOCAL_MACHINE
  const wchar_t* name;
  Names names;
};

constexpr wchar_t kLDAPSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server\\LDAP";

constexpr PathValue kPathValues[] = {
    {kInstallSection, L"InstallPath", Names::kProgramOrFolder},
    {kInstallSection, L"ResourceOnlyDLLPath", Names::kProgramOrFolder},
    {kServerSection, L"MessageAdminPath", Names::kProgramOrFolder},
    {kServerSection, L"RulesAdminPath", Names::kProgramOrFolder},
    {kServerSection, L"QueueViewPath", Names::kProgramOrFolder},
    {kServerSection, L"SchedulerAdminPath", Names::kProgramOrFolder},
    // Opened with the desktop's opener, which also starts programs.
    {kDocsSection, L"QELHelp", Names::kProgramOrFolder},
    {kDocsSection, L"PDFManualHelp", Names::kProgramOrFolder},
    {kSMTPSection, L"PEMCertificateFolder", Names::kKey},
    {kSMTPSection, L"PEMCertificateFile", Names::kKey},
    {kSMTPSection, L"PEMCertificatePrivateKeyFile", Names::kKey},
    {kSMTPSection, L"PEMCACertificateFile", Names::kKey},
    {kLDAPSection, L"CACertFile", Names::kKey},
};

// A key opened for the caller's lifetime.
class OpenKey {
 public:
  OpenKey(HKEY hive, const std::wstring& path) {
    if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_ALL_ACCESS, &m_key) != ERROR_SUCCESS) m_key = nullptr;
  }
  ~OpenKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The text of a string value; false when there is none.
bool ReadText(HKEY key, const wchar_t* name, std::wstring& text) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) != ERROR_SUCCESS)
    return false;
  text = buffer.c_str();
  return true;
}

void ResetIf(HKEY key, const std::wstring& where, const wchar_t* name, bool always, const PathValues::TrustedPath& trusted,
             std::vector<std::string>& reset) {
  std::wstring text;
  if (!ReadText(key, name, text) || text.empty()) return;
  if (!always && trusted(amwin::ToUtf8(text))) return;
  if (RegDeleteValueW(key, name) != ERROR_SUCCESS) return;
  reset.push_back(amwin::ToUtf8(where + L"\\" + (*name != L'\0' ? name : L"(default)") + L" (" + text + L")"));
}

// Every class's in-process server path: a module root would load.
void ResetServers(const PathValues::TrustedPath& trusted, std::vector<std::string>& reset) {
  OpenKey classes(HKEY_CLASSES_ROOT, L"CLSID");
  if (classes.Get() == nullptr) return;
  std::vector<std::wstring> ids;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(classes.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ids.emplace_back(name, length);
  }
  for (const std::wstring& id : ids) {
    const std::wstring path = L"CLSID\\" + id + L"\\InprocServer32";
    OpenKey server(HKEY_CLASSES_ROOT, path);
    if (server.Get() != nullptr) ResetIf(server.Get(), L"HKCR\\" + path, L"", false, trusted, reset);
  }
}

}  // namespace

void PathValues::Reset(const TrustedPath& trusted, std::vector<std::string>& reset) {
  for (const PathValue& value : kPathValues) {
    OpenKey key(HKEY_LOCAL_MACHINE, value.section);
    if (key.Get() == nullptr) continue;
    ResetIf(key.Get(), std::wstring(L"HKLM\\") + value.section, value.name, value.names == Names::kKey, trusted, reset);
  }
  ResetServers(trusted, reset);
}

}  // namespace qelreg
