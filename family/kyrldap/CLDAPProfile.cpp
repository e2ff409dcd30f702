// Directory connection profile; see CLDAPProfile.h.
#include "family/kyrldap/CLDAPProfile.h"

// Every setting except m_nStatus is compared, with exact CString equality, so names differing only
// in case count as different.
bool CLDAPProfile::HasSameSettings(const CLDAPProfile& other) const {
  return m_strName == other.m_strName && m_strServerName == other.m_strServerName && m_nPortNo == other.m_nPortNo &&
         m_nUseSSL == other.m_nUseSSL && m_strUserName == other.m_strUserName &&
         m_strPassword == other.m_strPassword && m_strSearchBase == other.m_strSearchBase &&
         m_strGroupObjectName == other.m_strGroupObjectName && m_strOrgUnitName == other.m_strOrgUnitName &&
         m_strDomain == other.m_strDomain && m_nLogOn == other.m_nLogOn && m_nTimeOut == other.m_nTimeOut &&
         m_nResultLimit == other.m_nResultLimit;
}

std::wstring CLDAPProfile::Describe() const {
  std::wstring text = m_strName.GetStdString();
  text += m_nUseSSL == SSL_LDAPS ? L" (ldaps://" : L" (ldap://";
  text += m_strServerName.GetStdString() + L":" + std::to_wstring(m_nPortNo) + L")";
  return text;
}

std::wstring CLDAPProfile::BindName() const {
  switch (m_nLogOn) {
    case LOGON_SIMPLE_DN:
      return m_strUserName.GetStdString();
    case LOGON_DOMAIN_USER:
      if (m_strDomain.IsEmpty() || m_strUserName.GetStdString().find(L'@') != std::wstring::npos)
        return m_strUserName.GetStdString();
      return m_strUserName.GetStdString() + L"@" + m_strDomain.GetStdString();
    // LOGON_ANONYMOUS and any value outside the enum give an empty name.
    default:
      return std::wstring();
  }
}
