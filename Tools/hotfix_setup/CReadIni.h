// The package description "hotfix_setup.dat" beside the installer: named variables, version numbers and
// the ordered lists of files, folders, commands and processes. Each run builds its own reader.
//
// Values may name variables as "${name}": one left-to-right pass replaces each known name by its value
// (substituted text is not scanned again, so expansion always ends); an unknown name stays as written and
// is logged. A value that then holds "HKEY_" is a registry reference "ROOT\subkey:value" read from the
// registry file. The reader does not own the log it is given.
#pragma once

#include <map>
#include <string>

#include "Tools/hotfix_setup/HotfixLists.h"
#include "Tools/hotfix_setup/ProfileFile.h"
#include "platform/win/WinTypes.h"

class HotfixLog;

class CReadIni {
 public:
  // The package in the running program's folder.
  explicit CReadIni(HotfixLog* log = nullptr);
  // The package in programFolder (which ends with '/').
  CReadIni(const std::wstring& programFolder, HotfixLog* log);
  virtual ~CReadIni() = default;

  BOOL GetTitle(std::wstring& out) const { return Lookup(L"Title", out); }
  BOOL GetBackupFolder(std::wstring& out) const { return Lookup(L"BackupFolder", out); }
  BOOL GetBackupReg(std::wstring& out) const { return Lookup(L"BackupReg", out); }
  BOOL GetSourceFolder(std::wstring& out) const { return Lookup(L"SourceFolder", out); }
  BOOL GetTempFolder(std::wstring& out) const { return Lookup(L"TempFolder", out); }
  BOOL GetInstallPath(std::wstring& out) const { return Lookup(L"InstallPath", out); }
  BOOL GetCurrentPath(std::wstring& out) const { return Lookup(L"CurrentPath", out); }
  BOOL GetWelcomeText(std::wstring& out) const { return Lookup(L"WelcomeText", out); }

  int GetHotfixVersion() const { return LookupInt(L"HotfixVersion"); }
  int GetLastHotfixVersion() const { return LookupInt(L"LastHotfixVersion"); }
  int GetPreviousHotfixVersion() const { return LookupInt(L"PreviousHotfixVersion"); }
  int GetDBChanged() const { return LookupInt(L"DBChanged"); }

  void ReadPrerequisite(CPrerequisite& out) const;
  void ReadFinal(StringList& out) const;
  void ReadInstallOnSuccess(COnSuccessLists& out) const;
  void ReadRollbackOnSuccess(COnSuccessLists& out) const;
  void ReadSource(CSourceLists& out, BOOL bServer) const;

  // The product version of the file's version note: out[0] and out[1] the high and low halves of its most
  // significant word, out[2] and out[3] of its least. A null path is the running program. Nothing is
  // written when the file has no version.
  void GetVersionFromFile(const wchar_t* path, int out[4]) const;

  const std::wstring& ProgramFolder() const { return m_programFolder; }
  const std::string& IniPath() const { return m_iniPath; }

  // Expands value in place: 0 on success, -1 on an unclosed "${", a malformed or unreadable registry
  // reference (the value is then as described in the file comment above).
  int ExpandValue(std::wstring& value) const;

 private:
  void Load();
  BOOL Lookup(const wchar_t* name, std::wstring& out) const;
  int LookupInt(const wchar_t* name) const;
  std::wstring ReadValue(const wchar_t* section, const std::wstring& key) const;
  // prefix0 .. prefix100, stopping at the first empty value; every value appended.
  void ReadFamily(const wchar_t* section, const wchar_t* prefix, StringList& out) const;
  // As ReadFamily, but a value whose lower-case form the list already holds is not added.
  void ReadFamilyOnce(const wchar_t* section, const wchar_t* prefix, StringList& out) const;
  int ExpandVariables(std::wstring& value) const;
  int ExpandRegistry(std::wstring& value) const;

  std::wstring m_programFolder;
  std::string m_iniPath;
  ProfileFile m_profile;
  std::map<std::wstring, std::wstring> m_variables;
  HotfixLog* m_log;
};
