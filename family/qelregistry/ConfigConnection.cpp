// The configuration store's connection string from the registry.
#include "family/qelregistry/ConfigConnection.h"

#include "family/bytebuf/amB64Crypto.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "family/qelregistry/SQLUser.h"

// Either part may be empty. For example, "Mail" and "UID=a;PWD=b;" give "DSN=Mail;UID=a;PWD=b;",
// and two empty parts give "". The credentials are appended as they are.
std::wstring MakeConfigConnectionString(const std::wstring& dsn, const std::wstring& credentials) {
  std::wstring text;
  if (!dsn.empty()) text = L"DSN=" + dsn + L";";
  if (!credentials.empty()) text += credentials;
  return text;
}

std::wstring GetConfigConnectionString() {
  // The data source comes from the SMTP section and the login from the SqlUser section.
  return MakeConfigConnectionString(SMTPRegistry().getDSN(), GetODBCCredentialString());
}

std::wstring GetODBCCredentialString() {
  std::wstring user, password;
  // When there is no user or no key, the result is empty, so no UID or PWD appears at all.
  if (!GetSQLUserCredentials(user, password)) return std::wstring();
  return L"UID=" + user + L";PWD=" + password + L";";
}

// user is assigned before the key check, so a false return can still leave the name in user.
bool GetSQLUserCredentials(std::wstring& user, std::wstring& password) {
  SQLUser sqlUser = QELRegistry::getSQLUser();
  user = sqlUser.getUsername();
  if (user.empty()) return false;
  std::wstring key = sqlUser.getRC2Key();
  if (key.empty()) return false;
  std::wstring stored = sqlUser.getPassword();
  // A stored empty password gives an empty password, and the function still returns true. Only
  // nonempty text is decoded, using the stored key.
  password = stored.empty() ? std::wstring() : amB64Crypto::B64AndDecrypt(stored.c_str(), key.c_str());
  return true;
}
