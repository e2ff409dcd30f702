// The database steps of the install and rollback runs: the package's script generator writes upgrade and
// rollback scripts named after the database, its kind V ("pgsql", "sqlite") and the two version labels;
// amsql runs each script as one transaction. The steps log through the run and report 1 or 0. The object
// borrows the run and the package reader for one step.
#pragma once

#include <string>

#include "Tools/hotfix_setup/CHotfixDB.h"
#include "Tools/hotfix_setup/HotfixLists.h"

class CBaseThreadHF;
class CReadIni;

class HotfixDBSteps {
 public:
  HotfixDBSteps(CBaseThreadHF& run, const CReadIni& ini, const CPrerequisite& prerequisite,
                const std::wstring& installPath);

  // Generator, file check, upgrade scripts; upgraded counts the databases whose script finished.
  int InstallDB(int& upgraded);
  int RollbackDB();
  // Copies the package's scripts into InstallPath/Database and points "NewOrdaLog.sql" at this kind's.
  int PatchDB();
  // Undo of a stopped install: the first count databases from HotfixVersion back to LastHotfixVersion.
  int RollbackToLast(int count);

  // MAJMIN + "STD" for 0, MAJMIN + "HF" + n otherwise.
  std::wstring Label(int hotfix) const;
  int GenerateDBScripts(std::wstring& command);
  void GetDBScriptNames(StringList& upgrade, StringList& rollback);
  // Runs the scripts in order, stopping at the first failure; done counts the scripts that succeeded.
  int RunDBScripts(const StringList& scripts, int& done);
  void FindSqlFiles(StringList& out) const;

 private:
  const std::wstring& Kind();
  std::wstring ScriptName(const wchar_t* database, int from, int to);
  int FromVersion() const;  // n of the generator and of the upgrade names
  int RunGenerator();
  // Both lists, and the two together (upgrade first).
  StringList AllScriptNames(StringList& upgrade, StringList& rollback);

  CBaseThreadHF& m_run;
  const CReadIni& m_ini;
  const CPrerequisite& m_prerequisite;
  std::wstring m_installPath;
  std::wstring m_currentPath;
  CHotfixDB m_db;
  bool m_bKindRead = false;
  std::wstring m_kind;
};
