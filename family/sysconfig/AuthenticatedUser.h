// A remote user who may relay through SMTP AUTH: user name and password. Encoded "user;password".
#pragma once

#include <string>

class AuthenticatedUser {
 public:
  AuthenticatedUser() = default;
  AuthenticatedUser(const std::wstring& userName, const std::wstring& password);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit AuthenticatedUser(const std::wstring& encoded);

  const std::wstring& getUserName() const { return m_userName; }
  void setUserName(const std::wstring& userName) { m_userName = userName; }
  const std::wstring& getPassword() const { return m_password; }
  void setPassword(const std::wstring& password) { m_password = password; }

  void encode(std::wstring& out) const;
  bool operator==(const AuthenticatedUser& other) const = default;

 private:
  std::wstring m_userName;
  std::wstring m_password;
};
