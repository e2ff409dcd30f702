// The directory connection profiles of a configuration (a DataManager): each profile is the node
// "LDAPProfile:<name>" with one value per setting. The manager borrows the DataManager (which must outlive
// it) and, at construction, loads every profile it holds into its profile list, in the map's order.
//
// Values of a profile node: "ServerName", "UserName", "Password", "SearchBase", "GroupObjectName",
// "OrgUnitName", "Domain" (strings); "PortNo", "UseSSL", "LogOn", "TimeOut", "ResultLimit", "Status" (integers).
// A value that is missing keeps the profile's default.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "platform/win/WinTypes.h"

class DataManager;

class CLDAPProfileManager {
 public:
  static constexpr const wchar_t* kNodePrefix = L"LDAPProfile:";

  explicit CLDAPProfileManager(DataManager* dataManager);
  CLDAPProfileManager(const CLDAPProfileManager&) = delete;
  CLDAPProfileManager& operator=(const CLDAPProfileManager&) = delete;

  // Fills the settings of the profile whose name is set; FALSE (profile unchanged but for defaults kept) when
  // the configuration holds no profile of that name.
  BOOL LoadConnectionConfig(CLDAPProfile& profile) const;
  // Writes every setting of the profile (and its status) into its node, creating the node when missing, and
  // updates the profile list; FALSE when the configuration refuses a value.
  BOOL UpdateConnectionData(const CLDAPProfile& profile);
  // Removes the profile's values from the configuration and from the list; FALSE when it was not there.
  BOOL DeleteConnection(const CString& name);

  std::vector<CLDAPProfile>& GetProfileList() { return m_Profiles; }
  const std::vector<CLDAPProfile>& GetProfileList() const { return m_Profiles; }

 private:
  void LoadProfileList();

  DataManager* m_pDataManager;
  std::vector<CLDAPProfile> m_Profiles;
};
