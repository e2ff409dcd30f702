// The folders an install made under the installation for the files it added, kept in its backup folder so
// that the rollback can take them away again: a folder the install did not make (one the product had, even
// empty) is never in it.
#pragma once

#include <string>
#include <vector>

namespace hotfix {

class MadeFolderRecord {
 public:
  // The record inside `backupFolder` (a package path).
  explicit MadeFolderRecord(const std::wstring& backupFolder);

  // Writes the entries ('/'-separated, relative to the installation), one a line; false when it could not.
  bool Write(const std::vector<std::wstring>& entries) const;
  // The entries recorded, innermost first (a folder before the folder that holds it); none without a record.
  std::vector<std::wstring> Read() const;

 private:
  std::string m_path;
};

}  // namespace hotfix
