// Reads the package description file and expands its values.
#include "Tools/hotfix_setup/CReadIni.h"

#include <string_view>
#include <vector>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/PackagePath.h"
#include "platform/registry/Registry.h"
#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinVersion.h"

namespace {

// Families run from prefix0 to prefix100, so a family holds at most 101 values.
constexpr int kLastFamilyIndex = 100;
constexpr size_t kKeyNamesBuffer = 1024;

// Closes an opened registry key.
class RegKey {
 public:
  ~RegKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  HKEY* Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// Matches by substring, taking the first entry in table order, so the text before the first
// backslash only has to contain a root's name. No match gives null, which ExpandRegistry treats as
// an unreadable reference.
HKEY RootByName(const std::wstring& root) {
  static const struct {
    const wchar_t* name;
    HKEY key;
  } kRoots[] = {{L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                {L"HKEY_USERS", HKEY_USERS}};
  for (const auto& entry : kRoots) {
    if (root.find(entry.name) != std::wstring::npos) return entry.key;
  }
  return nullptr;
}

// These value names are read as DWORD numbers and turned into decimal text. Every other name is
// read as a string.
bool IsNumberValueName(const std::wstring& name) {
  return name == L"LastHotfixVersion" || name == L"LastHotfixBuildVersionNum" || name == L"PreviousHotfixVersion" ||
         name == L"PreviousHotfixBuildVersionNum";
}

// Uses two calls: the first learns the type and the size in bytes, the second reads into a buffer
// one character larger. Only REG_SZ and REG_EXPAND_SZ are accepted, and an expandable string is
// returned without its environment references expanded.
bool ReadRegString(HKEY key, const std::wstring& name, std::wstring& out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // For example, a size of 10 bytes gives 6 wide characters: room for 5 plus a terminator the
  // stored value may lack.
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Keeps only what the second call wrote and drops trailing nulls, so the result never ends in a
  // terminator.
  buf.resize(size / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  out = buf;
  return true;
}

}  // namespace

CReadIni::CReadIni(HotfixLog* log) : CReadIni(hotfix::ProgramFolder(), log) {}

// Reads the whole [variable] section at construction. m_profile is built from m_iniPath, which
// works because m_iniPath is declared before it in the class.
CReadIni::CReadIni(const std::wstring& programFolder, HotfixLog* log)
    : m_programFolder(programFolder),
      m_iniPath(hotfix::NativePath(programFolder + L"hotfix_setup.dat")),
      m_profile(m_iniPath),
      m_log(log) {
  Load();
}

// CurrentPath is stored first so that values can use ${CurrentPath}. Each value expands only
// against names already stored, so it can refer to names read before it, and a reference to a
// later name stays as written. The result of ExpandValue is ignored, so an unreadable registry
// reference is stored empty.
void CReadIni::Load() {
  m_variables[L"CurrentPath"] = m_programFolder;
  for (const std::wstring& name : m_profile.GetKeyNames(L"variable", kKeyNamesBuffer)) {
    std::wstring value = m_profile.GetString(L"variable", name);
    if (!value.empty()) ExpandValue(value);
    m_variables[name] = value.substr(0, ProfileFile::kMaxValue);
  }
}

BOOL CReadIni::Lookup(const wchar_t* name, std::wstring& out) const {
  const auto it = m_variables.find(name);
  if (it == m_variables.end()) return FALSE;
  out = it->second;
  return TRUE;
}

// A missing variable gives 0. Otherwise ParseLeadingInt reads the number at the start of the text.
int CReadIni::LookupInt(const wchar_t* name) const {
  std::wstring text;
  return Lookup(name, text) ? ProfileFile::ParseLeadingInt(text) : 0;
}

// Registry expansion runs only after variable expansion succeeds, so a variable can supply the
// registry reference.
int CReadIni::ExpandValue(std::wstring& value) const {
  if (ExpandVariables(value) != 0) return -1;
  if (value.find(L"HKEY_") == std::wstring::npos) return 0;
  return ExpandRegistry(value);
}

// For example, with A=x, "p${A}q${B}" becomes "pxq${B}", and B is logged as unknown.
int CReadIni::ExpandVariables(std::wstring& value) const {
  std::wstring out;
  size_t pos = 0;
  for (;;) {
    const size_t open = value.find(L"${", pos);
    if (open == std::wstring::npos) break;
    const size_t close = value.find(L'}', open + 2);
    if (close == std::wstring::npos) {
      // Unclosed: the rest stays as written.
      value = out + value.substr(pos);
      return -1;
    }
    out.append(value, pos, open - pos);
    const std::wstring name = value.substr(open + 2, close - open - 2);
    const auto it = m_variables.find(name);
    if (it != m_variables.end()) {
      out += it->second;
    } else {
      // Keeps the whole "${name}", braces included.
      out.append(value, open, close - open + 1);
      if (m_log != nullptr) m_log->Write(L"Unknown variable.", name.c_str());
    }
    pos = close + 1;
  }
  value = out + value.substr(pos);
  return 0;
}

// The reference needs a backslash and a later colon. For example,
// "HKEY_LOCAL_MACHINE\Soft\Key:Name" gives the root text before the first backslash, subkey
// "Soft\Key" and value name "Name". Without both, the value is left unchanged and -1 returned; an
// unknown root or a key that will not open empties it.
int CReadIni::ExpandRegistry(std::wstring& value) const {
  const size_t slash = value.find(L'\\');
  if (slash == std::wstring::npos) return -1;
  const size_t colon = value.find(L':', slash + 1);
  if (colon == std::wstring::npos) return -1;
  const HKEY root = RootByName(value.substr(0, slash));
  const std::wstring subKey = value.substr(slash + 1, colon - slash - 1);
  const std::wstring valueName = value.substr(colon + 1);
  RegKey key;
  if (root == nullptr || RegOpenKeyExW(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS) {
    value.clear();
    return -1;
  }
  // A missing or non-DWORD number becomes "0" and still counts as success.
  if (IsNumberValueName(valueName)) {
    DWORD number = 0;
    DWORD type = 0;
    DWORD size = sizeof number;
    const bool ok = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&number),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
    value = ok ? std::to_wstring(number) : std::wstring(L"0");
    return 0;
  }
  if (!ReadRegString(key.Get(), valueName, value)) {
    value.clear();
    return -1;
  }
  return 0;
}

// Empty values skip expansion. The cut to kMaxValue happens after expansion, so a long expansion
// is truncated.
std::wstring CReadIni::ReadValue(const wchar_t* section, const std::wstring& key) const {
  std::wstring value = m_profile.GetString(section, key);
  if (!value.empty()) ExpandValue(value);
  return value.substr(0, ProfileFile::kMaxValue);
}

// A gap ends the family. With cmd0 and cmd2 set but cmd1 empty, only cmd0 is read, and a value
// that expands to empty also ends it.
void CReadIni::ReadFamily(const wchar_t* section, const wchar_t* prefix, StringList& out) const {
  for (int i = 0; i <= kLastFamilyIndex; ++i) {
    const std::wstring value = ReadValue(section, prefix + std::to_wstring(i));
    if (value.empty()) return;
    out.push_back(value);
  }
}

// Compares the new value's lower-case form with the entries as stored. After "a.dll", a later
// "A.DLL" is skipped, but after "A.dll", a later "a.dll" is added. Entries from an earlier family
// in the same list also count.
void CReadIni::ReadFamilyOnce(const wchar_t* section, const wchar_t* prefix, StringList& out) const {
  for (int i = 0; i <= kLastFamilyIndex; ++i) {
    const std::wstring value = ReadValue(section, prefix + std::to_wstring(i));
    if (value.empty()) return;
    std::wstring lower = value;
    for (wchar_t& c : lower) c = namechars::ToLower(c);
    bool held = false;
    for (const std::wstring& entry : out) held = held || entry == lower;
    if (!held) out.push_back(value);
  }
}

// Major and minor come straight from GetInt without expansion, unlike VersionFile and the two
// lists.
void CReadIni::ReadPrerequisite(CPrerequisite& out) const {
  out.m_nMajorVersion = m_profile.GetInt(L"prerequisite", L"MajorVersion", 0);
  out.m_nMinorVersion = m_profile.GetInt(L"prerequisite", L"MinorVersion", 0);
  out.m_strVersionFile = ReadValue(L"prerequisite", L"VersionFile");
  ReadFamily(L"prerequisite", L"cmd", out.m_commands);
  ReadFamily(L"prerequisite", L"terminate", out.m_terminate);
}

void CReadIni::ReadFinal(StringList& out) const { ReadFamily(L"final", L"cmd", out); }

void CReadIni::ReadInstallOnSuccess(COnSuccessLists& out) const {
  ReadFamily(L"final_install_on_success", L"cmd", out.m_commands);
  ReadFamily(L"final_install_on_success", L"RemoveFolder", out.m_firstFolders);
}

void CReadIni::ReadRollbackOnSuccess(COnSuccessLists& out) const {
  ReadFamily(L"final_rollback_on_success", L"cmd", out.m_commands);
  ReadFamily(L"final_rollback_on_success", L"DelFolderName", out.m_firstFolders);
  ReadFamily(L"final_rollback_on_success", L"RemoveFolder", out.m_secondFolders);
}

// Families that share a list are read in order, so file entries come before serverfile entries.
// For replaced folders, the server family is read first.
void CReadIni::ReadSource(CSourceLists& out, BOOL bServer) const {
  ReadFamilyOnce(L"source", L"file", out.m_files);
  if (bServer) ReadFamilyOnce(L"source", L"serverfile", out.m_files);
  if (bServer) ReadFamilyOnce(L"source", L"servermovfolder", out.m_replacedFolders);
  ReadFamilyOnce(L"source", L"movfolder", out.m_replacedFolders);
  ReadFamilyOnce(L"source", L"backupfolder", out.m_backupFolders);
  if (bServer) ReadFamilyOnce(L"source", L"serverbackupfolder", out.m_backupFolders);
}

// Reads the fixed version block at the root of the file's version resource. Any failed step
// returns and leaves out as the caller set it. For example, a product version MS word of
// 0x00050002 gives out[0]=5 and out[1]=2.
void CReadIni::GetVersionFromFile(const wchar_t* path, int out[4]) const {
  const std::wstring file = path != nullptr ? hotfix::DiskPath(path) : std::wstring(L"/proc/self/exe");
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return;
  LPVOID root = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &root, &length) || length < sizeof(VS_FIXEDFILEINFO)) return;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
  out[0] = static_cast<int>(info->dwProductVersionMS >> 16);
  out[1] = static_cast<int>(info->dwProductVersionMS & 0xFFFFu);
  out[2] = static_cast<int>(info->dwProductVersionLS >> 16);
  out[3] = static_cast<int>(info->dwProductVersionLS & 0xFFFFu);
}
