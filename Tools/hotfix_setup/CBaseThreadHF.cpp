// File, folder, command and restart operations of a run, each logged as it happens.
#include "Tools/hotfix_setup/CBaseThreadHF.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Tools/hotfix_setup/CHotfixDB.h"
#include "Tools/hotfix_setup/HotfixDBSteps.h"
#include "Tools/hotfix_setup/HotfixProcess.h"
#include "Tools/hotfix_setup/MadeFolderRecord.h"
#include "Tools/hotfix_setup/PackagePath.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

// Guards both hooks below. RebootMachine and MoveFolder copy a hook out under this lock and call
// the copy outside it, so a hook that blocks, or that sets a new hook, does not hold the lock.
std::mutex g_hookLock;
CBaseThreadHF::RebootHook g_rebootHook;  // the one restart action of the process; tests replace it
// Empty by default, and MoveFolder then just renames.
CBaseThreadHF::MoveFolderHook g_moveFolderHook;

// Used only when no reboot hook is set. The presence of /run/systemd/system marks a systemd
// machine, where the reboot command is run and waited for without a time limit and its exit code
// is ignored. Anywhere else the user is only told on stderr to restart.
void DefaultReboot() {
  if (access("/run/systemd/system", F_OK) == 0) {
    DWORD code = 0;
    hotfix::RunAndWait(L"systemctl reboot", INFINITE, code);
    return;
  }
  std::fprintf(stderr, "hotfix_setup: restart the machine to finish the hotfix.\n");
}

// Turns a native UTF-8 path into the wide form that the Win-style calls and the log take.
std::wstring W(const std::string& path) { return amwin::FromUtf8(path); }

}  // namespace

// The program folder is fixed here, and SetProgramFolder may replace it before ReadPackage reads
// the package from it.
CBaseThreadHF::CBaseThreadHF(const std::string& logFolder) : m_log(logFolder), m_programFolder(hotfix::ProgramFolder()) {}

// Joins rather than detaches, so a running Run has finished before the members it uses are
// destroyed.
CBaseThreadHF::~CBaseThreadHF() {
  if (m_thread.joinable()) m_thread.join();
}

void CBaseThreadHF::Start() {
  // Run's result lands in m_nResult, and the join in Join makes it visible to the caller. Start
  // must not be called again while the thread is still joinable, because assigning to a joinable
  // std::thread calls std::terminate.
  m_thread = std::thread([this] { m_nResult = Run(); });
}

// If Start was never called, this returns m_nResult as it stands, which is 0.
int CBaseThreadHF::Join() {
  if (m_thread.joinable()) m_thread.join();
  return m_nResult;
}

void CBaseThreadHF::WriteLog(const std::wstring& text, const wchar_t* first, const wchar_t* second, uint32_t code) {
  m_log.Write(text, first, second, code);
}

// DeleteTree is given the log, so it logs what it removes.
BOOL CBaseThreadHF::DeleteDirectory(const std::wstring& path) {
  return hotfix::DeleteTree(hotfix::NativePath(path), &m_log) ? TRUE : FALSE;
}

BOOL CBaseThreadHF::CopyDirectory(const std::wstring& source, const std::wstring& target, BOOL bKeepDotNames) {
  return CopyTree(hotfix::NativePath(source), hotfix::NativePath(target), bKeepDotNames != FALSE);
}

// Works recursively. It creates target (an existing one is accepted), copies each entry and
// descends into real folders. The first failure ends the copy and leaves what was copied so far in
// place. Folder metadata is copied only after every entry has been copied.
BOOL CBaseThreadHF::CopyTree(const std::string& source, const std::string& target, bool keepDotNames) {
  const std::wstring wtarget = W(target);
  if (!CreateDirectoryW(wtarget.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  for (const std::string& name : hotfix::ListFolder(source)) {
    if (name[0] == '.' && !keepDotNames) continue;
    const std::string from = source + "/" + name;
    const std::string to = target + "/" + name;
    // Anything IsRealFolder rejects is copied as a single entry by CopyEntry.
    if (hotfix::IsRealFolder(from)) {
      if (!CopyTree(from, to, keepDotNames)) return FALSE;
      continue;
    }
    const uint32_t error = hotfix::CopyEntry(from, to);
    if (error != 0) {
      WriteLog(L"CopyFile failed.", W(from).c_str(), W(to).c_str(), error);
      // Set again after logging, so the caller of CopyDirectory reads CopyEntry's code as the last
      // error.
      SetLastError(error);
      return FALSE;
    }
    WriteLog(L"CopyFile succeed.", W(from).c_str(), W(to).c_str());
  }
  hotfix::CopyFolderMetadata(source, target);
  return TRUE;
}

// Creates each folder above the entry, outermost first: for "a/b/c.dll" it tries dstRoot/a, then
// dstRoot/a/b. Starting at index 1 skips a leading '/'. Only folders this call actually created go
// into m_madeFolders. A folder that already existed fails, is logged with its code and is not
// recorded, so later cleanup leaves it alone.
void CBaseThreadHF::CreateParents(const std::wstring& dstRoot, const std::wstring& entry) {
  for (size_t i = 1; i < entry.size(); ++i) {
    if (entry[i] != L'/') continue;
    const std::wstring folder = hotfix::JoinPath(dstRoot, entry.substr(0, i));
    const DWORD code = CreateDirectoryW(folder.c_str(), nullptr) ? 0 : GetLastError();
    if (code == 0) m_madeFolders.insert(folder);
    WriteLog(L"CreateDirectory", folder.c_str(), nullptr, code);
  }
}

// Walks the separators from the last one backwards: for "a/b/c.dll" it tries a/b, then a. It stops
// at the first folder this run did not make or that rmdir refuses because it is not empty.
void CBaseThreadHF::RemoveEmptyParents(const std::wstring& root, const std::wstring& entry) {
  // Folders made for a file that is gone again; a folder with anything left in it stays.
  for (size_t end = entry.rfind(L'/'); end != std::wstring::npos && end > 0; end = entry.rfind(L'/', end - 1)) {
    const std::wstring folder = hotfix::JoinPath(root, entry.substr(0, end));
    if (m_madeFolders.count(folder) == 0 || rmdir(hotfix::NativePath(folder).c_str()) != 0) return;
    m_madeFolders.erase(folder);
  }
}

// Keeps only the folders under InstallPath, stored relative to it. The prefix match includes the
// trailing '/', so a sibling such as "<install>2/x" is left out. The record is written in
// m_backupFolder, so that folder must already be read. On failure, errno is logged as the code.
void CBaseThreadHF::RecordMadeFolders() {
  const std::wstring root = hotfix::DiskPath(m_installPath) + L"/";
  std::vector<std::wstring> entries;
  for (const std::wstring& folder : m_madeFolders) {
    if (folder.compare(0, root.size(), root) == 0) entries.push_back(folder.substr(root.size()));
  }
  if (!hotfix::MadeFolderRecord(m_backupFolder).Write(entries)) {
    WriteLog(L"Failed to record the folders made.", m_backupFolder.c_str(), nullptr, errno);
  }
}

// Reads the record that RecordMadeFolders wrote in the backup folder. An entry is skipped when it
// would climb out of InstallPath or when any part of its path under InstallPath is a link, so each
// rmdir acts inside InstallPath.
void CBaseThreadHF::RemoveRecordedFolders() {
  const std::string root = hotfix::NativePath(m_installPath);
  for (const std::wstring& entry : hotfix::MadeFolderRecord(m_backupFolder).Read()) {
    if (!hotfix::StaysBelow(entry) || !HoldsNoLink(root, hotfix::NativePath(entry), false)) continue;
    const std::wstring path = hotfix::DiskJoin(m_installPath, entry);
    // Only an empty one goes: what the product put there since stays, and the folder with it.
    if (rmdir(hotfix::NativePath(path).c_str()) == 0) WriteLog(L"RemoveDirectory", path.c_str());
  }
}

// A move asks for replacement and allows a copy across volumes. A copy goes through CopyEntry and
// puts its code in the last error, so both branches report failure the same way.
bool CBaseThreadHF::MoveOrCopyOne(const std::wstring& src, const std::wstring& dst, bool move) {
  if (move) {
    return MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
  }
  const uint32_t error = hotfix::CopyEntry(hotfix::NativePath(src), hotfix::NativePath(dst));
  SetLastError(error);
  return error == 0;
}

// For each entry in lists.m_files, this creates the destination's parent folders and then moves or
// copies the file. With bMove and without bKeepMissing, a source missing from the package deletes
// the destination file and removes the empty parents this run made. The loop never stops early,
// and only a failed deferral makes the result -1.
int CBaseThreadHF::CopyOrMoveFile(const std::wstring& srcRoot, const CSourceLists& lists, const std::wstring& dstRoot,
                                  BOOL bMove, const std::wstring& /*unused*/, BOOL bKeepMissing) {
  int result = 0;
  for (const std::wstring& packageEntry : lists.m_files) {
    const std::wstring entry = hotfix::DiskPath(packageEntry);
    const std::wstring src = hotfix::DiskJoin(srcRoot, entry);
    const std::wstring dst = hotfix::DiskJoin(dstRoot, entry);
    CreateParents(hotfix::DiskPath(dstRoot), entry);
    if (bMove && !bKeepMissing && !hotfix::Exists(hotfix::NativePath(src))) {
      DeleteFileW(dst.c_str());
      WriteLog(L"File doesn't exist.", src.c_str());
      WriteLog(L"Delete File.", dst.c_str());
      RemoveEmptyParents(hotfix::DiskPath(dstRoot), entry);
      continue;
    }
    // The second call is a plain retry of the same operation, and GetLastError below reads the
    // second failure.
    if (MoveOrCopyOne(src, dst, bMove) || MoveOrCopyOne(src, dst, bMove)) {
      WriteLog(L"CopyFile succeed.", src.c_str(), dst.c_str());
      continue;
    }
    // Taken here, before the Exists check and DeferOperation can overwrite it.
    const uint32_t error = GetLastError();
    if (!bMove && !hotfix::Exists(hotfix::NativePath(src))) {
      // Nothing to copy at a restart either: a record would only fail again at every later start.
      WriteLog(L"Delay CopyFile failed.", src.c_str(), dst.c_str(), error);
      continue;
    }
    // Anything that still fails is recorded for the next start, which sets the restart-needed
    // flag. The log line still carries the error of the immediate failure.
    const bool deferred = DeferOperation(bMove ? hotfix::PendingKind::kMove : hotfix::PendingKind::kCopy, src, dst);
    if (!deferred) result = -1;
    const wchar_t* text = bMove ? (deferred ? L"Delay MoveFile succeed." : L"Delay MoveFile failed.")
                                : (deferred ? L"Delay CopyFile succeed." : L"Delay CopyFile failed.");
    WriteLog(text, src.c_str(), dst.c_str(), error);
  }
  return result;
}

// Stops at the first missing path, so the paths after it are neither checked nor logged.
BOOL CBaseThreadHF::CheckFilesExist(const StringList& paths) {
  for (const std::wstring& path : paths) {
    if (!hotfix::Exists(hotfix::NativePath(path))) {
      WriteLog(path, L"NOT exist");
      return FALSE;
    }
    WriteLog(path, L"exist");
  }
  return TRUE;
}

// Appends to out without clearing it.
void CBaseThreadHF::BuildSourceFileList(const std::wstring& folder, const CSourceLists& lists, StringList& out) const {
  for (const std::wstring& entry : lists.m_files) out.push_back(hotfix::DiskJoin(folder, entry));
}

// ReadPackage sets the server flag from this: an install that holds this program counts as a
// server.
BOOL CBaseThreadHF::HasAdminProgram(const std::wstring& installPath) const {
  return hotfix::Exists(hotfix::NativePath(installPath + L"/ORDAWADM.EXE")) ? TRUE : FALSE;
}

// Each command runs to its end without a time limit. Only a failure to start counts; a nonzero
// exit code is logged and never stops the list. Without bStopOnFailure the result is always 0.
int CBaseThreadHF::RunCommands(const StringList& commands, BOOL bStopOnFailure) {
  for (const std::wstring& command : commands) {
    DWORD exitCode = 0;
    if (!hotfix::RunAndWait(command, INFINITE, exitCode)) {
      WriteLog(L"Failed to run command", command.c_str());
      if (bStopOnFailure) return -1;
      continue;
    }
    WriteLog(L"Run command", command.c_str(), nullptr, exitCode);
  }
  return 0;
}

void CBaseThreadHF::SetRebootHook(RebootHook hook) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_rebootHook = std::move(hook);
}

// The hook is copied out under the lock and called outside it.
void CBaseThreadHF::RebootMachine() {
  WriteLog(L"RebootMachine..");
  RebootHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    hook = g_rebootHook;
  }
  if (hook) {
    hook();
  } else {
    DefaultReboot();
  }
}

// Only the files list is checked, and the source and backup folders are not used. The first
// missing file is logged, the box is shown once and the check ends.
int CBaseThreadHF::SanityCheck(const std::wstring& /*sourceFolder*/, const CSourceLists& lists,
                               const std::wstring& installPath, const std::wstring& /*backupFolder*/) {
  for (const std::wstring& entry : lists.m_files) {
    const std::wstring path = hotfix::DiskJoin(installPath, entry);
    if (hotfix::Exists(hotfix::NativePath(path))) continue;
    WriteLog(L"SanityCheck failed. The install files are not found. The rollback is corrupted", path.c_str());
    ShowBox(L"The install files are not found. The rollback is corrupted", L"Sanity Check error",
            MB_OK | MB_ICONERROR);
    return -1;
  }
  return 0;
}

// Without a set prompt, the console default answers.
int CBaseThreadHF::ShowBox(const std::wstring& text, const std::wstring& caption, UINT type) {
  HotfixPrompt* prompt = m_prompt != nullptr ? m_prompt : &m_defaultPrompt;
  return prompt->Show(m_log, text, caption, type);
}

// Does nothing when no close request was set.
void CBaseThreadHF::PostClose() {
  if (m_close) m_close();
}

// The record in the file comes first. m_deferred and the restart flag change only when Add
// succeeded, so WithdrawPending takes back only records that exist.
bool CBaseThreadHF::DeferOperation(hotfix::PendingKind kind, const std::wstring& source, const std::wstring& target) {
  if (!hotfix::PendingOperations::Add(kind, source, target)) return false;
  m_deferred.push_back({kind, source, target});
  m_nRestartNeeded = 1;
  return true;
}

// Takes back every record this run added and then forgets them, so a second call does nothing.
void CBaseThreadHF::WithdrawPending() {
  if (m_deferred.empty()) return;
  hotfix::PendingOperations::Withdraw(m_deferred);
  m_deferred.clear();
}

// The order matters. The install path must be read before HasAdminProgram, and the server flag
// must be set before ReadSource, which receives it. Any earlier reader is replaced.
void CBaseThreadHF::ReadPackage(bool bRollback) {
  m_ini = std::make_unique<CReadIni>(m_programFolder, &m_log);
  m_ini->ReadPrerequisite(m_prerequisite);
  m_ini->GetSourceFolder(m_sourceFolder);
  m_ini->GetInstallPath(m_installPath);
  m_ini->GetBackupFolder(m_backupFolder);
  m_bServer = HasAdminProgram(m_installPath);
  m_ini->ReadSource(m_lists, m_bServer);
  if (bRollback) {
    m_ini->ReadRollbackOnSuccess(m_onSuccess);
  } else {
    m_ini->ReadInstallOnSuccess(m_onSuccess);
  }
  m_ini->ReadFinal(m_final);
}

// The link checks run only when every list stays below its root. Replaced folders are walked as
// whole trees, while files are checked only along their own path.
bool CBaseThreadHF::PackageIsSound() {
  // Non-short-circuit: every offender is logged.
  bool sound = EntriesStayBelow(m_lists.m_files);
  sound = EntriesStayBelow(m_lists.m_replacedFolders) && sound;
  sound = EntriesStayBelow(m_lists.m_backupFolders) && sound;
  sound = EntriesStayBelow(m_onSuccess.m_firstFolders) && sound;
  sound = EntriesStayBelow(m_onSuccess.m_secondFolders) && sound;
  if (!sound) return false;
  // A link would be installed pointing anywhere (or at the package); the package must hold the files.
  const std::string source = hotfix::NativePath(m_sourceFolder);
  for (const std::wstring& entry : m_lists.m_files) sound = HoldsNoLink(source, hotfix::NativePath(entry), false) && sound;
  for (const std::wstring& entry : m_lists.m_replacedFolders) {
    sound = HoldsNoLink(source, hotfix::NativePath(entry), true) && sound;
  }
  return sound;
}

// Checks every entry rather than stopping at the first, so each bad one gets its own log line.
bool CBaseThreadHF::EntriesStayBelow(const StringList& entries) {
  bool sound = true;
  for (const std::wstring& entry : entries) {
    if (hotfix::StaysBelow(entry)) continue;
    WriteLog(L"Invalid filename.", entry.c_str());
    sound = false;
  }
  return sound;
}

// Walks the entry one part at a time and skips the empty parts that doubled or leading slashes
// leave: for "a//b" it tests root/a, then root/a/b. The first link found is logged and ends the
// walk. With wholeTree and a real folder at the end, every child is checked recursively, even
// after one fails.
bool CBaseThreadHF::HoldsNoLink(const std::string& root, const std::string& entry, bool wholeTree) {
  std::string path = root;
  for (size_t start = 0; start < entry.size();) {
    const size_t end = std::min(entry.find('/', start), entry.size());
    if (end > start) {
      path += "/" + entry.substr(start, end - start);
      if (hotfix::IsLink(path)) {
        WriteLog(L"Invalid filename.", W(path).c_str());
        return false;
      }
    }
    start = end + 1;
  }
  if (!wholeTree || !hotfix::IsRealFolder(path)) return true;
  bool sound = true;
  for (const std::string& name : hotfix::ListFolder(path)) sound = HoldsNoLink(path, name, true) && sound;
  return sound;
}

// Needs m_ini, so ReadPackage must come first; the server flag alone is not enough.
bool CBaseThreadHF::DatabaseCondition() const { return m_bServer && m_ini->GetDBChanged() > 0; }

bool CBaseThreadHF::VersionFileMatches() const {
  int version[4] = {-1, -1, -1, -1};
  m_ini->GetVersionFromFile(m_prerequisite.m_strVersionFile.c_str(), version);
  return version[0] == m_prerequisite.m_nMajorVersion && version[1] == m_prerequisite.m_nMinorVersion;
}

// For major 5, minor 2 and hotfix 3 this gives "5.2 HF3".
std::wstring CBaseThreadHF::HotfixLabel(int hotfix) const {
  return std::to_wstring(m_prerequisite.m_nMajorVersion) + L"." + std::to_wstring(m_prerequisite.m_nMinorVersion) +
         L" HF" + std::to_wstring(hotfix);
}

// Closes each process in the package's terminate list in turn and waits without a limit for each
// one.
void CBaseThreadHF::CloseProcesses() {
  for (const std::wstring& name : m_prerequisite.m_terminate) {
    WriteLog(L"CloseProcess.", name.c_str());
    hotfix::CloseProcess(name, INFINITE);
  }
}

void CBaseThreadHF::SetMoveFolderHook(MoveFolderHook hook) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_moveFolderHook = std::move(hook);
}

// A hook's refusal is reported as a sharing violation, and no rename is tried. With no flags, an
// existing target makes the rename fail instead of being replaced, and no copy across volumes is
// made.
bool CBaseThreadHF::MoveFolder(const std::wstring& from, const std::wstring& to) {
  MoveFolderHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    hook = g_moveFolderHook;
  }
  if (hook && !hook(from, to)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  return MoveFileExW(hotfix::DiskPath(from).c_str(), hotfix::DiskPath(to).c_str(), 0) != FALSE;
}

// Uses a fresh CHotfixDB each time, so the login is read again on every call.
BOOL CBaseThreadHF::CheckDBVersion(int major, int minor) { return CHotfixDB().CheckDBVersion(major, minor); }

// Each database step builds a HotfixDBSteps over this run and m_ini, so ReadPackage must have set
// m_ini first.
int CBaseThreadHF::InstallDB() {
  return HotfixDBSteps(*this, *m_ini, m_prerequisite, m_installPath).InstallDB(m_nDBUpgraded);
}

int CBaseThreadHF::RollbackDB() { return HotfixDBSteps(*this, *m_ini, m_prerequisite, m_installPath).RollbackDB(); }

int CBaseThreadHF::PatchDB() { return HotfixDBSteps(*this, *m_ini, m_prerequisite, m_installPath).PatchDB(); }

int CBaseThreadHF::RollbackDBToLast(int count) {
  return HotfixDBSteps(*this, *m_ini, m_prerequisite, m_installPath).RollbackToLast(count);
}
