// The directory connection profiles of a configuration (a DataManager): each profile is the node
// "LDAPProfile:<name>" with one value per setting; the rules service's connection node "LDAP:<name>" serves
// as well when it carries the settings ("ServerName") and no "LDAPProfile:" node of that name exists. The
// configured connections are the "Moniker" values of the node "LDAPConnections". The manager borrows the
// DataManager (which must outlive it) and, at construction, loads every profile it holds into its profile
// list, in the map's order.
//
// Values of a profile node: "ServerName", "UserName", "Password", "SearchBase", "GroupObjectName",
// "OrgUnitName", "Domain" (strings); "PortNo", "UseSSL", "LogOn", "TimeOut", "ResultLimit", "Status" (integers).
// A value that is missing keeps the profile's default.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "platform/win/WinTypes.h"

class CStringList;
class DataManager;
class IDataStore;

class CLDAPProfileManager {
 public:
  static constexpr const wchar_t* kNodePrefix = L"LDAPProfile:";
  static constexpr const wchar_t* kRulesNodePrefix = L"LDAP:";
  static constexpr const wchar_t* kConnectionsNode = L"LDAPConnections";
  static constexpr const wchar_t* kMonikerKey = L"Moniker";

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

  // Empties names and fills it with the configured connections: the "Moniker" values of "LDAPConnections"
  // in stored order (each once) when the configuration has any, else the names of the profile list.
  void GetConnectionNames(CStringList& names) const;

  std::vector<CLDAPProfile>& GetProfileList() { return m_Profiles; }
  const std::vector<CLDAPProfile>& GetProfileList() const { return m_Profiles; }

 private:
  void LoadProfileList();
  // The node that holds the named profile's settings; null when there is none.
  IDataStore* FindProfileNode(const CString& name) const;

  DataManager* m_pDataManager;
  std::vector<CLDAPProfile> m_Profiles;
};
