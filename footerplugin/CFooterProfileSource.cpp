// Directory profiles for the footer rule, fetched from the local administration server.
#include "footerplugin/CFooterProfileSource.h"

#include "family/kyr/CServerDetails.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/ServerRegistry.h"

namespace {

constexpr int kServerConfigurationRequest = 28;
constexpr int kRulesService = 4;
constexpr DWORD kAnswerForm = 0x2000;

}  // namespace

CFooterProfileSource::CFooterProfileSource() = default;

CFooterProfileSource::~CFooterProfileSource() = default;

void CFooterProfileSource::Forget() {
  m_pProfileManager.reset();
  m_Answer.Reset();
  m_pClient.reset();
}

CLDAPProfileManager* CFooterProfileSource::GetProfileManager() {
  if (m_pProfileManager != nullptr) {
    const auto age = std::chrono::steady_clock::now() - m_fetched;
    if (age < std::chrono::minutes(ServerRegistry().getLDAPCacheTimeout())) return m_pProfileManager.get();
    Forget();
  }
  if (!Fetch()) {
    Forget();
    return nullptr;
  }
  return m_pProfileManager.get();
}

bool CFooterProfileSource::Fetch() {
  CServerDetails details;
  if (!details.LoadCurrentServer(L"Rules Administrator")) return false;
  m_pClient = std::make_unique<HTTPDataManager>(details.GetServerName(), details.GetPort(), details.GetUserName(),
                                                details.GetPassword());
  m_pClient->RegisterParentWindow(nullptr);
  if (!m_pClient->Init(1) || m_pClient->GetInitStatus() == 0) {
    Tracer::TraceError("FootersPI: the administration server on port %u cannot be reached\n", details.GetPort());
    return false;
  }
  CAdminRequest request(kServerConfigurationRequest, kRulesService, 1);
  if (!m_pClient->TransferDataStore(request, m_Answer, kAnswerForm, 0)) {
    Tracer::TraceError("FootersPI: the administration server gave no configuration\n");
    return false;
  }
  auto* configuration = static_cast<DataManager*>(m_Answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  if (configuration == nullptr) return false;
  m_pProfileManager = std::make_unique<CLDAPProfileManager>(configuration);
  m_fetched = std::chrono::steady_clock::now();
  return true;
}
