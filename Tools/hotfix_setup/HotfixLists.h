// The plain records the package reader fills: prerequisites, the [source] lists and the on-success lists.
#pragma once

#include <string>
#include <vector>

using StringList = std::vector<std::wstring>;

struct CPrerequisite {
  int m_nMajorVersion = 0;
  int m_nMinorVersion = 0;
  std::wstring m_strVersionFile;
  StringList m_commands;
  StringList m_terminate;  // image names of the processes to end
};

struct CSourceLists {
  StringList m_files;
  StringList m_replacedFolders;
  StringList m_backupFolders;
};

// Install: commands and RemoveFolder entries (first). Rollback: commands, DelFolderName entries (first)
// and RemoveFolder entries (second).
struct COnSuccessLists {
  StringList m_commands;
  StringList m_firstFolders;
  StringList m_secondFolders;
};
