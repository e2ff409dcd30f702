// Reading a bundle folder: its two tables and its raw resources, with errors that name the file and line.
#include "platform/resources/ResourceBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/resources/BundleFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace amres {
namespace {

// 0, or the errno of the failure.
int ReadWholeFile(const std::string& path, std::string& out) {
  // out starts empty, so text from an earlier use of the same string never mixes in.
  out.clear();
  // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
  const amwin::kobj::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The errno from open is returned as it is, so a missing file gives ENOENT, which LoadTables
  // treats as an absent table.
  if (fd.Get() < 0) return errno;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof(chunk));
    // A read interrupted by a signal is retried rather than reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Zero bytes read is end of file, which is the only success exit from the loop.
    if (n == 0) return 0;
    out.append(chunk, static_cast<size_t>(n));
  }
}

// Each load failure is reported on stderr as "resource bundle <where>: <reason>", where `where` is
// a folder, a file or "file:line".
void Complain(const std::string& where, const std::string& reason) {
  std::fprintf(stderr, "resource bundle %s: %s\n", where.c_str(), reason.c_str());
}

bool IsDigits(std::wstring_view text) {
  // Empty text is not a number, so ResourceKey never turns "" or a lone "#" into an integer key.
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Only the text side is lower-cased, so `suffix` must be passed in lower case. For example,
// "ORDARCV_RES.DLL" matches "_res.dll".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char a = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(a)) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool ResourceBundle::IsBundleName(std::string_view name) {
  // Checked both with and without the extension, because callers pass names both before and after
  // ".dll" is stripped.
  return EndsWithNoCase(name, "_res") || EndsWithNoCase(name, "_res.dll");
}

std::unique_ptr<ResourceBundle> ResourceBundle::Load(const std::string& folder) {
  struct stat st = {};
  // The folder must exist and be a directory. An empty path fails without calling stat.
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Complain(folder, "no such bundle folder");
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::unique_ptr<ResourceBundle> bundle(new ResourceBundle());
  bundle->m_folder = folder;
  // The tables are read before the raw resources. A failure in either one drops the half-filled
  // bundle when the unique_ptr goes out of scope.
  if (!bundle->LoadTables() || !bundle->LoadRawResources()) return nullptr;
  return bundle;
}

bool ResourceBundle::LoadTables() {
  struct Table {
    const char* file;
    TableKind kind;
    std::map<DWORD, std::wstring>* entries;
  };
  const Table tables[] = {{"strings.txt", TableKind::kStrings, &m_strings},
                          {"messages.txt", TableKind::kMessages, &m_messages}};
  for (const Table& table : tables) {
    const std::string path = m_folder + "/" + table.file;
    std::string text;
    const int err = ReadWholeFile(path, text);
    if (err == ENOENT) continue;  // a bundle may have only one of the tables
    // Any read failure other than a missing file fails the whole load, with the errno mapped to a
    // Windows error.
    if (err != 0) {
      Complain(path, std::strerror(err));
      SetLastError(amwin::WinErrorFromErrno(err));
      return false;
    }
    TableError error;
    // On a bad entry, ParseTable fills `error` with its line and reason, and the whole load fails.
    if (!ParseTable(text, table.kind, *table.entries, error)) {
      Complain(path + ":" + std::to_string(error.line), error.reason);
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
  }
  return true;
}

bool ResourceBundle::LoadRawResources() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Each subfolder is a resource type, and each regular file inside it is one resource. Top-level
  // files such as strings.txt are skipped because they are not directories. Names starting with a
  // dot are skipped at both levels.
  for (const fs::directory_entry& type : fs::directory_iterator(m_folder, ec)) {
    const std::string typeName = type.path().filename().string();
    if (typeName.empty() || typeName[0] == '.' || !type.is_directory(ec)) continue;
    for (const fs::directory_entry& item : fs::directory_iterator(type.path(), ec)) {
      const std::string itemName = item.path().filename().string();
      if (itemName.empty() || itemName[0] == '.' || !item.is_regular_file(ec)) continue;
      std::string bytes;
      const int err = ReadWholeFile(item.path().string(), bytes);
      if (err != 0) {
        Complain(item.path().string(), std::strerror(err));
        SetLastError(amwin::WinErrorFromErrno(err));
        return false;
      }
      // Keys go through ResourceKey, so "filetypes/0206" is stored as ("FILETYPES", "#206"). When
      // two files give the same key, only the one read last is kept.
      m_data[{ResourceKey(amwin::FromUtf8(typeName)), ResourceKey(amwin::FromUtf8(itemName))}] = std::move(bytes);
    }
    // An iteration error left in the shared ec ends the walk and is reported once below.
    if (ec) break;
  }
  if (ec) {
    Complain(m_folder, ec.message());
    // ec.value() is treated as an errno value for the mapping to a Windows error.
    SetLastError(amwin::WinErrorFromErrno(ec.value()));
    return false;
  }
  return true;
}

std::string ResourceBundle::FolderForLibrary(std::wstring_view libraryName, const std::string& resourceFolder) {
  // Backslashes become slashes first, so "\ORDARCV_res.dll" splits into dir "" and name
  // "ORDARCV_res.dll".
  std::string path = amwin::ToUtf8(libraryName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // ".dll" is stripped without regard to case: "ORDARCV_res.DLL" becomes "ORDARCV_res". A name
  // without the extension is kept whole.
  if (EndsWithNoCase(name, ".dll")) name.resize(name.size() - 4);
  // "." and ".." are refused, so the result never names the resources folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return std::string();
  // A deliverable's own module ("MimeLetter.dll") keeps its texts in the deliverable's bundle too.
  if (!IsBundleName(name)) name += "_res";
  // A Windows drive path ("C:/Program Files/...") names no folder here; the name alone finds the bundle.
  const bool drivePath = dir.size() >= 2 && dir[1] == ':';
  // A path such as "/x.dll" also leaves dir empty, so it too resolves under the resources folder.
  if (dir.empty() || drivePath) {
    dir = resourceFolder.empty() ? amwin::RootFolder("resources") : resourceFolder;
  }
  return dir + "/" + name;
}

std::wstring ResourceBundle::ResourceKey(std::wstring_view nameOrNumber) {
  // "#206" loses its '#', but a lone "#" or "#abc" keeps it and is treated as text.
  if (nameOrNumber.size() > 1 && nameOrNumber[0] == L'#' && IsDigits(nameOrNumber.substr(1))) {
    nameOrNumber.remove_prefix(1);
  }
  if (IsDigits(nameOrNumber)) {
    // "0206" and "206" are the same number.
    size_t first = nameOrNumber.find_first_not_of(L'0');
    // "000" has no non-zero digit, so it maps to "#0".
    return L"#" + std::wstring(first == std::wstring_view::npos ? L"0" : nameOrNumber.substr(first));
  }
  std::wstring key(nameOrNumber);
  for (wchar_t& c : key) {
    // Only ASCII a to z are upper-cased; every other character is kept as written.
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return key;
}

const std::wstring* ResourceBundle::FindString(UINT id) const {
  // The returned pointer refers into the map and stays valid while the bundle lives, because
  // std::map never moves its elements.
  const auto it = m_strings.find(id);
  return it == m_strings.end() ? nullptr : &it->second;
}

const std::wstring* ResourceBundle::FindMessage(DWORD id) const {
  const auto it = m_messages.find(id);
  return it == m_messages.end() ? nullptr : &it->second;
}

const std::string* ResourceBundle::FindData(const std::wstring& typeKey, const std::wstring& nameKey) const {
  const auto it = m_data.find({typeKey, nameKey});
  return it == m_data.end() ? nullptr : &it->second;
}

bool ResourceBundle::OwnsData(const void* data) const {
  // Compares addresses, not contents, so only a pointer that FindData returned from this same
  // bundle counts as owned. The scan is linear in the number of raw resources.
  for (const auto& entry : m_data) {
    if (&entry.second == data) return true;
  }
  return false;
}

}  // namespace amres
