// The install run: checks that the package fits the installed product, ends processes, backs up what it
// replaces, upgrades the databases, copies the new files, runs the package's commands and offers a restart.
//
// A failure once the installation began to change undoes the run instead of leaving a half-installed
// product: replaced folders, moved files and (once the patch began) the backed-up folders come back from
// BackupFolder, files the run added go, databases whose upgrade finished go back to LastHotfixVersion, the
// run's deferred operations are withdrawn and the [final] commands run. BackupFolder stays: the undo copies
// from it, and what could not be put back is still there.
#pragma once

#include <set>
#include <string>

#include "Tools/hotfix_setup/CBaseThreadHF.h"

class CInstallHFThread : public CBaseThreadHF {
 public:
  // The package in programFolder (ending with '/'); the log in logFolder (the current folder when empty).
  explicit CInstallHFThread(const std::wstring& programFolder, const std::string& logFolder = std::string());

  // The whole run: 0 when installed, -1 when stopped. Ends with the close request in every case.
  int Run() override;

 private:
  int Stop(const wchar_t* text);
  // Undoes what the run changed, then stops with text.
  int UndoAndStop(const wchar_t* text, bool bShowError = true);
  void Undo();
  int BackupFolders();
  int ReplaceFolders();
  int ReplaceFolder(const std::wstring& entry);
  int MoveFilesToBackup();
  // After a patch: the backed-up folders as they were before the run. Each restore is a copy, false (and
  // logged "Not restored.") when something could not be put back.
  bool RestoreBackedUpFolders();
  bool RestoreFiles();
  bool RestoreFolder(const std::wstring& entry);

  std::vector<std::wstring> m_changedFolders;  // replaced folders whose InstallPath copy was touched
  std::set<std::wstring> m_addedFiles;         // files entries InstallPath lacked before the run
  bool m_bFilesMoved = false;
  bool m_bPatched = false;
};
