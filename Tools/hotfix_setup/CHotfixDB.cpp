// Database versions, kinds, login and the log database's name, over unixODBC.
#include "Tools/hotfix_setup/CHotfixDB.h"

#include <sstream>

#include "family/bytebuf/amB64Crypto.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/OdbcConnection.h"
#include "family/propstore/OdbcSource.h"
#include "family/qelregistry/SQLUser.h"
#include "platform/win/Utf8.h"

namespace {

// Each product database's DSN, paired with the procedure that returns its version. CheckDBVersion
// asks them in this order.
const struct {
  const wchar_t* dsn;
  const wchar_t* procedure;
} kVersionCalls[] = {{L"ORDAConfig", L"am_GetConfigDBVersion"},
                     {L"ORDADashboard", L"am_GetDashboardDBVersion"},
                     {L"ORDAFriendlyName", L"am_GetFriendlyDBVersion"},
                     {L"ORDALog", L"am_GetLogDBVersion"}};

// Config nodes searched in this order for a LogName value; the first non-empty one wins.
const int kLogNameNodes[] = {71, 73, 75, 77, 79, 84};

std::string DbmsName(OdbcConnection& connection) {
  std::string name;
  return connection.GetDbmsName(name) ? name : std::string();
}

// Maps the DBMS name the driver reports to a short kind. Any other DBMS, or a failed name lookup,
// gives an empty kind.
std::string KindOf(const std::string& dbms) {
  if (dbms.find("PostgreSQL") != std::string::npos) return "pgsql";
  if (dbms.find("SQLite") != std::string::npos) return "sqlite";
  return "";
}

// ResolveOdbcSource resolves the connect string first. Its error text is dropped, so a failure
// gives only false.
bool Open(OdbcConnection& connection, const std::wstring& connectString) {
  std::string resolved;
  CString error;
  return ResolveOdbcSource(CString(connectString.c_str()), resolved, error) && connection.Connect(resolved);
}

// Text that is all blanks gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first two dot-separated parts of a version text as integers.
bool MajorMinor(const std::string& version, int& major, int& minor) {
  // " 7.3.1 " gives 7 and 3. Text with no second part, or a part stoi cannot read, gives false.
  // stoi takes a leading number, so "3beta" reads as 3.
  std::istringstream parts(Trim(version));
  std::string a;
  std::string b;
  if (!std::getline(parts, a, '.') || !std::getline(parts, b, '.')) return false;
  try {
    major = std::stoi(a);
    minor = std::stoi(b);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

// Returns FALSE, with the password cleared, when no user or key is set. A user with a key but no
// stored password gives TRUE and an empty password.
BOOL CHotfixDB::GetSqlLogin(std::wstring& user, std::wstring& password) {
  SQLUser login;
  user = login.getUsername();
  const std::wstring key = login.getRC2Key();
  password.clear();
  if (user.empty() || key.empty()) return FALSE;
  const std::wstring stored = login.getPassword();
  if (!stored.empty()) password = amB64Crypto::B64AndDecrypt(stored.c_str(), key.c_str());
  return TRUE;
}

// The login is read only once per object, and a failed read is not retried, so the credentials
// stay empty.
void CHotfixDB::LoadLogin() {
  if (m_bLoginRead) return;
  GetSqlLogin(m_user, m_password);
  m_bLoginRead = true;
}

// UID and PWD are added only when a user is known; otherwise the string carries just the DSN.
void CHotfixDB::GetConnectString(std::wstring& out, const std::wstring& dsn) {
  LoadLogin();
  out = L"DSN=" + dsn + L";";
  if (!m_user.empty()) out += L"UID=" + m_user + L";PWD=" + m_password + L";";
}

// Empty when the connection fails or the DBMS kind is not known.
void CHotfixDB::GetSQLServerVersion(const std::wstring& dsn, std::wstring& out) {
  std::wstring connectString;
  GetConnectString(connectString, dsn);
  OdbcConnection connection;
  out = Open(connection, connectString) ? amwin::FromUtf8(KindOf(DbmsName(connection))) : std::wstring();
}

// True only when a first row comes back with a non-null first column.
bool CHotfixDB::ReadVersion(const std::wstring& dsn, const std::wstring& procedure, std::string& version) {
  std::wstring connectString;
  GetConnectString(connectString, dsn);
  OdbcConnection connection;
  if (!Open(connection, connectString)) return false;
  const std::string kind = KindOf(DbmsName(connection));
  const std::string name = amwin::ToUtf8(procedure);
  // PostgreSQL keeps the call escape of the Windows product; SQLite has no procedures, so a view stands in.
  const std::string sql = kind == "sqlite" ? "SELECT * FROM " + name : "{call " + name + " }";
  OdbcStatement statement(connection);
  bool row = false;
  bool isNull = false;
  return statement.Prepare(sql) && statement.Execute() && statement.Fetch(row) && row &&
         statement.GetText(1, version, isNull) && !isNull;
}

// All four databases must report the asked major and minor. The first one that cannot be read,
// cannot be parsed or differs ends the check with FALSE.
BOOL CHotfixDB::CheckDBVersion(int major, int minor) {
  for (const auto& call : kVersionCalls) {
    std::string version;
    int gotMajor = 0;
    int gotMinor = 0;
    if (!ReadVersion(call.dsn, call.procedure, version) || !MajorMinor(version, gotMajor, gotMinor) ||
        gotMajor != major || gotMinor != minor) {
      return FALSE;
    }
  }
  return TRUE;
}

// Starts from the default name. It stays when the config cannot be loaded or when no node holds a
// non-empty LogName.
void CHotfixDB::GetLogDBName(std::wstring& out) {
  out = L"ORDALog";
  std::wstring connectString;
  GetConnectString(connectString, L"ORDAConfig");
  DataManager config;
  if (config.LoadConfigData(connectString.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) == 0) return;
  for (const int node : kLogNameNodes) {
    IDataStore* store = nullptr;
    if (!config.GetNodeData(node, store) || store == nullptr) continue;
    IDataStoreData* value = nullptr;
    if (!store->GetData(L"LogName", value) || value == nullptr) continue;
    POSITION pos = nullptr;
    CString name;
    if (value->GetString(pos, name) > 0 && !name.IsEmpty()) {
      out = static_cast<LPCWSTR>(name);
      return;
    }
  }
}
