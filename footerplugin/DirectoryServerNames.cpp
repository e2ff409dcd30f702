// Directory server names from the rules administration service.
#include "footerplugin/DirectoryServerNames.h"

#include "family/kyr/CServerDetails.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "platform/afx/AfxList.h"

namespace {
constexpr int kRequestProfiles = 28;
constexpr int kServiceRules = 4;
constexpr DWORD kAnswerForm = 0x2000;
}  // namespace

std::vector<CString> FetchDirectoryServerNames(CWnd* parent) {
  std::vector<CString> names;
  CServerDetails details;
  if (!details.LoadCurrentServer(L"Rules Administrator")) return names;
  HTTPDataManager server(details.GetServerName(), details.GetPort(), details.GetUserName(), details.GetPassword());
  server.RegisterParentWindow(parent);
  if (!server.Init(0)) return names;
  CAdminRequest request(kRequestProfiles, kServiceRules, 1);
  CAdminResponse answer;
  if (!server.TransferDataStore(request, answer, kAnswerForm, 0)) return names;
  auto* configuration = dynamic_cast<DataManager*>(answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  if (configuration == nullptr) return names;
  CStringList list;
  GetLDAPConnectionNames(configuration, &list);
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) names.push_back(list.GetNext(pos));
  return names;
}
