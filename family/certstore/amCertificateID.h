// A certificate named by its identifier in the certificate store, as the receive service holds it: valid
// while the store has it and its dates can be read; its expiry date comes with it.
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

 private:
  void Load(amcertdesk& store);

  std::string m_strId;
  bool m_bValid;
  CCertificateDetail m_Detail;
};
