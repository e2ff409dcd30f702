// The base of the install and rollback runs: owns the run's thread, its log and the restart-needed flag,
// and offers the file, folder, command and restart operations the runs are built from. Package paths may
// use '\' or '/'. Changes that cannot be made now are deferred to the pending-operations file.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "Tools/hotfix_setup/HotfixLists.h"
#include "Tools/hotfix_setup/HotfixLog.h"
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

  int RestartNeeded() const { return m_nRestartNeeded; }
  void SetRestartNeeded(int value) { m_nRestartNeeded = value; }

  // What RebootMachine calls; by default `systemctl reboot` under systemd, else a message on stderr.
  using RebootHook = std::function<void()>;
  static void SetRebootHook(RebootHook hook);

 protected:
  HotfixLog m_log;
  int m_nRestartNeeded = 0;

 private:
  BOOL CopyTree(const std::string& source, const std::string& target, bool keepDotNames);
  void CreateParents(const std::wstring& dstRoot, const std::wstring& entry);
  bool MoveOrCopyOne(const std::wstring& src, const std::wstring& dst, bool move);

  std::thread m_thread;
  int m_nResult = 0;
};
