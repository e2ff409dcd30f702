// The certificate-management state in the configuration store.
#include "family/certstore/CCertificateManagementData.h"

#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "platform/win/Utf8.h"

namespace {

constexpr const wchar_t* kInstalled = L"CertificateInstalled";
constexpr const wchar_t* kPending = L"CSRPending";
constexpr const wchar_t* kIdentifier = L"CertificateID";

// The value's number: true when absent (`out` kept), false when it is not a number.
bool ReadInt(const IDataStore* node, const wchar_t* key, int& out) {
  IDataStoreData* data = nullptr;
  if (!node->GetData(key, data)) return true;
  POSITION pos = nullptr;
  return data->GetInt(pos, out) > 0;
}

// True when the value is absent (`out` kept) or is a string, stored as read or as empty when it
// cannot be read; false for a value of any other type.
bool ReadText(const IDataStore* node, const wchar_t* key, std::wstring& out) {
  IDataStoreData* data = nullptr;
  if (!node->GetData(key, data)) return true;
  if (data->GetType() != IDataStoreData::dtString) return false;
  POSITION pos = nullptr;
  CString text;
  out = data->GetString(pos, text) > 0 ? text.GetStdString() : std::wstring();
  return true;
}

}  // namespace

bool CCertificateManagementData::LoadConfigData(const IDataStore* node) {
  if (node == nullptr) return false;
  std::wstring id;
  int installed = -1;  // absent: follows the identifier
  int pending = 0;
  // All three reads finish before any member changes, so a false return leaves the object as it
  // was; the first failing read ends the chain.
  if (!ReadText(node, kIdentifier, id) || !ReadInt(node, kInstalled, installed) || !ReadInt(node, kPending, pending)) {
    return false;
  }
  m_strCertificateId = amwin::ToUtf8(id);
  // -1 is left only when the flag is absent, and then the identifier alone decides: "abc" with no
  // flag loads as installed, while "abc" with a stored flag of 0 loads as not installed.
  m_bInstalled = installed < 0 ? !id.empty() : installed != 0;
  m_bCSRPending = pending != 0;
  return true;
}

bool CCertificateManagementData::SaveConfigData(IDataStore* node) const {
  if (node == nullptr) return false;
  const std::wstring id = amwin::FromUtf8(m_strCertificateId);
  // The flag written is IsCertificateInstalled(), so a set flag with an empty identifier is saved
  // as 0; the chain stops at the first failed SetData, and the values before it stay written.
  return node->SetData(kInstalled, IsCertificateInstalled() ? 1 : 0) && node->SetData(kPending, m_bCSRPending ? 1 : 0) &&
         node->SetData(kIdentifier, id.c_str());
}

void CCertificateManagementData::readConfigData(const DataManager* dataManager) {
  *this = CCertificateManagementData();
  IDataStore* node = nullptr;
  if (dataManager != nullptr && dataManager->GetDataStore(NODE_NAME, node)) LoadConfigData(node);
}

void CCertificateManagementData::writeConfigData(DataManager* dataManager) const {
  const std::wstring id = amwin::FromUtf8(m_strCertificateId);
  dataManager->UpdateData(NODE_NAME, kInstalled, IsCertificateInstalled() ? 1 : 0);
  dataManager->UpdateData(NODE_NAME, kPending, m_bCSRPending ? 1 : 0);
  dataManager->UpdateData(NODE_NAME, kIdentifier, id.c_str());
}
