// Directory profiles fetched from the rules administration server.
#include "family/kyrldap/CRulesAdminProfiles.h"

#include "family/kyr/CServerDetails.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/qelplatform/Tracer.h"

namespace {

constexpr int kServerConfigurationRequest = 28;
constexpr int kRulesService = 4;
constexpr DWORD kAnswerForm = 0x2000;

}  // namespace

CRulesAdminProfiles::CRulesAdminProfiles() = default;

CRulesAdminProfiles::~CRulesAdminProfiles() = default;

void CRulesAdminProfiles::Release() {
  // Teardown runs opposite to construction: the manager goes first because it reads the
  // configuration, the answer that owns that configuration next, and the client last.
  m_pProfileManager.reset();
  m_pConfiguration = nullptr;
  m_Answer.Reset();
  m_pClient.reset();
}

bool CRulesAdminProfiles::Fetch(CWnd* parent, int checkServer) {
  // Starting from Release means a failed fetch never leaves the objects of an earlier successful
  // one behind.
  Release();
  CServerDetails details;
  // The administration server is the one stored for the "Rules Administrator" role; without one
  // nothing is contacted.
  if (!details.LoadCurrentServer(L"Rules Administrator")) return false;
  m_pClient = std::make_unique<HTTPDataManager>(details.GetServerName(), details.GetPort(), details.GetUserName(),
                                                details.GetPassword());
  m_pClient->RegisterParentWindow(parent);
  // A successful Init with an initialisation status of zero still counts as unreachable.
  if (!m_pClient->Init(checkServer) || m_pClient->GetInitStatus() == 0) {
    Tracer::TraceError("the administration server on port %u cannot be reached\n", details.GetPort());
    Release();
    return false;
  }
  CAdminRequest request(kServerConfigurationRequest, kRulesService, 1);
  // The answer is received into m_Answer, which must outlive m_pConfiguration since the
  // configuration lives inside it.
  if (!m_pClient->TransferDataStore(request, m_Answer, kAnswerForm, 0)) {
    Tracer::TraceError("the administration server gave no configuration\n");
    Release();
    return false;
  }
  // dynamic_cast yields null unless the answer carries a DataManager, and that case fails the
  // fetch like the others.
  m_pConfiguration = dynamic_cast<DataManager*>(m_Answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  if (m_pConfiguration == nullptr) {
    Release();
    return false;
  }
  // The manager borrows the configuration held by m_Answer, so it is only valid while this object
  // holds it.
  m_pProfileManager = std::make_unique<CLDAPProfileManager>(m_pConfiguration);
  return true;
}
