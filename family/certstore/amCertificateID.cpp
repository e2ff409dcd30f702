// A certificate of the store by its identifier.
#include "family/certstore/amCertificateID.h"

#include "family/certstore/amcertdesk.h"

// Looks the identifier up in the store of the installation root. The store is made for this call
// only and is gone once the constructor returns.
amCertificateID::amCertificateID(const std::string& id) : m_strId(id), m_bValid(false) {
  amcertdesk store;
  Load(store);
}

amCertificateID::amCertificateID(const std::string& id, amcertdesk& store) : m_strId(id), m_bValid(false) {
  Load(store);
}

// Valid only when both the chain and key files exist and the dates can be read. The friendly name
// is read only then, and reading it loads the chain a second time.
void amCertificateID::Load(amcertdesk& store) {
  m_bValid = store.IsInstalled(m_strId) && store.GetDetail(m_strId, m_Detail);
  if (m_bValid) m_strFriendlyName = store.GetFriendlyName(m_strId);
}
