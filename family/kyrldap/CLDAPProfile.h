// A directory connection profile: which server to reach and how to bind and search there. Profiles are
// named, kept in the configuration store by CLDAPProfileManager and copied freely.
//
// The bind password is held here because the bind needs it; nothing of this library writes it into a
// trace, a log record or an error text (Describe leaves it out).
#pragma once

#include <cstdint>
#include <string>

#include "platform/afx/CString.h"

class CLDAPProfile {
 public:
  // GetUseSSL: how the connection is secured.
  enum SSLMode { SSL_NONE = 0, SSL_LDAPS = 1, SSL_STARTTLS = 2 };
  // GetLogOn: how the bind name is formed from the user name.
  enum LogOnType {
    LOGON_ANONYMOUS = 0,    // no bind name, no password
    LOGON_SIMPLE_DN = 1,    // the user name is the bind DN
    LOGON_DOMAIN_USER = 2,  // "user@domain" (the domain of the profile)
  };
  static constexpr int32_t kDefaultPort = 389;
  static constexpr int32_t kDefaultTimeOut = 10;       // seconds
  static constexpr int32_t kDefaultResultLimit = 500;  // entries per page of a full load

  CLDAPProfile() = default;

  void SetName(const CString& name) { m_strName = name; }
  const CString& GetName() const { return m_strName; }
  void SetServerName(const CString& server) { m_strServerName = server; }
  const CString& GetServerName() const { return m_strServerName; }
  void SetPortNo(int32_t port) { m_nPortNo = port; }
  int32_t GetPortNo() const { return m_nPortNo; }
  void SetUseSSL(int32_t mode) { m_nUseSSL = mode; }
  int32_t GetUseSSL() const { return m_nUseSSL; }
  void SetUserName(const CString& user) { m_strUserName = user; }
  const CString& GetUserNameW() const { return m_strUserName; }
  void SetPassword(const CString& password) { m_strPassword = password; }
  const CString& GetPassword() const { return m_strPassword; }
  void SetSearchBase(const CString& base) { m_strSearchBase = base; }
  const CString& GetSearchBase() const { return m_strSearchBase; }
  void SetGroupObjectName(const CString& name) { m_strGroupObjectName = name; }
  const CString& GetGroupObjectName() const { return m_strGroupObjectName; }
  void SetOrgUnitName(const CString& name) { m_strOrgUnitName = name; }
  const CString& GetOrgUnitName() const { return m_strOrgUnitName; }
  void SetDomain(const CString& domain) { m_strDomain = domain; }
  const CString& GetDomain() const { return m_strDomain; }
  void SetLogOn(int32_t type) { m_nLogOn = type; }
  int32_t GetLogOn() const { return m_nLogOn; }
  // Seconds allowed for connecting and for each search; 0 or less means the default.
  void SetTimeOut(int32_t seconds) { m_nTimeOut = seconds; }
  int32_t GetTimeOut() const { return m_nTimeOut; }
  // Entries asked for per page of a paged search; 0 or less means the default.
  void SetResultLimit(int32_t limit) { m_nResultLimit = limit; }
  int32_t GetResultLimit() const { return m_nResultLimit; }
  // The last health status the status report found (nonzero: healthy).
  void SetStatus(int32_t status) { m_nStatus = status; }
  int32_t GetStatus() const { return m_nStatus; }

  // True when name and every connection setting are equal (texts compared exactly); the status is ignored.
  bool HasSameSettings(const CLDAPProfile& other) const;
  // "name (ldap://server:port)" for traces: never the password.
  std::wstring Describe() const;
  // The bind name the log-on type forms; empty for an anonymous bind.
  std::wstring BindName() const;

 private:
  CString m_strName;
  CString m_strServerName;
  int32_t m_nPortNo = kDefaultPort;
  int32_t m_nUseSSL = SSL_NONE;
  CString m_strUserName;
  CString m_strPassword;
  CString m_strSearchBase;
  CString m_strGroupObjectName;
  CString m_strOrgUnitName;
  CString m_strDomain;
  int32_t m_nLogOn = LOGON_ANONYMOUS;
  int32_t m_nTimeOut = kDefaultTimeOut;
  int32_t m_nResultLimit = kDefaultResultLimit;
  int32_t m_nStatus = 0;
};
