// Script generation, script runs and the patch of the installation's script copies.
#include "Tools/hotfix_setup/HotfixDBSteps.h"

#include <algorithm>
#include <cwchar>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/HotfixProcess.h"
#include "Tools/hotfix_setup/PackagePath.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace {

// Runs the install's and rollback's database steps. RunGenerator has the package's generator write
// the scripts, and ScriptName rebuilds their expected paths from the database, the kind and two
// version labels. RunDBScripts runs each script through the SQL tool named by m_db and refuses any
// name or path that could split the command line. InstallDB and RollbackDB check that every
// expected file exists before running any; RollbackToLast undoes a stopped install, and PatchDB
// copies the package's .sql files into the installation and rewrites one registry value. The kind
// is read once per object, so all names built by one object share it.
const wchar_t* const kDatabases[] = {L"ORDAConfig", L"ORDADashboard", L"ORDAFriendlyName", L"ORDALog"};
constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install";
constexpr size_t kNameWindow = 40;  // the script name is looked for in the path's last characters

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Whether `text` stays one argument once quoted: a quote inside would end it and begin others.
bool Quotable(const std::wstring& text) { return text.find(L'"') == std::wstring::npos; }

// A database or login name from the configuration, which another account may once have written, goes on the
// command line only as one plain word: letters and digits (of any script, judged by Unicode whatever the
// locale), '_', '.' and '-', not first.
bool PlainName(const std::wstring& name) {
  // An empty name would leave -D without its argument, and a leading '-' would be read as a switch
  // of its own.
  if (name.empty() || name[0] == L'-' || name[0] == L'.') return false;
  return std::all_of(name.begin(), name.end(),
                     [](wchar_t c) { return namechars::IsLetterOrDigit(c) || c == L'_' || c == L'.' || c == L'-'; });
}

}  // namespace

HotfixDBSteps::HotfixDBSteps(CBaseThreadHF& run, const CReadIni& ini, const CPrerequisite& prerequisite,
                             const std::wstring& installPath)
    : m_run(run), m_ini(ini), m_prerequisite(prerequisite), m_installPath(installPath) {
  // Read once here; the generator's path and every script path are built on this folder.
  m_ini.GetCurrentPath(m_currentPath);
}

const std::wstring& HotfixDBSteps::Kind() {
  // The flag is set whether or not the query filled m_kind, so the kind is asked for only once per
  // object, even when it comes back empty.
  if (!m_bKindRead) {
    m_db.GetSQLServerVersion(L"ORDAConfig", m_kind);
    m_bKindRead = true;
  }
  return m_kind;
}

std::wstring HotfixDBSteps::Label(int hotfix) const {
  const std::wstring majmin =
      std::to_wstring(m_prerequisite.m_nMajorVersion) + std::to_wstring(m_prerequisite.m_nMinorVersion);
  // With major 5 and minor 2: Label(0) is "52STD" and Label(3) is "52HF3".
  return hotfix == 0 ? majmin + L"STD" : majmin + L"HF" + std::to_wstring(hotfix);
}

int HotfixDBSteps::FromVersion() const {
  const int hotfix = m_ini.GetHotfixVersion();
  // A package for the hotfix already installed last upgrades from the one before it. With hotfix
  // 4, last 3 the result is 3; with hotfix 4, last 4, previous 2 it is 2.
  return hotfix == m_ini.GetLastHotfixVersion() ? m_ini.GetPreviousHotfixVersion() : m_ini.GetLastHotfixVersion();
}

std::wstring HotfixDBSteps::ScriptName(const wchar_t* database, int from, int to) {
  // For example ".../ORDALog.pgsql.52HF3.52HF4.sql": the database name comes right after the
  // folder, which RunDBScripts relies on.
  return hotfix::DiskPath(m_currentPath) + database + L"." + Kind() + L"." + Label(from) + L"." + Label(to) + L".sql";
}

int HotfixDBSteps::GenerateDBScripts(std::wstring& command) {
  command = Quoted(hotfix::DiskPath(m_currentPath) + L"DBScriptGenerator.exe") + L" " + Label(FromVersion()) + L" " +
            Label(m_ini.GetHotfixVersion()) + L" " + Kind();
  // Only builds the command and always returns 1; RunGenerator runs it.
  return 1;
}

void HotfixDBSteps::GetDBScriptNames(StringList& upgrade, StringList& rollback) {
  const int hotfix = m_ini.GetHotfixVersion();
  const int previous = m_ini.GetPreviousHotfixVersion();
  for (const wchar_t* db : kDatabases) upgrade.push_back(ScriptName(db, FromVersion(), hotfix));
  // Rollback goes from this hotfix down to the standard level first.
  for (const wchar_t* db : kDatabases) rollback.push_back(ScriptName(db, hotfix, 0));
  // With no previous hotfix, the standard level is where the rollback ends.
  if (previous != 0) {
    for (const wchar_t* db : kDatabases) rollback.push_back(ScriptName(db, 0, previous));
  }
}

StringList HotfixDBSteps::AllScriptNames(StringList& upgrade, StringList& rollback) {
  GetDBScriptNames(upgrade, rollback);
  StringList all = upgrade;
  all.insert(all.end(), rollback.begin(), rollback.end());
  return all;
}

int HotfixDBSteps::RunGenerator() {
  std::wstring command;
  GenerateDBScripts(command);
  if (!Quotable(hotfix::DiskPath(m_currentPath))) {
    m_run.WriteLog(L"Refused: a quote in the path", command.c_str());
    return 0;
  }
  DWORD exitCode = 0;
  // A non-zero exit code counts as a failure just like a command that never started; the wait has
  // no limit.
  if (!hotfix::RunAndWait(command, INFINITE, exitCode) || exitCode != 0) {
    m_run.WriteLog(L"Failed to run command", command.c_str(), nullptr, exitCode);
    return 0;
  }
  m_run.WriteLog(command, L"Run ok.");
  return 1;
}

int HotfixDBSteps::RunDBScripts(const StringList& scripts, int& done) {
  done = 0;
  std::wstring user;
  std::wstring password;
  m_db.GetSqlLogin(user, password);
  std::wstring logName;
  for (const std::wstring& script : scripts) {
    // The password reaches amsql through its environment, never on a command line others can read.
    const std::wstring auth = user.empty() ? L" -E " : L" -U " + user + L" ";
    // Only the path's last 40 characters are searched, so a database name in a parent folder is
    // not matched. The file name ScriptName builds, such as "ORDALog.pgsql.52HF3.52STD.sql", fits
    // inside that window.
    const std::wstring tail = script.size() > kNameWindow ? script.substr(script.size() - kNameWindow) : script;
    std::wstring database;
    const size_t logAt = tail.find(L"ORDALog");
    // A match at the very start of the window is not taken as the log database; that script then
    // finds none of the other names and gets no -D.
    if (logAt != std::wstring::npos && logAt > 0) {
      // The log database's own name is asked for once per call and reused for later scripts.
      if (logName.empty()) m_db.GetLogDBName(logName);
      database = logName;
    } else {
      // The first name found in this order is kept.
      for (const wchar_t* db : {L"ORDAConfig", L"ORDADashboard", L"ORDAFriendlyName"}) {
        if (database.empty() && tail.find(db) != std::wstring::npos) database = db;
      }
    }
    // Both names reach the command line unquoted, so each must be one plain word.
    if ((!database.empty() && !PlainName(database)) || (!user.empty() && !PlainName(user))) {
      m_run.WriteLog(L"Refused: not a plain database or login name", (database + L" " + user).c_str());
      return 0;
    }
    if (!Quotable(script) || !Quotable(m_db.GetOsqlPath())) {
      m_run.WriteLog(L"Refused: a quote in the path", script.c_str());
      return 0;
    }
    // Without a recognised database, neither -D nor -o is passed.
    const std::wstring databasePart = database.empty() ? L"" : L" -D " + database + L" ";
    const std::wstring outputPart = database.empty() ? L"" : L" -o " + database + L".log ";
    const std::wstring head = Quoted(m_db.GetOsqlPath()) + L" -l 30  -i " + Quoted(script);
    const std::wstring command = head + auth + databasePart + outputPart;
    // The logged form leaves out the auth part, so the login name never reaches the log.
    const std::wstring logged = head + databasePart + outputPart;
    DWORD exitCode = 0;
    const std::wstring environment = user.empty() ? L"" : L"AMSQL_PASSWORD=" + password;
    if (!hotfix::RunAndWait(command, INFINITE, exitCode, environment) || exitCode != 0) {
      m_run.WriteLog(L"Failed to run command", logged.c_str(), nullptr, exitCode);
      return 0;
    }
    m_run.WriteLog(logged, L"Run ok.");
    // On a failure, done holds the scripts that finished before it. InstallDB hands this back as
    // upgraded, the count RollbackToLast takes.
    ++done;
  }
  return 1;
}

int HotfixDBSteps::InstallDB(int& upgraded) {
  upgraded = 0;
  if (!RunGenerator()) return 0;
  StringList upgrade;
  StringList rollback;
  const StringList all = AllScriptNames(upgrade, rollback);
  // The rollback scripts must exist too before any upgrade runs, so a failed upgrade can still be
  // undone.
  if (!m_run.CheckFilesExist(all)) {
    m_run.WriteLog(L"Check files failed.");
    return 0;
  }
  if (!RunDBScripts(upgrade, upgraded)) {
    m_run.WriteLog(L"Run DB scripts failed.");
    return 0;
  }
  return 1;
}

int HotfixDBSteps::RollbackDB() {
  StringList upgrade;
  StringList rollback;
  const StringList all = AllScriptNames(upgrade, rollback);
  if (!m_run.CheckFilesExist(all)) {
    m_run.WriteLog(L"Check files failed. It will generate them now.");
    // A missing script is regenerated once; if it is still missing after that, the rollback stops
    // before running any script.
    if (!RunGenerator()) return 0;
    if (!m_run.CheckFilesExist(all)) {
      m_run.WriteLog(L"Check files failed again.");
      return 0;
    }
  }
  m_run.WriteLog(L"Check files ok.");
  int done = 0;
  // Only the rollback list runs; the upgrade list was needed just to check its files.
  return RunDBScripts(rollback, done);
}

int HotfixDBSteps::RollbackToLast(int count) {
  const int hotfix = m_ini.GetHotfixVersion();
  const int last = m_ini.GetLastHotfixVersion();
  // Capped at the four databases; the upgrade runs them in kDatabases order, so the first count
  // are the ones that finished.
  const int databases = std::min(count, 4);
  StringList scripts;
  for (int i = 0; i < databases; ++i) scripts.push_back(ScriptName(kDatabases[i], hotfix, 0));
  // The undo goes back to LastHotfixVersion, the level before this install, through the standard
  // level.
  if (last != 0) {
    for (int i = 0; i < databases; ++i) scripts.push_back(ScriptName(kDatabases[i], 0, last));
  }
  if (!m_run.CheckFilesExist(scripts)) {
    m_run.WriteLog(L"Check files failed.");
    return 0;
  }
  int done = 0;
  return RunDBScripts(scripts, done);
}

void HotfixDBSteps::FindSqlFiles(StringList& out) const {
  const std::string folder = hotfix::NativePath(m_currentPath);
  std::vector<std::string> names = hotfix::ListFolder(folder);
  // Sorted so the copies happen in the same order every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".sql") != 0) continue;
    // A folder whose name ends in ".sql" is skipped.
    if (hotfix::IsRealFolder(folder + "/" + name)) continue;
    out.push_back(hotfix::DiskPath(m_currentPath) + amwin::FromUtf8(name));
  }
}

int HotfixDBSteps::PatchDB() {
  StringList scripts;
  FindSqlFiles(scripts);
  if (!m_run.CheckFilesExist(scripts)) {
    m_run.WriteLog(L"Check files failed.");
    return 0;
  }
  for (const std::wstring& script : scripts) {
    const size_t slash = script.rfind(L'/');
    if (slash == std::wstring::npos) {
      m_run.WriteLog(L"Invalid filename.", script.c_str());
      // A path without '/' is logged and skipped; it does not stop the step.
      continue;
    }
    const std::wstring target = hotfix::DiskPath(m_installPath) + L"/Database/" + script.substr(slash + 1);
    // FALSE lets the copy overwrite an existing file. The first failed copy ends the step, and the
    // files copied before it stay in place.
    if (!CopyFileW(script.c_str(), target.c_str(), FALSE)) {
      m_run.WriteLog(L"CopyFile failed.", script.c_str(), target.c_str(), GetLastError());
      return 0;
    }
    m_run.WriteLog(L"CopyFile succeed.", script.c_str(), target.c_str());
  }
  const std::wstring keyPath = std::wstring(L"HKEY_LOCAL_MACHINE\\") + kInstallKey;
  RegistryKey key(kInstallKey);
  if (!key.open(KEY_ALL_ACCESS)) {
    m_run.WriteLog(L"Open registry entry failed.", keyPath.c_str());
    return 0;
  }
  m_run.WriteLog(L"Open registry entry succeed.", keyPath.c_str());
  // The value must already exist; the step fails rather than creating it.
  if (!key.hasValue(L"NewOrdaLog.sql")) {
    m_run.WriteLog(L"Read registry entry failed.");
    return 0;
  }
  m_run.WriteLog(L"Read registry entry succeed.");
  std::wstring value = key.getStringValue(L"NewOrdaLog.sql");
  const std::wstring wanted = L"ORDALog." + Kind() + L".NEW.sql";
  for (const wchar_t* old : {L"ORDALog.2008.NEW.sql", L"ORDALog.2005.NEW.sql", L"ORDALog.2000.NEW.sql",
                             L"ORDALog.pgsql.NEW.sql", L"ORDALog.sqlite.NEW.sql"}) {
    // Every occurrence of each older kind's name is replaced by this kind's. The scan resumes
    // after the inserted text, so the loop also ends when the old name equals the wanted one. For
    // example, "ORDALog.2005.NEW.sql" becomes "ORDALog.pgsql.NEW.sql" when the kind is "pgsql".
    for (size_t at = 0; (at = value.find(old, at)) != std::wstring::npos; at += wanted.size()) {
      value.replace(at, wcslen(old), wanted);
    }
  }
  RegistryKey again(kInstallKey);
  if (!again.open(KEY_ALL_ACCESS)) {
    m_run.WriteLog(L"Open registry entry failed.", keyPath.c_str());
    return 0;
  }
  m_run.WriteLog(L"Open registry entry succeed.", keyPath.c_str());
  if (!again.setStringValue(L"NewOrdaLog.sql", value)) {
    m_run.WriteLog(L"Write registry entry failed.", nullptr, nullptr, static_cast<uint32_t>(again.getLastError()));
    return 0;
  }
  m_run.WriteLog(L"Write registry entry succeed.");
  return 1;
}
