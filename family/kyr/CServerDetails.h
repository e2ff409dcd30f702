// Where a server role of this installation answers administration requests. Every role is served on this
// machine by the local administration server, on the pipe of the registry's "WebPort" (see HTTPDataManager);
// the pipe admits only root and the serving user, so no user name or password is needed.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CServerDetails {
 public:
  CServerDetails() = default;

  // Fills the details of the role ("Rules Administrator", ...) on this server; FALSE for an empty role.
  BOOL LoadCurrentServer(const wchar_t* role);

  const CString& GetRole() const { return m_strRole; }
  // "localhost": the administration server is always this machine's.
  const CString& GetServerName() const { return m_strServerName; }
  UINT GetPort() const { return m_nPort; }
  const CString& GetUserName() const { return m_strUserName; }
  const CString& GetPassword() const { return m_strPassword; }

 private:
  CString m_strRole;
  CString m_strServerName;
  UINT m_nPort = 0;
  CString m_strUserName;
  CString m_strPassword;
};
