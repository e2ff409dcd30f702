// The rollback run, step by step.
#include "Tools/hotfix_setup/CUninstallHFThread.h"

#include "Tools/hotfix_setup/PackagePath.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/WinError.h"

namespace {

constexpr wchar_t kCaption[] = L"Uninstall";

}  // namespace

CUninstallHFThread::CUninstallHFThread(const std::wstring& programFolder, const std::string& logFolder)
    : CBaseThreadHF(logFolder) {
  SetProgramFolder(programFolder);
}

// Shows an error box and requests the close; nothing already done is restored.
int CUninstallHFThread::Stop(const wchar_t* text) {
  ShowBox(text, kCaption, MB_OK | MB_ICONERROR);
  PostClose();
  return -1;
}

int CUninstallHFThread::Run() {
  WriteLog(L"Start Rollback..");
  m_nRestartNeeded = 0;
  ReadPackage(true);
  if (!PackageIsSound()) return Stop(kUnsoundPackage);
  // Without BackupFolder there is nothing to roll back from. This is checked before the user is
  // asked anything.
  if (!hotfix::IsRealFolder(hotfix::NativePath(m_backupFolder))) {
    WriteLog(L"You have not installed this HF..");
    return Stop(L"You have not installed this HF.");
  }
  // Declining the prompt, or a failed SanityCheck, ends the run with no further message from here,
  // and nothing has been changed yet.
  if (ShowBox(L"Do you want to rollback to previous version?", kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
    PostClose();
    return -1;
  }
  if (SanityCheck(m_sourceFolder, m_lists, m_installPath, m_backupFolder) != 0) {
    PostClose();
    return -1;
  }
  if (!VersionFileMatches()) {
    WriteLog(L"The current QEL version is not compatible with this HF..");
    return Stop(L"The current QEL version is not compatible with this HF.");
  }
  const int hotfix = m_ini->GetHotfixVersion();
  const int last = m_ini->GetLastHotfixVersion();
  const int previous = m_ini->GetPreviousHotfixVersion();
  WriteLog(L"Verify version ok. ", HotfixLabel(hotfix).c_str(), HotfixLabel(previous).c_str());
  // Rollback needs this hotfix to be the last one installed and newer than the previous one.
  // HotfixVersion 6 with Last 6 and Previous 5 goes on; Last 7, or Previous 6, stops the run.
  if (hotfix != last || last <= previous) {
    WriteLog(L"This HF is not compatible with current version..");
    return Stop(L"This HF is not compatible with current version.");
  }
  RunCommands(m_prerequisite.m_commands, FALSE);
  CloseProcesses();
  // The database rollback comes before any folder or file moves, so if it fails the installed
  // files are left untouched.
  if (DatabaseCondition() && !RollbackDB()) {
    WriteLog(L"Failed to rollback DB.");
    return Stop(L"Failed to rollback DB.");
  }
  // No step of this run is undone: a failure stops with whatever was already moved left in place.
  if (RestoreFolders() != 0) return -1;
  if (CopyOrMoveFile(m_backupFolder, m_lists, m_installPath, TRUE, L"", FALSE) != 0) {
    RunCommands(m_final, FALSE);
    PostClose();
    return -1;
  }
  RemoveRecordedFolders();
  for (const std::wstring& entry : m_onSuccess.m_secondFolders) {
    const std::wstring path = hotfix::DiskJoin(m_installPath, entry);
    WriteLog(L"Removing folder.", path.c_str());
    DeleteDirectory(path);
  }
  RunCommands(m_onSuccess.m_commands, FALSE);
  WriteLog(L"Rollback Succeed.");
  // With a restart pending, the first on-success folders and then BackupFolder itself are deleted
  // through deferred operations, whose results are not checked. Otherwise BackupFolder is deleted
  // now and [final] runs.
  if (m_nRestartNeeded) {
    for (const std::wstring& entry : m_onSuccess.m_firstFolders) {
      DeferOperation(hotfix::PendingKind::kDelete, hotfix::DiskJoin(m_backupFolder, entry));
    }
    DeferOperation(hotfix::PendingKind::kDelete, hotfix::DiskPath(m_backupFolder));
    if (ShowBox(L"The Hotfix requires a reboot to finish the uninstall. Do you want to reboot now?", kCaption,
                MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
      RebootMachine();
    }
  } else {
    DeleteDirectory(m_backupFolder);
    RunCommands(m_final, FALSE);
  }
  ShowBox(L"Uninstall complete", kCaption, MB_OK);
  PostClose();
  return 0;
}

// Replaced and backed-up folders alike come back from BackupFolder. The installed copy is deleted
// first, so a folder with no backup ends up removed. A failed move is deferred, and only a failed
// deferral stops the run.
int CUninstallHFThread::RestoreFolders() {
  StringList folders = m_lists.m_replacedFolders;
  folders.insert(folders.end(), m_lists.m_backupFolders.begin(), m_lists.m_backupFolders.end());
  for (const std::wstring& entry : folders) {
    const std::wstring installed = hotfix::DiskJoin(m_installPath, entry);
    const std::wstring backup = hotfix::DiskJoin(m_backupFolder, entry);
    DeleteDirectory(installed);
    if (!hotfix::Exists(hotfix::NativePath(backup))) {  // nothing was there to back up
      WriteLog(L"File doesn't exist.", backup.c_str());
      continue;
    }
    if (MoveFolder(backup, installed)) {
      WriteLog(L"MoveFile succeed.", backup.c_str(), installed.c_str());
      continue;
    }
    WriteLog(L"MoveFile failed.", backup.c_str(), installed.c_str(), GetLastError());
    if (!DeferOperation(hotfix::PendingKind::kMove, backup, installed)) {
      WriteLog(L"Delay MoveFileEx failed.", backup.c_str(), installed.c_str(), GetLastError());
      ShowBox(L"Failed to Move Directory.", L"Install", MB_OK | MB_ICONERROR);
      RunCommands(m_final, FALSE);
      PostClose();
      return -1;
    }
    WriteLog(L"Delay MoveFileEx succeed.", backup.c_str(), installed.c_str());
  }
  return 0;
}
