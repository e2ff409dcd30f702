// The certificate manager's actions.
#include "family/certstore/CCertDesk.h"

#include <sys/stat.h>
#include <unistd.h>

#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/propstore/DataManager.h"
#include "family/qelregistry/ConfigConnection.h"

CCertDesk::CCertDesk(const CCertificateManagementData& state) : m_State(state) {
  // Servable-only makes the store refuse a mismatched key, a wrong password, an expired
  // certificate or a short key before anything changes.
  m_Store.SetServableOnly(true);
  // The given state's pending flag is replaced by whether the pending key file is on disk now.
  RefreshPending();
}

CCertificateManagementData CCertDesk::ReadConfiguredState() {
  CCertificateManagementData state;
  DataManager configuration(false);
  const std::wstring source = GetConfigConnectionString();
  // When LoadConfigData returns 0, the default-constructed state is returned untouched, which
  // stands for no certificate installed.
  if (configuration.LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) != 0) {
    state.readConfigData(&configuration);
  }
  return state;
}

std::string CCertDesk::GetPendingKeyPath() const {
  return certstore::JoinPath(m_Store.GetFolder(), CCertificateGenerator::PENDING_KEY_FILE);
}

void CCertDesk::RefreshPending() {
  struct stat info {};
  // Any stat failure, not only a missing file, counts as no request pending.
  m_State.SetCSRPending(::stat(GetPendingKeyPath().c_str(), &info) == 0);
}

bool CCertDesk::Installed(bool ok, const std::string& id) {
  if (!ok) {
    // On failure the store's own error text becomes the desk's, and the state keeps its old
    // certificate ID.
    m_strLastError = m_Store.GetLastErrorText();
    return false;
  }
  // Success records the new ID and rechecks the pending key, so an install that answered a request
  // clears the flag.
  m_State.SetCertificateIDString(id);
  RefreshPending();
  m_strLastError.clear();
  return true;
}

bool CCertDesk::ImportPEM(const std::string& chainFile, const std::string& keyFile) {
  std::string id;
  return Installed(m_Store.ImportPEMFiles(chainFile, keyFile, id), id);
}

bool CCertDesk::ImportPKCS12(const std::string& file, const std::string& password) {
  std::string id;
  return Installed(m_Store.ImportPKCS12(file, password, id), id);
}

bool CCertDesk::InstallForPendingRequest(const std::string& chainFile) {
  std::string chain;
  std::string key;
  // The key is read first: without a pending key there is nothing for the chain to match.
  if (!certstore::ReadWholeFile(GetPendingKeyPath(), key)) {
    m_strLastError = "no signing request is pending";
    return false;
  }
  if (!certstore::ReadChosenFile(chainFile, chain, m_strLastError)) return false;
  std::string id;
  if (!m_Store.InstallPEM(chain, key, id)) return Installed(false, id);
  ::unlink(GetPendingKeyPath().c_str());  // answered
  return Installed(true, id);
}

bool CCertDesk::Publish() { return certstore::PublishCertificateState(m_State, m_strLastError); }
