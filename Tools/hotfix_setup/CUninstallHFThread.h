// The rollback run: checks that this hotfix is the one installed last, rolls the databases back, moves the
// backed-up folders and files back into the installation, runs the package's rollback commands and removes
// the backup (at the next start when a change had to wait for it).
#pragma once

#include <string>

#include "Tools/hotfix_setup/CBaseThreadHF.h"

class CUninstallHFThread : public CBaseThreadHF {
 public:
  // The package in programFolder (ending with '/'); the log in logFolder (the current folder when empty).
  explicit CUninstallHFThread(const std::wstring& programFolder, const std::string& logFolder = std::string());

  // 0 when rolled back, -1 when stopped or declined. Ends with the close request in every case.
  int Run() override;

 private:
  int Stop(const wchar_t* text);
  int RestoreFolders();
};
