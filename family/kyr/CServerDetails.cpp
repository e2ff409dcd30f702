// The local administration server's address for a server role.
#include "family/kyr/CServerDetails.h"

#include "family/qelregistry/ServerRegistry.h"

BOOL CServerDetails::LoadCurrentServer(const wchar_t* role) {
  if (role == nullptr || *role == L'\0') return FALSE;
  m_strRole = role;
  m_strServerName = L"localhost";
  m_nPort = static_cast<UINT>(ServerRegistry().getWebPort());
  m_strUserName.Empty();
  m_strPassword.Empty();
  return TRUE;
}
