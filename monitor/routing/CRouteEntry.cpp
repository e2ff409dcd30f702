// The archived route record.
#include "monitor/routing/CRouteEntry.h"

// Schema number 1, the value the archive records for this class.
IMPLEMENT_SERIAL(CRouteEntry, CObject, 1)

void CRouteEntry::Serialize(CArchive& ar) {
  // Written in a fixed order: port as a 16-bit value, then the two strings, five 32-bit values,
  // and user name and password.
  if (ar.IsStoring()) {
    ar << m_nPort << m_strDomain << m_strHostName;
    ar << static_cast<LONG>(m_nPreference) << static_cast<LONG>(m_bIgnoreSubdomains)
       << static_cast<LONG>(m_bTLSEnabled) << static_cast<LONG>(m_nTLSOption) << static_cast<LONG>(m_nSMTPSPort);
    ar << m_strUserName << m_strPassword;
  } else {
    // Read back in the same order into LONG temporaries, then narrowed to the int32_t members.
    LONG preference = 0, ignore = 0, tls = 0, option = 0, smtps = 0;
    ar >> m_nPort >> m_strDomain >> m_strHostName >> preference >> ignore >> tls >> option >> smtps;
    ar >> m_strUserName >> m_strPassword;
    m_nPreference = preference;
    m_bIgnoreSubdomains = ignore;
    m_bTLSEnabled = tls;
    m_nTLSOption = option;
    m_nSMTPSPort = smtps;
  }
}
