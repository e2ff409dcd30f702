// What the directory tests share: a profile for the test harness's slapd, and the recipient cache
// initialised from a configuration holding profiles and a domain substitution group.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/DataManager.h"
#include "platform/afx/AfxList.h"
#include "receiveservice/directory/amLDAPManager.h"

namespace dirtest {

// The profile `name` for a slapd of the harness on `port` (or a port with nothing behind it), bound as its
// reader account.
inline CLDAPProfile Profile(const wchar_t* name, int port) {
  CLDAPProfile profile;
  profile.SetName(name);
  profile.SetServerName(L"127.0.0.1");
  profile.SetPortNo(port);
  profile.SetSearchBase(L"dc=example,dc=test");
  profile.SetUserName(L"cn=reader,dc=example,dc=test");
  profile.SetPassword(L"reader-secret");
  profile.SetLogOn(CLDAPProfile::LOGON_SIMPLE_DN);
  profile.SetGroupObjectName(L"organizationalUnit");
  profile.SetOrgUnitName(L"people");
  profile.SetTimeOut(2);
  profile.SetResultLimit(300);
  return profile;
}

// The cache started again with these profiles; `group` ("a.test;b.test") is the substitution group, used
// when `substitution`.
inline void InitCache(const std::vector<CLDAPProfile>& profiles, bool substitution, const wchar_t* group) {
  DataManager configuration;
  CLDAPProfileManager manager(&configuration);
  CStringList names;
  for (const CLDAPProfile& profile : profiles) {
    manager.UpdateConnectionData(profile);
    names.AddTail(profile.GetName());
  }
  configuration.UpdateData(L"SMTPReceiver", L"EnableDomainSubLookup", substitution ? 1 : 0);
  CStringList groups;
  groups.AddTail(group);
  configuration.UpdateData(L"SMTPReceiver", L"DomainSubList", groups);
  amLDAPManager::GetInstance()->InitFrom(names, configuration);
}

}  // namespace dirtest
