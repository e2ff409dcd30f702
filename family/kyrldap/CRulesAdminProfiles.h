// The directory connection profiles of the gateway's configuration as the server of the "Rules
// Administrator" role gives them: admin request 28 (service 4, parameter 1) answers the whole configuration,
// over which a profile manager is built. Holds the admin client, the answer and the manager together, so the
// manager's configuration lives as long as this object (or until Release).
#pragma once

#include <memory>

#include "family/propstore/CAdminResponse.h"

class CLDAPProfileManager;
class CWnd;
class DataManager;
class HTTPDataManager;

class CRulesAdminProfiles {
 public:
  CRulesAdminProfiles();
  ~CRulesAdminProfiles();
  CRulesAdminProfiles(const CRulesAdminProfiles&) = delete;
  CRulesAdminProfiles& operator=(const CRulesAdminProfiles&) = delete;

  // Asks the administration server; `parent` owns any prompt of the admin client (may be null) and
  // `checkServer` is the client's Init argument. False (nothing held) when any step fails.
  bool Fetch(CWnd* parent, int checkServer);
  // Null before a successful Fetch. Borrowed: valid until the next Fetch or Release.
  CLDAPProfileManager* GetProfileManager() const { return m_pProfileManager.get(); }
  DataManager* GetConfiguration() const { return m_pConfiguration; }
  void Release();

 private:
  std::unique_ptr<HTTPDataManager> m_pClient;
  CAdminResponse m_Answer;  // owns the configuration the manager reads
  DataManager* m_pConfiguration = nullptr;
  std::unique_ptr<CLDAPProfileManager> m_pProfileManager;
};
