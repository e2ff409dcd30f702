// The base of the install and rollback runs: owns the run's thread, its log and the restart-needed flag,
// and offers the file, folder, command and restart operations the runs are built from. Package paths may
// use '\' or '/'. Changes that cannot be made now are deferred to the pending-operations file.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/HotfixLists.h"
#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/HotfixPrompt.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "platform/win/WinTypes.h"

class CBaseThreadHF {
 public:
  // Opens "Hotfix.log" in logFolder (the current folder when empty).
  explicit CBaseThreadHF(const std::string& logFolder = std::string());
  virtual ~CBaseThreadHF();
  CBaseThreadHF(const CBaseThreadHF&) = delete;
  CBaseThreadHF& operator=(const CBaseThreadHF&) = delete;

  // The thread body.
  virtual int Run() = 0;
  // Starts Run on the worker thread; Join waits for it and gives its result.
  void Start();
  int Join();

  void WriteLog(const std::wstring& text, const wchar_t* first = nullptr, const wchar_t* second = nullptr,
                uint32_t code = 0);

  BOOL DeleteDirectory(const std::wstring& path);
  // Entries whose name starts with '.' are skipped unless bKeepDotNames (copies into the backup keep them).
  // On failure the last error holds the reason.
  BOOL CopyDirectory(const std::wstring& source, const std::wstring& target, BOOL bKeepDotNames = FALSE);
  // 0, or -1 when some entry could not even be deferred.
  int CopyOrMoveFile(const std::wstring& srcRoot, const CSourceLists& lists, const std::wstring& dstRoot,
                     BOOL bMove, const std::wstring& unused, BOOL bKeepMissing);
  BOOL CheckFilesExist(const StringList& paths);
  void BuildSourceFileList(const std::wstring& folder, const CSourceLists& lists, StringList& out) const;
  BOOL HasAdminProgram(const std::wstring& installPath) const;
  int RunCommands(const StringList& commands, BOOL bStopOnFailure);
  void RebootMachine();
  // Database steps, 1 for success and 0 for failure (HotfixDBSteps); they need the package read.
  BOOL CheckDBVersion(int major, int minor);
  int InstallDB();  // counts in m_nDBUpgraded the databases whose upgrade finished
  int RollbackDB();
  int PatchDB();
  // A stopped install's undo: the first count databases back to LastHotfixVersion.
  int RollbackDBToLast(int count);

  // Every files entry must exist under installPath; else logged, the box shown and -1.
  int SanityCheck(const std::wstring& sourceFolder, const CSourceLists& lists, const std::wstring& installPath,
                  const std::wstring& backupFolder);

  // The run's boxes go to the prompt (not owned); without one they are written to stderr and answered No.
  void SetPrompt(HotfixPrompt* prompt) { m_prompt = prompt; }
  int ShowBox(const std::wstring& text, const std::wstring& caption, UINT type);
  // What ends the front end when the run is over (the main dialog's close request); none by default.
  using CloseRequest = std::function<void()>;
  void SetCloseRequest(CloseRequest close) { m_close = std::move(close); }
  void PostClose();

  // Records a change for the next start; true when recorded. The run remembers what it recorded so that an
  // undone run can take its records back (WithdrawPending).
  bool DeferOperation(hotfix::PendingKind kind, const std::wstring& source,
                      const std::wstring& target = std::wstring());
  void WithdrawPending();

  int RestartNeeded() const { return m_nRestartNeeded; }
  void SetRestartNeeded(int value) { m_nRestartNeeded = value; }

  // What RebootMachine calls; by default `systemctl reboot` under systemd, else a message on stderr.
  using RebootHook = std::function<void()>;
  static void SetRebootHook(RebootHook hook);
  // Asked before each folder rename of a run; returning false fails that rename (tests inject failures).
  using MoveFolderHook = std::function<bool(const std::wstring& from, const std::wstring& to)>;
  static void SetMoveFolderHook(MoveFolderHook hook);
  // The package folder (ending with '/'); the running program's folder unless set.
  void SetProgramFolder(const std::wstring& folder) { m_programFolder = folder; }

 protected:
  // Step 1 of both runs: reads the package in m_programFolder and its lists (the rollback's on-success
  // lists when bRollback).
  void ReadPackage(bool bRollback);
  // Every entry stays below its root and the package's new files hold no links; else each offender is logged
  // "Invalid filename." and the result is false. Checked before anything changes.
  bool PackageIsSound();
  static constexpr wchar_t kUnsoundPackage[] = L"Some installation file name is invalid, please check Hotfix.log file.";
  // The server flag is set and the package changes the databases.
  bool DatabaseCondition() const;
  // VersionFile's product version starts with MajorVersion.MinorVersion (a file without one never does).
  bool VersionFileMatches() const;
  // "%d.%d HF%d" of the package's version and a hotfix number.
  std::wstring HotfixLabel(int hotfix) const;
  void CloseProcesses();
  // Renames a folder as a whole; false with the last error set.
  bool MoveFolder(const std::wstring& from, const std::wstring& to);
  HotfixLog m_log;
  int m_nRestartNeeded = 0;

  std::wstring m_programFolder;
  std::unique_ptr<CReadIni> m_ini;
  CPrerequisite m_prerequisite;
  std::wstring m_sourceFolder;
  std::wstring m_installPath;
  std::wstring m_backupFolder;
  BOOL m_bServer = FALSE;
  CSourceLists m_lists;
  COnSuccessLists m_onSuccess;
  StringList m_final;
  int m_nDBUpgraded = 0;

 private:
  BOOL CopyTree(const std::string& source, const std::string& target, bool keepDotNames);
  void CreateParents(const std::wstring& dstRoot, const std::wstring& entry);
 protected:
  // Removes the empty folders above `entry` that this run made, innermost first; a folder that was there
  // before the run (a product folder) stays even when empty.
  void RemoveEmptyParents(const std::wstring& root, const std::wstring& entry);
  // The install: records with its backup the folders this run made under InstallPath.
  void RecordMadeFolders();
  // The rollback: removes the folders the install recorded, those that are empty now, innermost first.
  void RemoveRecordedFolders();
 private:
  bool MoveOrCopyOne(const std::wstring& src, const std::wstring& dst, bool move);
  bool EntriesStayBelow(const StringList& entries);
  bool HoldsNoLink(const std::string& root, const std::string& entry, bool wholeTree);

  std::thread m_thread;
  int m_nResult = 0;
  ConsolePrompt m_defaultPrompt{false};
  HotfixPrompt* m_prompt = nullptr;
  CloseRequest m_close;
  std::vector<hotfix::PendingRecord> m_deferred;
  std::set<std::wstring> m_madeFolders;  // by CreateParents, as it named them
};
