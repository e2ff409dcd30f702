// A certificate named by its identifier in the certificate store, as the receive service holds it: valid
// while the store has it and its dates can be read. Read from its file: issued to and by (common names),
// serial number (upper-case hex), friendly name (its PKCS#12 alias, else the common name) and expiry.
#pragma once

#include <ctime>
#include <string>

#include "family/certstore/CCertificateDetail.h"

class amcertdesk;

class amCertificateID {
 public:
  // Looks the identifier up in the store of the installation root.
  explicit amCertificateID(const std::string& id);
  amCertificateID(const std::string& id, amcertdesk& store);

  bool IsValid() const { return m_bValid; }
  const std::string& GetIDString() const { return m_strId; }
  // UTC; 0 when not valid.
  time_t GetExpiryDate() const { return m_bValid ? m_Detail.GetNotAfter() : 0; }
  time_t GetStartDate() const { return m_bValid ? m_Detail.GetNotBefore() : 0; }
  const CCertificateDetail& GetDetail() const { return m_Detail; }
  const std::string& GetIssuedTo() const { return m_Detail.GetCommonName(); }
  const std::string& GetIssuedBy() const { return m_Detail.GetIssuerCommonName(); }
  const std::string& GetSerialNumber() const { return m_Detail.GetSerialNumber(); }
  const std::string& GetFriendlyName() const { return m_strFriendlyName; }

 private:
  void Load(amcertdesk& store);

  std::string m_strId;
  bool m_bValid;
  CCertificateDetail m_Detail;
  std::string m_strFriendlyName;
};
