// Which certificate of the store the gateway uses: the configuration store's node "CertificateManagement",
// value "CertificateID" (the installed certificate's identifier, empty when none is installed).
#pragma once

#include <string>

class DataManager;

class CCertificateManagementData {
 public:
  static constexpr const wchar_t* NODE_NAME = L"CertificateManagement";

  // A missing node or value leaves nothing installed.
  void readConfigData(const DataManager* dataManager);
  void writeConfigData(DataManager* dataManager) const;

  bool IsCertificateInstalled() const { return !m_strCertificateId.empty(); }
  const std::string& GetCertificateIDString() const { return m_strCertificateId; }
  void SetCertificateIDString(const std::string& id) { m_strCertificateId = id; }

 private:
  std::string m_strCertificateId;
};
