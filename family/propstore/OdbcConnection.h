// A connection to an ODBC data source through unixODBC, owning its environment and connection handles, and
// the statements run on it. Text goes through the narrow API as UTF-8, so data sources should use a driver's
// ANSI flavour (SQLite3, "PostgreSQL ANSI").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OdbcConnection {
 public:
  OdbcConnection();
  // Rolls back an open transaction, disconnects and frees the handles.
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  bool Connect(const std::string& connectionString);
  // A statement without parameters or results.
  bool Execute(const std::string& sql);
  // Whether the catalog lists a table of that name (asked without a failing statement: some drivers leak
  // on one).
  bool TableExists(const std::string& name, bool& bExists);
  // The DBMS name the driver reports ("PostgreSQL", "SQLite", ...); false when it cannot tell.
  bool GetDbmsName(std::string& name);
  // Asks for transactions that read one snapshot (repeatable read) where the driver offers them; true when
  // it does.
  bool PreferSnapshotReads();
  // Switches automatic commit off until Commit or Rollback.
  bool BeginTransaction();
  bool Commit();
  bool Rollback();

  // The driver's diagnostics for the last failure.
  const std::string& LastError() const { return m_error; }
  void SetError(std::string error) { m_error = std::move(error); }
  void* DbcHandle() const { return m_dbc; }

  // True when odbc.ini (the user's or the system's) defines a data source of that name.
  static bool IsDataSourceDefined(const std::string& name);
  // The diagnostic records of a handle (SQL_HANDLE_* type) as one line.
  static std::string Diagnostics(int16_t handleType, void* handle);

 private:
  bool EndTransaction(bool bCommit);

  void* m_env = nullptr;
  void* m_dbc = nullptr;
  bool m_bConnected = false;
  bool m_bInTransaction = false;
  std::string m_error;
};

class OdbcStatement {
 public:
  explicit OdbcStatement(OdbcConnection& connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  bool Prepare(const std::string& sql);
  // Parameters for the next Execute, in order; Execute keeps them for the one after unless cleared.
  void ClearParams() { m_params.clear(); }
  void AddText(std::string text);
  void AddInt(int32_t value);
  bool Execute();
  // False on an error; bRow false at the end of the results.
  bool Fetch(bool& bRow);
  // Column (from 1) of the current row as text; bNull for SQL NULL.
  bool GetText(int column, std::string& text, bool& bNull);
  bool GetInt(int column, int64_t& value);
  // Rows changed by the last Execute; -1 when unknown.
  int64_t RowCount();
  void CloseCursor();

 private:
  struct Param {
    bool bText;
    std::string text;
    int32_t number;
    long indicator;  // SQLLEN
  };

  bool Fail(const char* what);

  OdbcConnection& m_connection;
  void* m_stmt = nullptr;
  std::vector<Param> m_params;
};
