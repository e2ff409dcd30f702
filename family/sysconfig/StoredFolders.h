// Folder settings as the configuration store holds them. A stored folder may begin with "${AM_ROOT}", which
// reading replaces by the installation root. A folder written back unchanged keeps the text it was stored
// as, so folders under the root follow the root when the installation is moved or restored elsewhere; only
// a folder that was changed is stored as the folder it now is.
#pragma once

#include <map>
#include <string>

class StoredFolders {
 public:
  // The folder a stored text names: a leading "${AM_ROOT}" replaced by the installation root.
  static std::wstring Expand(const std::wstring& stored);

  // Records the text stored under `key` and returns the folder it names.
  std::wstring remember(const std::wstring& key, const std::wstring& stored);
  // The text to store under `key` for `folder`: the recorded text while `folder` is still the folder that
  // text was read as, else `folder` itself.
  std::wstring toStore(const std::wstring& key, const std::wstring& folder) const;

 private:
  struct Read {
    std::wstring stored;
    std::wstring folder;
  };
  std::map<std::wstring, Read> m_read;
};
