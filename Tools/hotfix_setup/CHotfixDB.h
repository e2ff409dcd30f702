// The installer's access to the product's four databases, each an ODBC data source of the same name
// ("ORDAConfig", "ORDADashboard", "ORDAFriendlyName", "ORDALog"), resolved as the configuration store
// resolves them: odbc.ini, else the embedded SQLite store <root>/data/<DSN>.sqlite. Every database error is
// caught here: a kind that cannot be learned is empty, a failed version call is a mismatch, a failed log
// name read falls back to "ORDALog".
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class CHotfixDB {
 public:
  // The login of section SqlUser: FALSE when "UserName" or "Key" is missing. The password is deciphered
  // only when the key is not empty. An empty user name means the data source's own authentication.
  BOOL GetSqlLogin(std::wstring& user, std::wstring& password);
  // "DSN=%s;" without a user, else "DSN=%s;UID=%s;PWD=%s;".
  void GetConnectString(std::wstring& out, const std::wstring& dsn);
  // V of the script names: "pgsql" or "sqlite" from the driver's DBMS name on "ORDAConfig"; empty otherwise.
  void GetSQLServerVersion(const std::wstring& dsn, std::wstring& out);
  // TRUE when all four databases report the product version major.minor.
  BOOL CheckDBVersion(int major, int minor);
  // "LogName" of configuration nodes 71, 73, 75, 77, 79, 84 of ORDAConfig, the first not empty; "ORDALog".
  void GetLogDBName(std::wstring& out);
  // The script runner, found on the search path.
  std::wstring GetOsqlPath() const { return L"amsql"; }

  // The version text a database reports; false when the call fails.
  bool ReadVersion(const std::wstring& dsn, const std::wstring& procedure, std::string& version);

 private:
  void LoadLogin();

  bool m_bLoginRead = false;
  std::wstring m_user;
  std::wstring m_password;
};
