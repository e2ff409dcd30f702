// The installed-certificate setting in the configuration store.
#include "family/certstore/CCertificateManagementData.h"

#include "family/sysconfig/ConfigNodeReader.h"
#include "family/sysconfig/ConfigNodeWriter.h"
#include "platform/win/Utf8.h"

void CCertificateManagementData::readConfigData(const DataManager* dataManager) {
  std::wstring id;
  ConfigNodeReader(dataManager, NODE_NAME).value(L"CertificateID", id);
  m_strCertificateId = amwin::ToUtf8(id);
}

void CCertificateManagementData::writeConfigData(DataManager* dataManager) const {
  ConfigNodeWriter(dataManager, NODE_NAME).value(L"CertificateID", amwin::FromUtf8(m_strCertificateId));
}
