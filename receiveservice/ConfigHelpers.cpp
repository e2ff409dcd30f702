// Configuration helpers shared by the receive service.
#include "receiveservice/ConfigHelpers.h"

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "family/bytebuf/amB64Crypto.h"
#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "family/qelregistry/SQLUser.h"
#include "platform/afx/AfxList.h"

// For example, dsn "Main" and credentials "UID=u;PWD=p;" give "DSN=Main;UID=u;PWD=p;". If both
// parts are empty, the result is an empty string.
std::wstring MakeConfigConnectionString(const std::wstring& dsn, const std::wstring& credentials) {
  std::wstring text;
  if (!dsn.empty()) text = L"DSN=" + dsn + L";";
  if (!credentials.empty()) text += credentials;
  return text;
}

std::wstring GetConfigConnectionString() {
  return MakeConfigConnectionString(SMTPRegistry().getDSN(), GetODBCCredentialString());
}

std::wstring GetODBCCredentialString() {
  std::wstring user, password;
  // With no usable user, the credentials are empty and the connection string carries the DSN
  // alone.
  if (!GetSQLUserCredentials(user, password)) return std::wstring();
  return L"UID=" + user + L";PWD=" + password + L";";
}

bool GetSQLUserCredentials(std::wstring& user, std::wstring& password) {
  SQLUser sqlUser = QELRegistry::getSQLUser();
  user = sqlUser.getUsername();
  // The early false returns leave `password` untouched. On the missing-key path, `user` has
  // already been filled.
  if (user.empty()) return false;
  std::wstring key = sqlUser.getRC2Key();
  if (key.empty()) return false;
  std::wstring stored = sqlUser.getPassword();
  // An empty stored password becomes an empty password without decryption and still counts as
  // success.
  password = stored.empty() ? std::wstring() : amB64Crypto::B64AndDecrypt(stored.c_str(), key.c_str());
  return true;
}

bool ReadDataStoreBool(IDataStore* store, const wchar_t* key, bool& out, bool defaultValue) {
  // Set first, so every false return below leaves the default in place.
  out = defaultValue;
  if (store == nullptr) return false;
  IDataStoreData* value = nullptr;
  if (!store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  bool read = false;
  // A result of zero or less from GetBool is taken as a failed read.
  if (value->GetBool(pos, read) <= 0) return false;
  out = read;
  return true;
}

bool ReadDataStoreStringList(IDataStore* store, const wchar_t* key, CStringList& list) {
  if (store == nullptr) return false;
  IDataStoreData* value = nullptr;
  if (!store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  CString text;
  if (value->GetString(pos, text) <= 0) return false;
  // The first text comes from GetString, which also advances `pos`. The loop then reads until
  // `pos` comes back null.
  list.AddTail(text);
  while (pos != nullptr) {
    // A read that fails part way returns false, but the texts already appended stay in `list`.
    if (value->GetNextString(pos, text) <= 0) return false;
    list.AddTail(text);
  }
  return true;
}

void CloseMessageFileIfOpen(amAsyncSocketConnection& connection) {
  if (connection.IsFileOpen()) connection.CloseFile();
}
