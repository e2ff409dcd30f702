// Connection names offered to the settings pages come from the profiles, and only from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/CLDAPResult.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "family/propstore/DataManager.h"
#include "platform/afx/AfxList.h"

namespace {

// Walks the list from head to tail, so the comparisons below also check order.
std::vector<CString> Names(const CStringList& list) {
  std::vector<CString> names;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) names.push_back(list.GetNext(pos));
  return names;
}

// The manager's own profile order is the reference, so the test does not depend on how profiles
// are sorted.
std::vector<CString> ProfileNames(DataManager& config) {
  std::vector<CString> names;
  const CLDAPProfileManager manager(&config);
  for (const CLDAPProfile& profile : manager.GetProfileList()) names.push_back(profile.GetName());
  return names;
}

TEST(GetLDAPConnectionNamesTest, NamesOfEveryProfileAndNothingElse) {
  DataManager config;
  // Neighbouring nodes that are not profiles.
  ASSERT_TRUE(config.UpdateData(L"LDAPConnections", L"Moniker", L"Stale"));
  ASSERT_TRUE(config.UpdateData(L"LDAPProfile", L"ServerName", L"no-name.example.test"));
  {
    // The inner scope ends this manager before the names are read through `config` alone.
    CLDAPProfileManager manager(&config);
    for (const wchar_t* name : {L"Head Office", L"Branch", L"Zeta"}) {
      CLDAPProfile profile;
      profile.SetName(name);
      profile.SetServerName(L"127.0.0.1");
      ASSERT_TRUE(manager.UpdateConnectionData(profile));
    }
  }
  CStringList names;
  // A pre-filled entry that must not survive shows the call replaces the list's contents instead
  // of appending.
  names.AddTail(CString(L"left over"));
  GetLDAPConnectionNames(&config, &names);
  const std::vector<CString> expected = ProfileNames(config);
  EXPECT_EQ(Names(names), expected);
  // Three names only: the stale moniker and the nameless LDAPProfile node contribute nothing.
  ASSERT_EQ(expected.size(), 3u);
  // Membership is checked by value, leaving the order to the profile list.
  for (const wchar_t* name : {L"Head Office", L"Branch", L"Zeta"}) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), CString(name)), expected.end()) << name;
  }

  // The deletion goes through a temporary manager. The same list is then filled again, so
  // replacing rather than appending is checked a second time.
  ASSERT_TRUE(CLDAPProfileManager(&config).DeleteConnection(L"Branch"));
  GetLDAPConnectionNames(&config, &names);
  EXPECT_EQ(Names(names), ProfileNames(config));
  EXPECT_EQ(names.GetCount(), 2);
}

TEST(GetLDAPConnectionNamesTest, NoConfigurationGivesAnEmptyList) {
  CStringList names;
  names.AddTail(CString(L"left over"));
  // A null configuration still empties the list.
  GetLDAPConnectionNames(nullptr, &names);
  EXPECT_EQ(names.GetCount(), 0);
  DataManager empty;
  // A null list with a valid configuration must return without touching anything.
  GetLDAPConnectionNames(&empty, nullptr);  // nothing to fill, no crash
  GetLDAPConnectionNames(&empty, &names);
  EXPECT_EQ(names.GetCount(), 0);
}

TEST(ProfileManagerConnectionNamesTest, TheConfiguredMonikersInTheirOrderElseEveryProfile) {
  DataManager config;
  {
    CLDAPProfileManager manager(&config);
    for (const wchar_t* name : {L"Alpha", L"Beta"}) {
      CLDAPProfile profile;
      profile.SetName(name);
      profile.SetServerName(L"127.0.0.1");
      ASSERT_TRUE(manager.UpdateConnectionData(profile));
    }
    CStringList names;
    manager.GetConnectionNames(names);
    // With no monikers configured, the names are the profiles in their stored order.
    EXPECT_EQ(Names(names), (std::vector<CString>{L"Alpha", L"Beta"}));
  }
  // The rules service's connection node serves a connection that has no profile node.
  ASSERT_TRUE(config.UpdateData(L"LDAP:Gamma", L"ServerName", L"gamma.example.test"));
  ASSERT_TRUE(config.UpdateData(L"LDAP:Gamma", L"PortNo", 3389));
  // This node holds only an accounts value and no connection settings, so it must not become a
  // loadable connection.
  ASSERT_TRUE(config.UpdateData(L"LDAP:Accounts", L"LDAPAccounts", L"only accounts, no settings"));
  IDataStore* connections = nullptr;
  // The first Moniker value is "Gamma", then "Alpha" and a second "Gamma" are added. The expected
  // names show the duplicate appears once and Beta, which has no moniker, is left out.
  ASSERT_TRUE(config.UpdateData(L"LDAPConnections", L"Moniker", L"Gamma"));
  ASSERT_TRUE(config.GetDataStore(L"LDAPConnections", connections));
  connections->AddData(L"Moniker", L"Alpha");
  connections->AddData(L"Moniker", L"Gamma");
  const CLDAPProfileManager manager(&config);
  CStringList names;
  manager.GetConnectionNames(names);
  EXPECT_EQ(Names(names), (std::vector<CString>{L"Gamma", L"Alpha"}));
  CLDAPProfile gamma;
  gamma.SetName(L"Gamma");
  // Gamma has no profile node, yet its settings load from its "LDAP:Gamma" node.
  ASSERT_TRUE(manager.LoadConnectionConfig(gamma));
  EXPECT_EQ(gamma.GetServerName(), CString(L"gamma.example.test"));
  EXPECT_EQ(gamma.GetPortNo(), 3389);
  CLDAPProfile accounts;
  accounts.SetName(L"Accounts");
  EXPECT_FALSE(manager.LoadConnectionConfig(accounts));
  // The profile list grows by Gamma, after the stored profiles, and does not include Accounts.
  EXPECT_EQ(ProfileNames(config), (std::vector<CString>{L"Alpha", L"Beta", L"Gamma"}));
}

TEST(LDAPResultTest, TheObjectTypeFollowsTheEntrysObjectClasses) {
  CLDAPProfile profile;
  profile.SetGroupObjectName(L"mailGroup");
  struct Case {
    std::vector<const wchar_t*> classes;
    int expected;
  };
  // "MAILGROUP" matches the profile's group object name "mailGroup" without regard to case. The
  // empty case adds no objectClass attribute at all.
  const Case cases[] = {
      {{L"top", L"person", L"organizationalPerson", L"inetOrgPerson"}, CLDAPResult::OBJECT_PERSON},
      {{L"top", L"user"}, CLDAPResult::OBJECT_PERSON},
      {{L"top", L"groupOfNames"}, CLDAPResult::OBJECT_GROUP},
      {{L"MAILGROUP"}, CLDAPResult::OBJECT_GROUP},
      {{L"top", L"organizationalUnit"}, CLDAPResult::OBJECT_OTHER},
      {{}, CLDAPResult::OBJECT_OTHER},
  };
  for (const Case& c : cases) {
    CLDAPResult entry;
    if (!c.classes.empty()) {
      CLDAPAttribute classes(L"objectClass");
      for (const wchar_t* name : c.classes) classes.AddValue(name);
      entry.AddAttribute(classes);
    }
    // The class count labels a failure; it is the only thing that tells the cases apart in the
    // output.
    EXPECT_EQ(entry.GetObjectType(&profile), c.expected) << c.classes.size();
  }
  CLDAPResult entry;
  CLDAPAttribute cn(L"CN");
  cn.AddValue(L"first");
  cn.AddValue(L"second");
  entry.AddAttribute(cn);
  // The attribute name matches without regard to case, and the first of several values is
  // returned.
  EXPECT_EQ(CString(entry.GetAttributeValue(L"cn")), CString(L"first"));
  EXPECT_EQ(entry.GetAttributeValue(L"mail"), nullptr);
}

}  // namespace
