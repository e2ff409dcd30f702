// Connection names from the profiles; see LDAPConnectionNames.h.
#include "family/kyrldap/LDAPConnectionNames.h"

#include "family/kyrldap/CLDAPProfileManager.h"
#include "platform/afx/AfxList.h"

void GetLDAPConnectionNames(DataManager* dataManager, CStringList* names) {
  if (names == nullptr) return;
  // The list is emptied before the configuration is checked, so a null configuration still yields
  // an empty list.
  names->RemoveAll();
  if (dataManager == nullptr) return;
  // A manager is built for this call only and discarded once the names are copied.
  const CLDAPProfileManager manager(dataManager);
  for (const CLDAPProfile& profile : manager.GetProfileList()) names->AddTail(profile.GetName());
}
