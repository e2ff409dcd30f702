// Resetting path values the registry's earlier owner wrote; see PathValues.h.
#include "family/qelregistry/PathValues.h"

#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace qelreg {

namespace {

// A key, a data source (which may name a driver module) or a login put on a command line: whatever the text,
// another account chose where it leads, so such a value is always removed.
enum class Names { kProgramOrFolder, kKey, kDataSource, kLogin };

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
    {kSMTPSection, L"DSN", Names::kDataSource},
    {kSqlUserSection, L"UserName", Names::kLogin},
};

void ResetIf(RegistryKey& key, const std::wstring& where, const wchar_t* name, bool always,
             const PathValues::TrustedPath& trusted, std::vector<std::string>& reset) {
  const std::wstring text = key.getStringValue(name);
  if (text.empty()) return;
  if (!always && trusted(amwin::ToUtf8(text))) return;
  if (!key.deleteValue(name)) return;
  reset.push_back(amwin::ToUtf8(where + L"\\" + (*name != L'\0' ? name : L"(default)") + L" (" + text + L")"));
}

// Every class's in-process server path: a module root would load.
void ResetServers(const PathValues::TrustedPath& trusted, std::vector<std::string>& reset) {
  RegistryKey classes(L"CLSID", HKEY_CLASSES_ROOT);
  if (!classes.open(KEY_READ)) return;
  for (const std::wstring& id : classes.getSubKeyNames()) {
    const std::wstring path = L"CLSID\\" + id + L"\\InprocServer32";
    RegistryKey server(path, HKEY_CLASSES_ROOT);
    if (server.open(KEY_ALL_ACCESS)) ResetIf(server, L"HKCR\\" + path, L"", false, trusted, reset);
  }
}

}  // namespace

void PathValues::Reset(const TrustedPath& trusted, std::vector<std::string>& reset) {
  for (const PathValue& value : kPathValues) {
    RegistryKey key(value.section);
    if (!key.open(KEY_ALL_ACCESS)) continue;
    ResetIf(key, std::wstring(L"HKLM\\") + value.section, value.name, value.names != Names::kProgramOrFolder, trusted,
            reset);
  }
  ResetServers(trusted, reset);
}

}  // namespace qelreg
