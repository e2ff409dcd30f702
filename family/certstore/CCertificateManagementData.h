// The certificate-management state in the configuration store, node "CertificateManagement":
//   "CertificateInstalled" int 0/1   whether a certificate is installed for TLS
//   "CSRPending"           int 0/1   whether a signing request waits for its certificate
//   "CertificateID"        string    the installed certificate's identifier in the certificate store
// A node written before the flag existed counts as installed when it names a certificate.
#pragma once

#include <string>

class DataManager;
class IDataStore;

class CCertificateManagementData {
 public:
  static constexpr const wchar_t* NODE_NAME = L"CertificateManagement";

  // A missing node or value leaves nothing installed and nothing pending.
  void readConfigData(const DataManager* dataManager);
  void writeConfigData(DataManager* dataManager) const;
  // From and into the node itself (the form it travels in between processes); false for a null node or
  // values of the wrong type, the object then unchanged.
  bool LoadConfigData(const IDataStore* node);
  bool SaveConfigData(IDataStore* node) const;

  bool IsCertificateInstalled() const { return m_bInstalled && !m_strCertificateId.empty(); }
  bool IsCSRPending() const { return m_bCSRPending; }
  const std::string& GetCertificateIDString() const { return m_strCertificateId; }
  // Installs `id` (empty: none installed).
  void SetCertificateIDString(const std::string& id) {
    m_strCertificateId = id;
    m_bInstalled = !id.empty();
  }
  void SetCSRPending(bool pending) { m_bCSRPending = pending; }

 private:
  std::string m_strCertificateId;
  bool m_bInstalled = false;
  bool m_bCSRPending = false;
};
