// Connection names offered to the settings pages come from the profiles, and only from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "family/propstore/DataManager.h"
#include "platform/afx/AfxList.h"

namespace {

std::vector<CString> Names(const CStringList& list) {
  std::vector<CString> names;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) names.push_back(list.GetNext(pos));
  return names;
}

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
    CLDAPProfileManager manager(&config);
    for (const wchar_t* name : {L"Head Office", L"Branch", L"Zeta"}) {
      CLDAPProfile profile;
      profile.SetName(name);
      profile.SetServerName(L"127.0.0.1");
      ASSERT_TRUE(manager.UpdateConnectionData(profile));
    }
  }
  CStringList names;
  names.AddTail(CString(L"left over"));
  GetLDAPConnectionNames(&config, &names);
  const std::vector<CString> expected = ProfileNames(config);
  EXPECT_EQ(Names(names), expected);
  ASSERT_EQ(expected.size(), 3u);
  for (const wchar_t* name : {L"Head Office", L"Branch", L"Zeta"}) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), CString(name)), expected.end()) << name;
  }

  ASSERT_TRUE(CLDAPProfileManager(&config).DeleteConnection(L"Branch"));
  GetLDAPConnectionNames(&config, &names);
  EXPECT_EQ(Names(names), ProfileNames(config));
  EXPECT_EQ(names.GetCount(), 2);
}

TEST(GetLDAPConnectionNamesTest, NoConfigurationGivesAnEmptyList) {
  CStringList names;
  names.AddTail(CString(L"left over"));
  GetLDAPConnectionNames(nullptr, &names);
  EXPECT_EQ(names.GetCount(), 0);
  DataManager empty;
  GetLDAPConnectionNames(&empty, nullptr);  // nothing to fill, no crash
  GetLDAPConnectionNames(&empty, &names);
  EXPECT_EQ(names.GetCount(), 0);
}

}  // namespace
