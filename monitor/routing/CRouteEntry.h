// The archived form of one route: port (16 bits), domain, host name, preference, ignore-subdomains, TLS
// switch, TLS option and SMTPS port (32 bits each), user name and password (the class library's strings).
// The pages keep MailRoute objects; this record is what older archives hold.
#pragma once

#include "platform/afx/CArchive.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/afx/CString.h"

class CRouteEntry : public CObject {
  DECLARE_SERIAL(CRouteEntry)

 public:
  CRouteEntry() = default;
  void Serialize(CArchive& ar) override;

  CString m_strDomain;
  CString m_strHostName;
  WORD m_nPort = 25;
  int32_t m_nPreference = 5;
  CString m_strUserName;
  CString m_strPassword;
  int32_t m_bTLSEnabled = 0;
  int32_t m_nTLSOption = 1;
  int32_t m_nSMTPSPort = 465;
  int32_t m_bIgnoreSubdomains = 0;
};
