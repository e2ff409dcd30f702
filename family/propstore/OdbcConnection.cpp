// A connection to an ODBC data source, and its statements.
#include "family/propstore/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Seconds a connection attempt may take, so that an unreachable server fails a load instead of hanging it.
constexpr SQLULEN kLoginTimeoutSeconds = 15;

}  // namespace

// Collects up to eight diagnostic records, numbered from 1, as state and message pairs, stopping
// at the first record the driver manager cannot return. Two records give "state1 message1; state2
// message2".
std::string OdbcConnection::Diagnostics(int16_t handleType, void* handle) {
  std::string text;
  for (SQLSMALLINT i = 1; i <= 8; ++i) {
    SQLCHAR state[8] = {};
    SQLINTEGER nativeError = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &nativeError, message, sizeof message, &length);
    if (!Succeeded(rc)) {
      break;
    }
    if (!text.empty()) {
      text += "; ";
    }
    text += std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
  }
  return text.empty() ? "unknown ODBC error" : text;
}

// On either failure the handle stays null and m_error says why; Connect then refuses with false.
// The ODBC version is set on the environment before the connection handle is allocated, as ODBC 3
// requires.
OdbcConnection::OdbcConnection() {
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    m_error = "the ODBC driver manager cannot allocate an environment";
    return;
  }
  m_env = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    m_error = Diagnostics(SQL_HANDLE_ENV, env);
    return;
  }
  m_dbc = dbc;
}

// Order matters: an open transaction is rolled back while still connected, and the connection
// handle is freed before the environment it was allocated from.
OdbcConnection::~OdbcConnection() {
  if (m_bInTransaction) {
    EndTransaction(false);
  }
  if (m_bConnected) {
    SQLDisconnect(m_dbc);
  }
  if (m_dbc != nullptr) {
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
  }
  if (m_env != nullptr) {
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  }
}

bool OdbcConnection::Connect(const std::string& connectionString) {
  if (m_dbc == nullptr) {
    return false;
  }
  // The login timeout must be set before connecting to take effect. NOPROMPT keeps the driver from
  // asking interactively for missing details; the completed connection string written to out is
  // not used.
  SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
  SQLCHAR out[1024] = {};
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                                  SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
    return false;
  }
  m_bConnected = true;
  return true;
}

// The temporary statement is freed on return; on a failure, OdbcStatement::Fail has left the
// diagnostics in m_error.
bool OdbcConnection::Execute(const std::string& sql) {
  OdbcStatement statement(*this);
  return statement.Prepare(sql) && statement.Execute();
}

bool OdbcConnection::GetDbmsName(std::string& name) {
  char buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(static_cast<SQLHDBC>(m_dbc), SQL_DBMS_NAME, buffer, sizeof buffer, &length))) {
    m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
    return false;
  }
  name = buffer;
  return true;
}

// Catalog and schema are passed as null, so any of them may match. One fetched row means the table
// exists, and SQL_NO_DATA is a successful answer of false. The statement handle is freed on every
// path.
bool OdbcConnection::TableExists(const std::string& name, bool& bExists) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
    m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
    return false;
  }
  SQLCHAR type[] = "TABLE";
  SQLRETURN rc = SQLTables(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())),
                           SQL_NTS, type, SQL_NTS);
  bool bOk = Succeeded(rc);
  if (bOk) {
    rc = SQLFetch(stmt);
    bOk = Succeeded(rc) || rc == SQL_NO_DATA;
    bExists = Succeeded(rc);
  }
  if (!bOk) {
    m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return bOk;
}

// A refusal leaves m_error unchanged.
bool OdbcConnection::PreferSnapshotReads() {
  return Succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_TXN_ISOLATION,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_TXN_REPEATABLE_READ)), 0));
}

// With autocommit off, ODBC starts a transaction implicitly at the next statement, so nothing else
// is issued here.
bool OdbcConnection::BeginTransaction() {
  SQLRETURN rc = SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (!Succeeded(rc)) {
    m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
    return false;
  }
  m_bInTransaction = true;
  return true;
}

// The transaction flag is cleared and autocommit switched back on even when the commit or rollback
// fails, so the connection does not stay in manual mode.
bool OdbcConnection::EndTransaction(bool bCommit) {
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, bCommit ? SQL_COMMIT : SQL_ROLLBACK);
  bool bOk = Succeeded(rc);
  if (!bOk) {
    m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
  }
  m_bInTransaction = false;
  SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  return bOk;
}

bool OdbcConnection::Commit() { return EndTransaction(true); }

bool OdbcConnection::Rollback() { return EndTransaction(false); }

// Being static, it uses an environment of its own and walks the driver manager's data source list
// from the first entry. The walk stops at a match, at the end of the list, on an error, or after
// 10000 entries.
bool OdbcConnection::IsDataSourceDefined(const std::string& name) {
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    return false;
  }
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  bool bFound = false;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (int i = 0; i < 10000 && !bFound; ++i) {
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR description[512] = {};
    SQLSMALLINT dsnLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLRETURN rc = SQLDataSources(env, direction, dsn, sizeof dsn, &dsnLength, description, sizeof description,
                                  &descriptionLength);
    if (!Succeeded(rc)) {
      break;
    }
    // Data source names are compared without regard to case, as the driver manager does.
    bFound = strcasecmp(reinterpret_cast<char*>(dsn), name.c_str()) == 0;
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return bFound;
}

// m_stmt stays null when the connection has no handle or the allocation fails; Prepare then
// reports it.
OdbcStatement::OdbcStatement(OdbcConnection& connection) : m_connection(connection) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (connection.DbcHandle() != nullptr && Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.DbcHandle(), &stmt))) {
    m_stmt = stmt;
  }
}

OdbcStatement::~OdbcStatement() {
  if (m_stmt != nullptr) {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
  }
}

// Always returns false, so callers can write Succeeded(rc) || Fail(...).
bool OdbcStatement::Fail(const char* what) {
  m_connection.SetError(std::string(what) + ": " +
                        (m_stmt != nullptr ? OdbcConnection::Diagnostics(SQL_HANDLE_STMT, m_stmt) : "no statement"));
  return false;
}

bool OdbcStatement::Prepare(const std::string& sql) {
  if (m_stmt == nullptr) {
    return Fail("allocating a statement");
  }
  SQLRETURN rc = SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // The failing SQL text itself becomes the prefix of the error message.
  return Succeeded(rc) || Fail(sql.c_str());
}

void OdbcStatement::AddText(std::string text) { m_params.push_back(Param{true, std::move(text), 0, 0}); }

void OdbcStatement::AddInt(int32_t value) { m_params.push_back(Param{false, {}, value, 0}); }

bool OdbcStatement::Execute() {
  // Earlier bindings are dropped first, so a parameter removed by ClearParams is not still bound.
  // The bindings point into m_params, which therefore must not change between binding and
  // SQLExecute.
  SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
  for (size_t i = 0; i < m_params.size(); ++i) {
    Param& param = m_params[i];
    SQLRETURN rc;
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (param.bText) {
      // The indicator carries the byte length, so the text needs no terminator; the column size is
      // kept at least 1 for an empty string.
      param.indicator = static_cast<SQLLEN>(param.text.size());
      rc = SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(param.text.size(), 1), 0, param.text.data(),
                            static_cast<SQLLEN>(param.text.size()), &param.indicator);
    } else {
      param.indicator = 0;
      rc = SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &param.number, 0,
                            &param.indicator);
    }
    if (!Succeeded(rc)) {
      return Fail("binding a parameter");
    }
  }
  SQLRETURN rc = SQLExecute(m_stmt);
  // SQL_NO_DATA counts as success; ODBC 3 returns it, for example, when a searched UPDATE or
  // DELETE touches no rows.
  return Succeeded(rc) || rc == SQL_NO_DATA || Fail("executing a statement");
}

bool OdbcStatement::Fetch(bool& bRow) {
  SQLRETURN rc = SQLFetch(m_stmt);
  bRow = Succeeded(rc);
  // The end of the result set is success with bRow false; anything else is recorded as a fetch
  // failure.
  return bRow || rc == SQL_NO_DATA || Fail("fetching a row");
}

// Reads the column in chunks of 4096 bytes; a truncated chunk holds 4095 bytes and a terminator.
// For a 5000-byte value, the first call reports 5000 with info, so 4095 bytes are appended; the
// second reports the remaining 905 with SQL_SUCCESS, and the loop ends with all 5000.
bool OdbcStatement::GetText(int column, std::string& text, bool& bNull) {
  text.clear();
  bNull = false;
  char buf[4096];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buf, sizeof buf, &indicator);
    if (rc == SQL_NO_DATA) {
      return true;  // the whole value was read by earlier calls
    }
    if (!Succeeded(rc)) {
      return Fail("reading a column");
    }
    if (indicator == SQL_NULL_DATA) {
      bNull = true;
      return true;
    }
    // SQL_SUCCESS_WITH_INFO here means more is to come (01004); the buffer then holds sizeof buf - 1 bytes.
    size_t nGot = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buf))
                      ? sizeof buf - 1
                      : static_cast<size_t>(indicator);
    text.append(buf, nGot);
    if (rc == SQL_SUCCESS) {
      return true;
    }
  }
}

bool OdbcStatement::GetInt(int column, int64_t& value) {
  std::string text;
  bool bNull = false;
  if (!GetText(column, text, bNull)) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  // NULL, empty text, trailing characters and values out of range (errno set) are rejected.
  // strtoll skips leading whitespace, so " 42" parses but "42 " does not.
  if (bNull || text.empty() || *end != '\0' || errno != 0) {
    m_connection.SetError("column " + std::to_string(column) + " is not a number: " + text);
    return false;
  }
  value = parsed;
  return true;
}

int64_t OdbcStatement::RowCount() {
  SQLLEN count = -1;
  return Succeeded(SQLRowCount(m_stmt, &count)) ? count : -1;
}

// Closes the open result set but keeps the prepared statement, so it can be executed again.
void OdbcStatement::CloseCursor() { SQLFreeStmt(m_stmt, SQL_CLOSE); }
