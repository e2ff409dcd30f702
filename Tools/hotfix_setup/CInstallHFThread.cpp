// The install run, step by step, with its undo.
#include "Tools/hotfix_setup/CInstallHFThread.h"

#include <algorithm>

#include "Tools/hotfix_setup/PackagePath.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

constexpr wchar_t kCaption[] = L"Install";
constexpr wchar_t kCopyFailed[] =
    L"Copy Directory Failed. Please restart the computer manually, and retry to install this HotFix.";
// A replaced folder's new contents are first copied to the installed path plus this suffix and
// then moved into place, and Undo deletes any such side folder that is left over.
constexpr wchar_t kTmpSuffix[] = L".qel.tmp";

// Checks the native form of a package path. MoveFilesToBackup and RestoreFiles use it to tell
// files the run adds apart from files it replaces.
bool PathExists(const std::wstring& path) { return hotfix::Exists(hotfix::NativePath(path)); }

}  // namespace

CInstallHFThread::CInstallHFThread(const std::wstring& programFolder, const std::string& logFolder)
    : CBaseThreadHF(logFolder) {
  SetProgramFolder(programFolder);
}

// Ends the run without undoing anything. It is used where no installed file has been changed yet,
// and by BackupFolders, which removes its own partial backup first. It always returns -1, so
// callers can return its result directly.
int CInstallHFThread::Stop(const wchar_t* text) {
  ShowBox(text, kCaption, MB_OK | MB_ICONERROR);
  PostClose();
  return -1;
}

// Undo runs before the message box, so the installation is already put back when the user reads
// the text. bShowError only chooses between the error icon and a plain box.
int CInstallHFThread::UndoAndStop(const wchar_t* text, bool bShowError) {
  Undo();
  ShowBox(text, kCaption, bShowError ? MB_OK | MB_ICONERROR : MB_OK);
  PostClose();
  return -1;
}

int CInstallHFThread::Run() {
  WriteLog(L"Start Update..");
  // Reset before any step can ask for a restart. At the end this flag decides between offering a
  // reboot and running the [final] commands.
  m_nRestartNeeded = 0;
  ReadPackage(false);
  if (!PackageIsSound()) return Stop(kUnsoundPackage);
  const CPrerequisite& pre = m_prerequisite;

  if (!VersionFileMatches()) {
    WriteLog(L"The current QEL version is not compatible with this HF.");
    return Stop(L"The current QEL version is not compatible with this HF.");
  }
  // Every file the package lists must be in SourceFolder before anything changes, so an incomplete
  // package stops here rather than partway through the copy.
  StringList sourceFiles;
  BuildSourceFileList(m_sourceFolder, m_lists, sourceFiles);
  if (!CheckFilesExist(sourceFiles)) return Stop(L"Some installation file is lost, please check hotfix_setup.log file.");
  // Database versions are checked only when DatabaseCondition holds. The same condition guards the
  // upgrade below, and both compare against the prerequisite major.minor.
  if (DatabaseCondition() && !CheckDBVersion(pre.m_nMajorVersion, pre.m_nMinorVersion)) {
    WriteLog(L"The current QEL database version is not compatible with this HF.");
    return Stop(L"The current QEL database version is not compatible with this HF.");
  }
  const int hotfix = m_ini->GetHotfixVersion();
  const int last = m_ini->GetLastHotfixVersion();
  WriteLog(L"Update", HotfixLabel(last).c_str(), HotfixLabel(hotfix).c_str());
  // Equal counts as installed: HotfixVersion 5 with LastHotfixVersion 5 stops the run, and only 6
  // over 5 goes on.
  if (hotfix <= last) {
    WriteLog(L"This HF has been installed on this computer.");
    return Stop(L"This HF has been installed on this computer.");
  }

  // From here the machine changes. The prerequisite commands run and processes are ended so their
  // files can be replaced.
  RunCommands(pre.m_commands, FALSE);
  CloseProcesses();
  // An existing BackupFolder is reused. Any other failure stops the run before a single file is
  // touched.
  if (!CreateDirectoryW(hotfix::DiskPath(m_backupFolder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    WriteLog(L"Failed to CreateDirectory.", nullptr, nullptr, GetLastError());
    return Stop(L"Failed to Create Directory.");
  }
  // Each step shows its own message and cleans up before returning non-zero, so Run only passes -1
  // on. Folders are backed up and replaced, and the listed files moved aside, before any database
  // change, so Undo finds a backup for everything it restores.
  if (BackupFolders() != 0) return -1;
  if (ReplaceFolders() != 0) return -1;
  if (MoveFilesToBackup() != 0) return -1;

  if (DatabaseCondition()) {
    if (!InstallDB()) {
      WriteLog(L"Failed to install DB. ");
      return UndoAndStop(L"Failed to install DB. ");
    }
    // Set after InstallDB succeeds but before PatchDB runs, so a patch that fails midway still has
    // its backed-up folders restored by Undo. An InstallDB failure leaves the flag false.
    m_bPatched = true;
    if (!PatchDB()) {
      WriteLog(L"Failed to patch DB. ");
      return UndoAndStop(L"Failed to patch DB. ");
    }
  }
  // A failure here undoes everything, including any database upgrades already counted in
  // m_nDBUpgraded.
  if (CopyOrMoveFile(m_sourceFolder, m_lists, m_installPath, FALSE, L"", TRUE) != 0) {
    return UndoAndStop(L"Failed to copy files from SourceFolder to InstallPath.", false);
  }
  RecordMadeFolders();

  // The on-success commands and folder removals come after the install is complete, and their
  // results are not checked.
  RunCommands(m_onSuccess.m_commands, FALSE);
  for (const std::wstring& entry : m_onSuccess.m_firstFolders) {
    const std::wstring path = hotfix::DiskJoin(m_installPath, entry);
    WriteLog(L"Removing folder.", path.c_str());
    DeleteDirectory(path);
  }
  WriteLog(L"Install complete.");
  if (m_nRestartNeeded) {
    if (ShowBox(L"The Hotfix requires a reboot to finish the installation. Do you want to reboot now?", L"",
                MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
      RebootMachine();
    }
  } else {
    RunCommands(m_final, FALSE);
  }
  ShowBox(L"Install complete", kCaption, MB_OK);
  PostClose();
  return 0;
}

// Copies each backup folder from InstallPath into BackupFolder. InstallPath is still unchanged, so
// a failure needs no Undo: it removes the partial copy and the whole BackupFolder, runs [final]
// and stops.
int CInstallHFThread::BackupFolders() {
  for (const std::wstring& entry : m_lists.m_backupFolders) {
    const std::wstring from = hotfix::DiskJoin(m_installPath, entry);
    const std::wstring to = hotfix::DiskJoin(m_backupFolder, entry);
    if (!CopyDirectory(from, to, TRUE)) {
      WriteLog(L"CopyDirectory failed.", from.c_str(), to.c_str(), GetLastError());
      DeleteDirectory(to);
      DeleteDirectory(m_backupFolder);
      RunCommands(m_final, FALSE);
      return Stop(kCopyFailed);
    }
    WriteLog(L"CopyDirectory succeed.", from.c_str(), to.c_str());
  }
  return 0;
}

int CInstallHFThread::ReplaceFolders() {
  for (const std::wstring& entry : m_lists.m_replacedFolders) {
    if (ReplaceFolder(entry) != 0) return -1;
  }
  return 0;
}

// Four steps per folder: back up, delete the installed copy, copy the package's version to a side
// folder, then move it into place. The entry joins m_changedFolders after its backup succeeds and
// before the delete, so from then on Undo restores it from the backup.
int CInstallHFThread::ReplaceFolder(const std::wstring& entry) {
  const std::wstring installed = hotfix::DiskJoin(m_installPath, entry);
  const std::wstring backup = hotfix::DiskJoin(m_backupFolder, entry);
  if (!CopyDirectory(installed, backup, TRUE)) {
    WriteLog(L"CopyDirectory failed.", installed.c_str(), backup.c_str(), GetLastError());
    DeleteDirectory(backup);
    return UndoAndStop(kCopyFailed);
  }
  WriteLog(L"CopyDirectory succeed.", installed.c_str(), backup.c_str());

  m_changedFolders.push_back(entry);
  if (!DeleteDirectory(installed)) {
    WriteLog(L"DeleteDirectory failed.", installed.c_str());
    return UndoAndStop(L"Delete Directory Failed. Please restart the computer manually, and retry to install this HotFix.");
  }
  const std::wstring fresh = installed + kTmpSuffix;
  const std::wstring source = hotfix::DiskJoin(m_sourceFolder, entry);
  // Removes a side folder left behind by an earlier run, so the copy starts from an empty target.
  DeleteDirectory(fresh);
  if (!CopyDirectory(source, fresh)) {
    WriteLog(L"CopyDirectory failed.", source.c_str(), fresh.c_str(), GetLastError());
    DeleteDirectory(fresh);
    return UndoAndStop(L"Failed to Copy Directory.");
  }
  WriteLog(L"CopyDirectory succeed.", source.c_str(), fresh.c_str());

  // A move that fails is handed to DeferOperation as a pending move. The run is undone only when
  // that deferral also fails.
  if (MoveFolder(fresh, installed)) {
    WriteLog(L"MoveFile succeed.", fresh.c_str(), installed.c_str());
    return 0;
  }
  WriteLog(L"MoveFile failed.", fresh.c_str(), installed.c_str(), GetLastError());
  if (!DeferOperation(hotfix::PendingKind::kMove, fresh, installed)) {
    WriteLog(L"Delay MoveFileEx failed.", fresh.c_str(), installed.c_str(), GetLastError());
    return UndoAndStop(L"Failed to Move Directory.");
  }
  WriteLog(L"Delay MoveFileEx succeed.", fresh.c_str(), installed.c_str());
  return 0;
}

// Entries missing from InstallPath are noted first, because RestoreFiles has no backup for them
// and must delete what the copy later adds. m_bFilesMoved is set before the move, so a move that
// fails partway is still restored.
int CInstallHFThread::MoveFilesToBackup() {
  for (const std::wstring& entry : m_lists.m_files) {
    if (!PathExists(hotfix::DiskJoin(m_installPath, entry))) m_addedFiles.insert(entry);
  }
  m_bFilesMoved = true;
  if (CopyOrMoveFile(m_installPath, m_lists, m_backupFolder, TRUE, L"", FALSE) != 0) {
    return UndoAndStop(L"Failed to move files from InstallPath to BackupFolder.", false);
  }
  return 0;
}

void CInstallHFThread::Undo() {
  // Copies back and keeps BackupFolder: a copy that fails leaves the backup the only record of what was
  // installed, and a kept backup also lets the operator roll back.
  WriteLog(L"Undo the install.");
  // Pending deferred operations are withdrawn before any restore starts.
  WithdrawPending();
  bool restored = true;
  // Backed-up folders are only copied by the backup step, so they need restoring only once the
  // patch has started.
  if (m_bPatched) restored = RestoreBackedUpFolders();
  if (m_bFilesMoved) restored = RestoreFiles() && restored;
  // Replaced folders are restored newest first, each after its side folder is removed. A failure
  // does not stop the later steps; restored only gathers the results.
  for (auto it = m_changedFolders.rbegin(); it != m_changedFolders.rend(); ++it) {
    const std::wstring installed = hotfix::DiskJoin(m_installPath, *it);
    DeleteDirectory(installed + kTmpSuffix);
    restored = RestoreFolder(*it) && restored;
  }
  // m_nDBUpgraded counts the databases whose upgrade finished, and only those are rolled back.
  if (DatabaseCondition() && m_nDBUpgraded > 0) {
    WriteLog(RollbackDBToLast(m_nDBUpgraded) ? L"Rollback DB ok." : L"Failed to rollback DB.");
  }
  if (!restored) WriteLog(L"Restore incomplete. BackupFolder kept.", m_backupFolder.c_str());
  RunCommands(m_final, FALSE);
}

// Three cases per listed file. If a backup exists, it is copied back. If there is no backup and
// the run added the file, the file is deleted along with any parent folders left empty. Otherwise
// nothing is done. Only a failed copy makes the result false.
bool CInstallHFThread::RestoreFiles() {
  bool restored = true;
  for (const std::wstring& entry : m_lists.m_files) {
    const std::wstring installed = hotfix::DiskJoin(m_installPath, entry);
    const std::wstring backup = hotfix::DiskJoin(m_backupFolder, entry);
    if (PathExists(backup)) {
      const uint32_t error = hotfix::CopyEntry(hotfix::NativePath(backup), hotfix::NativePath(installed));
      WriteLog(error == 0 ? L"CopyFile succeed." : L"CopyFile failed.", backup.c_str(), installed.c_str(), error);
      if (error != 0) {
        WriteLog(L"Not restored.", installed.c_str());
        restored = false;
      }
    } else if (m_addedFiles.count(entry) != 0 && PathExists(installed)) {
      DeleteFileW(installed.c_str());
      WriteLog(L"Delete File.", installed.c_str());
      RemoveEmptyParents(hotfix::DiskPath(m_installPath), hotfix::DiskPath(entry));
    }
  }
  return restored;
}

bool CInstallHFThread::RestoreFolder(const std::wstring& entry) {
  const std::wstring installed = hotfix::DiskJoin(m_installPath, entry);
  const std::wstring backup = hotfix::DiskJoin(m_backupFolder, entry);
  if (!PathExists(backup)) return true;  // nothing was there to back up
  // The installed copy is deleted before copying back, so files the run added to the folder do not
  // survive the restore.
  DeleteDirectory(installed);
  if (CopyDirectory(backup, installed, TRUE)) {
    WriteLog(L"CopyDirectory", backup.c_str(), installed.c_str());
    return true;
  }
  WriteLog(L"CopyDirectory failed.", backup.c_str(), installed.c_str(), GetLastError());
  WriteLog(L"Not restored.", installed.c_str());
  return false;
}

bool CInstallHFThread::RestoreBackedUpFolders() {
  // The patch writes into the installation's Database folder; packages back that folder up.
  bool restored = true;
  for (const std::wstring& entry : m_lists.m_backupFolders) restored = RestoreFolder(entry) && restored;
  return restored;
}
