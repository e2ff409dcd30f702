// A PostgreSQL server of its own for a test: initdb into a temporary folder, postgres on a free 127.0.0.1
// port (its Unix socket in that folder too), run as the user "postgres" when the test runs as root, stopped by
// PID when the object goes. Host connections need a password (SCRAM); the superuser is "postgres".
//
// Also writes an odbcinst.ini and odbc.ini into the folder and points this process's ODBCSYSINI and ODBCINI
// at them, so a DSN of the test resolves to this server through the PostgreSQL ANSI ODBC driver.
//
// Binaries come from $AM_PG_BIN, else /usr/lib/postgresql/15/bin. Every failure throws std::runtime_error
// with the reason (and the server's log), so a test without PostgreSQL fails rather than skips.
#pragma once

#include <memory>
#include <string>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace harness {

class PostgresServer {
 public:
  PostgresServer();
  // Stops the server and removes its folder.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Creates the cluster, starts the server and waits (at most 60 s) until it accepts connections.
  void Start();
  void Stop();

  int Port() const { return m_port; }
  const std::string& Folder() const { return m_folder->Path(); }
  static constexpr const char* kSuperUser = "postgres";
  const std::string& SuperUserPassword() const { return m_superPassword; }

  // Runs SQL through psql as the superuser in database; throws with psql's output on failure.
  void RunSql(const std::string& database, const std::string& sql) const;
  void CreateUser(const std::string& name, const std::string& password) const;
  void CreateDatabase(const std::string& name, const std::string& owner) const;

  // Adds a data source to the folder's odbc.ini (rewriting both files) and sets ODBCSYSINI and ODBCINI.
  // Empty user and password leave them out, so the connection string must give them.
  void DefineDsn(const std::string& dsn, const std::string& database, const std::string& user,
                 const std::string& password);
  // The PostgreSQL ANSI ODBC driver's shared object; throws when it is not installed.
  static std::string OdbcDriverPath();

 private:
  std::string Bin(const char* tool) const;
  void RunAsServerUser(const std::vector<std::string>& argv, const char* what) const;

  std::string m_bin;
  std::unique_ptr<TempFolder> m_folder;
  ChildProcess m_server;
  int m_port = 0;
  uid_t m_uid = static_cast<uid_t>(-1);
  gid_t m_gid = static_cast<gid_t>(-1);
  std::string m_superPassword;
  std::string m_dsnSections;
};

}  // namespace harness
