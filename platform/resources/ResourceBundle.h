// One deliverable's resource bundle read into memory: its string table, its message table and its raw resources.
// A bundle is the folder resources/<Deliverable>_res/ that stands in for the resource-only DLL of that name:
//   strings.txt   the string table        (format in resources/README.md)
//   messages.txt  the message table
//   <TYPE>/<name> one raw resource per file, e.g. FILETYPES/206 (a file named by digits has that integer id)
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win/WinTypes.h"

namespace amres {

class ResourceBundle {
 public:
  // An empty bundle: the program's own module, which holds no texts.
  ResourceBundle() = default;
  ResourceBundle(const ResourceBundle&) = delete;
  ResourceBundle& operator=(const ResourceBundle&) = delete;

  // Reads the bundle in `folder`. Null on failure, with the last error set (ERROR_FILE_NOT_FOUND when there is no
  // such folder, ERROR_INVALID_DATA for a bad line, the file's own error when it cannot be read) and the reason,
  // with file and line, written to stderr.
  static std::unique_ptr<ResourceBundle> Load(const std::string& folder);

  // The bundle folder of a library name as the system gives it: "\ORDARCV_res.dll" or "ORDARCV_res.dll" is
  // <resourceFolder>/ORDARCV_res (resourceFolder "" means the installation's resources folder); a name with a folder
  // of its own ("/opt/amgate/resources/ORDARCV_res.dll") keeps that folder; a Windows drive path keeps only the
  // name. A deliverable's own module ("MimeLetter.dll") is its bundle ("MimeLetter_res"), where all its texts live.
  // Empty when the name has no file part.
  static std::string FolderForLibrary(std::wstring_view libraryName, const std::string& resourceFolder = "");
  // Whether a library name names a resource-only library ("..._res" or "..._res.dll").
  static bool IsBundleName(std::string_view name);

  // The key of a resource type or name: integers (and "#nnn" texts) as "#nnn", other texts upper-cased.
  static std::wstring ResourceKey(std::wstring_view nameOrNumber);

  const std::string& Folder() const { return m_folder; }
  const std::wstring* FindString(UINT id) const;
  const std::wstring* FindMessage(DWORD id) const;
  // By keys as ResourceKey gives them.
  const std::string* FindData(const std::wstring& typeKey, const std::wstring& nameKey) const;
  bool OwnsData(const void* data) const;

 private:
  bool LoadTables();
  bool LoadRawResources();

  std::string m_folder;
  std::map<DWORD, std::wstring> m_strings;
  std::map<DWORD, std::wstring> m_messages;
  std::map<std::pair<std::wstring, std::wstring>, std::string> m_data;
};

}  // namespace amres
