// Directory server names from the rules administration service.
#include "footerplugin/DirectoryServerNames.h"

#include "family/kyrldap/CRulesAdminProfiles.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "platform/afx/AfxList.h"

// Fetches with `parent` owning any prompt, then copies the configuration's connection names in
// list order; a failed fetch gives an empty vector.
std::vector<CString> FetchDirectoryServerNames(CWnd* parent) {
  std::vector<CString> names;
  CRulesAdminProfiles profiles;
  if (!profiles.Fetch(parent, 0)) return names;
  CStringList list;
  GetLDAPConnectionNames(profiles.GetConfiguration(), &list);
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) names.push_back(list.GetNext(pos));
  return names;
}
