// Directory profiles kept in a configuration and read back.
#include <gtest/gtest.h>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/DataManager.h"

namespace {

// Fills in every setting the comparison covers, plus a status, so a round trip that loses any of
// them shows up.
CLDAPProfile MakeProfile(const wchar_t* name, const wchar_t* server) {
  CLDAPProfile profile;
  profile.SetName(name);
  profile.SetServerName(server);
  profile.SetPortNo(1389);
  profile.SetUseSSL(CLDAPProfile::SSL_STARTTLS);
  profile.SetUserName(L"cn=reader,dc=example,dc=test");
  profile.SetPassword(L"pw");
  profile.SetSearchBase(L"dc=example,dc=test");
  profile.SetGroupObjectName(L"groupOfNames");
  profile.SetOrgUnitName(L"people");
  profile.SetDomain(L"example.test");
  profile.SetLogOn(CLDAPProfile::LOGON_SIMPLE_DN);
  profile.SetTimeOut(7);
  profile.SetResultLimit(250);
  profile.SetStatus(3);
  return profile;
}

TEST(LdapProfiles, RoundTripThroughTheConfiguration) {
  DataManager config;
  {
    CLDAPProfileManager manager(&config);
    EXPECT_TRUE(manager.GetProfileList().empty());
    ASSERT_TRUE(manager.UpdateConnectionData(MakeProfile(L"First", L"ldap1.example.test")));
    ASSERT_TRUE(manager.UpdateConnectionData(MakeProfile(L"Second", L"ldap2.example.test")));
  }
  // A fresh manager reads only what the first one left in the configuration.
  CLDAPProfileManager manager(&config);
  ASSERT_EQ(manager.GetProfileList().size(), 2u);
  EXPECT_TRUE(manager.GetProfileList()[0].HasSameSettings(MakeProfile(L"First", L"ldap1.example.test")));
  // Status is checked on its own, since HasSameSettings ignores it, as the comparison test shows.
  EXPECT_EQ(manager.GetProfileList()[0].GetStatus(), 3);
  EXPECT_EQ(manager.GetProfileList()[1].GetServerName(), CString(L"ldap2.example.test"));

  CLDAPProfile byName;
  byName.SetName(L"Second");
  ASSERT_TRUE(manager.LoadConnectionConfig(byName));
  EXPECT_TRUE(byName.HasSameSettings(MakeProfile(L"Second", L"ldap2.example.test")));
  CLDAPProfile unknown;
  unknown.SetName(L"Third");
  EXPECT_FALSE(manager.LoadConnectionConfig(unknown));
  // A failed load leaves the profile at its defaults.
  EXPECT_EQ(unknown.GetPortNo(), CLDAPProfile::kDefaultPort);

  EXPECT_TRUE(manager.DeleteConnection(L"First"));
  EXPECT_EQ(manager.GetProfileList().size(), 1u);
  // The deletion is visible both to this manager and to a new one reading the configuration.
  EXPECT_EQ(CLDAPProfileManager(&config).GetProfileList().size(), 1u);
}

TEST(LdapProfiles, EverySettingTakesPartInTheComparison) {
  const CLDAPProfile base = MakeProfile(L"P", L"ldap.example.test");
  // Captureless lambdas convert to plain function pointers; each one changes exactly one setting,
  // the password only in case.
  void (*const changes[])(CLDAPProfile&) = {
      [](CLDAPProfile& p) { p.SetServerName(L"other"); },   [](CLDAPProfile& p) { p.SetPortNo(2); },
      [](CLDAPProfile& p) { p.SetUseSSL(0); },             [](CLDAPProfile& p) { p.SetUserName(L"u"); },
      [](CLDAPProfile& p) { p.SetPassword(L"PW"); },       [](CLDAPProfile& p) { p.SetSearchBase(L"o=x"); },
      [](CLDAPProfile& p) { p.SetGroupObjectName(L"g"); }, [](CLDAPProfile& p) { p.SetOrgUnitName(L"o"); },
      [](CLDAPProfile& p) { p.SetDomain(L"d"); },          [](CLDAPProfile& p) { p.SetLogOn(0); },
      [](CLDAPProfile& p) { p.SetTimeOut(1); },            [](CLDAPProfile& p) { p.SetResultLimit(1); },
      [](CLDAPProfile& p) { p.SetName(L"Q"); },
  };
  // The array's size comes from sizeof, so adding a change adds a case.
  for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
    CLDAPProfile changed = base;
    changes[i](changed);
    EXPECT_FALSE(changed.HasSameSettings(base)) << "change " << i;
  }
  CLDAPProfile statusOnly = base;
  statusOnly.SetStatus(0);
  // Only status may differ while the settings still compare equal.
  EXPECT_TRUE(statusOnly.HasSameSettings(base));
}

TEST(LdapProfiles, DescriptionAndBindNameNeverHoldThePassword) {
  CLDAPProfile profile = MakeProfile(L"P", L"ldap.example.test");
  profile.SetPassword(L"Sup3r-Secret");
  EXPECT_EQ(profile.Describe().find(L"Sup3r"), std::wstring::npos);
  EXPECT_EQ(profile.Describe(), L"P (ldap://ldap.example.test:1389)");
  EXPECT_EQ(profile.BindName(), L"cn=reader,dc=example,dc=test");
  profile.SetLogOn(CLDAPProfile::LOGON_DOMAIN_USER);
  profile.SetUserName(L"reader");
  // In domain-user logon, the bind name is the user name joined to the domain with "@".
  EXPECT_EQ(profile.BindName(), L"reader@example.test");
  profile.SetLogOn(CLDAPProfile::LOGON_ANONYMOUS);
  // Anonymous logon binds with an empty name.
  EXPECT_EQ(profile.BindName(), L"");
}

}  // namespace
