// Tests of the receive service's small shared pieces: domain substitution, configuration helpers, the
// failed-address list, and the time texts of the greeting and the admin statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "family/qelregistry/ConfigConnection.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/AfxList.h"
#include "receiveservice/base/ConfigHelpers.h"
#include "receiveservice/directory/CDomainSubMgr.h"
#include "receiveservice/service/amAdminRequestHandler.h"
#include "receiveservice/service/amReceiveServeFailedIP_List.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"

namespace {

// Walks the list head to tail (GetNext returns the current entry and moves pos on, leaving it null
// after the last) so whole lists can be compared with EXPECT_EQ and printed when they differ.
std::vector<std::wstring> ToVector(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.emplace_back(list.GetNext(pos).GetString());
  return out;
}

// Each group is one string of domains separated by semicolons; SetData writes them under
// "DomainSubList", replacing whatever that key held before.
void SetGroups(DataStore& store, std::initializer_list<const wchar_t*> groups) {
  CStringList list;
  for (const wchar_t* group : groups) list.AddTail(CString(group));
  store.SetData(L"DomainSubList", list);
}

// The switch is stored as 1 or 0. The store is local and is destroyed when this returns, so the
// manager is used afterwards without it.
void Load(CDomainSubMgr& manager, bool enabled, std::initializer_list<const wchar_t*> groups) {
  DataStore store;
  store.AddData(L"EnableDomainSubLookup", enabled ? 1 : 0);
  SetGroups(store, groups);
  manager.LoadFrom(&store);
}

}  // namespace

TEST(DomainSubstitution, SubstitutesFollowTheMatchingGroup) {
  struct Case {
    const wchar_t* address;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {L"John.Smith@SECOND.example",
       {L"john.smith@first.example", L"john.smith@second.example", L"john.smith@third.example"}},
      {L"  x@other.example ", {L"x@other.example", L"x@alias.example"}},
      {L"x@nowhere.example", {}},
      {L"no-at-sign", {}},
  };
  CDomainSubMgr manager;
  Load(manager, true, {L" First.Example ;second.example;  THIRD.example", L"other.example;alias.example"});
  EXPECT_EQ(1, manager.IsEnabled());
  // One manager serves every case, so each GetSubstitutes call must replace the previous list; the
  // "nowhere" case expects an empty list right after a filled one.
  for (const Case& c : cases) {
    manager.GetSubstitutes(c.address);
    EXPECT_EQ(c.expected, ToVector(manager.GetSubstituteList())) << c.address;
  }
}

// The trailing ';' leaves an empty piece, which an address without '@' matches. The local part is
// then dropped: "nodomain" gives "@a.example" and a bare "@". GetSubstitutes answers even though
// the switch is off.
TEST(DomainSubstitution, EmptyPieceMatchesAnAddressWithoutDomain) {
  CDomainSubMgr manager;
  Load(manager, false, {L"a.example;"});
  EXPECT_EQ(0, manager.IsEnabled());
  manager.GetSubstitutes(L"nodomain");
  EXPECT_EQ((std::vector<std::wstring>{L"@a.example", L"@"}), ToVector(manager.GetSubstituteList()));
}

TEST(DomainSubstitution, ReloadReplacesGroupsAndANullStoreKeepsThem) {
  CDomainSubMgr manager;
  Load(manager, true, {L"a.example;b.example"});
  // A null store changes nothing, so the groups from the first load still give two substitutes.
  manager.LoadFrom(nullptr);
  manager.GetSubstitutes(L"u@a.example");
  EXPECT_EQ(2u, ToVector(manager.GetSubstituteList()).size());

  DataStore store;
  SetGroups(store, {L"c.example;d.example"});
  // A second load replaces the groups instead of adding to them, so a.example no longer matches
  // anything.
  manager.LoadFrom(&store);
  EXPECT_EQ(0, manager.IsEnabled());  // a missing switch reads as off
  manager.GetSubstitutes(L"u@a.example");
  EXPECT_TRUE(ToVector(manager.GetSubstituteList()).empty());
}

TEST(ConfigHelpers, ConnectionStringParts) {
  struct Case {
    const wchar_t* dsn;
    const wchar_t* credentials;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L"", L""},
      {L"ORDAConfig", L"", L"DSN=ORDAConfig;"},
      {L"", L"UID=u;PWD=p;", L"UID=u;PWD=p;"},
      {L"ORDAConfig", L"UID=u;PWD=p;", L"DSN=ORDAConfig;UID=u;PWD=p;"},
  };
  // "DSN=<dsn>;" is added only for a non-empty DSN, and the credentials are appended unchanged;
  // two empty inputs give an empty string.
  for (const Case& c : cases) EXPECT_EQ(c.expected, MakeConfigConnectionString(c.dsn, c.credentials)) << c.dsn;
}

TEST(ConfigHelpers, ReadDataStoreBool) {
  DataStore store;
  store.AddData(L"On", 1);
  store.AddData(L"Off", 0);
  store.AddData(L"Text", L"yes");
  struct Case {
    IDataStore* store;
    const wchar_t* key;
    bool defaultValue;
    bool result;
    bool value;
  };
  // A number reads as true when non-zero and returns true. A missing key, a text value or a null
  // store returns false and writes the default into value.
  const Case cases[] = {
      {&store, L"On", false, true, true},   {&store, L"Off", true, true, false},
      {&store, L"Missing", true, false, true}, {&store, L"Text", true, false, true},
      {nullptr, L"On", false, false, false},
  };
  for (const Case& c : cases) {
    // Value starts as the opposite of the expected result, so a call that left it untouched would
    // fail the check.
    bool value = !c.value;
    EXPECT_EQ(c.result, ReadDataStoreBool(c.store, c.key, value, c.defaultValue)) << c.key;
    EXPECT_EQ(c.value, value) << c.key;
  }
}

TEST(ConfigHelpers, ReadDataStoreStringListAppends) {
  DataStore store;
  CStringList three;
  for (const wchar_t* text : {L"one", L"two", L"three"}) three.AddTail(CString(text));
  store.SetData(L"List", three);
  store.SetData(L"Empty", CStringList());
  CStringList list;
  list.AddTail(CString(L"kept"));
  // Entries are appended after "kept"; the list is never cleared first.
  EXPECT_TRUE(ReadDataStoreStringList(&store, L"List", list));
  EXPECT_EQ((std::vector<std::wstring>{L"kept", L"one", L"two", L"three"}), ToVector(list));
  // A missing key, an empty stored list and a null store each return false and leave the list as
  // it was, still four entries.
  EXPECT_FALSE(ReadDataStoreStringList(&store, L"Missing", list));
  EXPECT_FALSE(ReadDataStoreStringList(&store, L"Empty", list));
  EXPECT_FALSE(ReadDataStoreStringList(nullptr, L"List", list));
  EXPECT_EQ(4u, ToVector(list).size());
}

TEST(FailedAddressList, AddRemoveClear) {
  // The list is a process-wide instance that other tests also fill, so it is cleared before
  // counting.
  amReceiveServeFailedIP_List& list = amReceiveServeFailedIP_List::Instance();
  list.Clear();
  list.Add("192.0.2.1");
  list.Add("192.0.2.2");
  // Adding an address already present does not add a second entry, and removing an absent one is a
  // no-op.
  list.Add("192.0.2.1");
  EXPECT_EQ(2u, list.GetCount());
  EXPECT_TRUE(list.Contains("192.0.2.2"));
  list.Remove("192.0.2.2");
  list.Remove("192.0.2.99");
  EXPECT_FALSE(list.Contains("192.0.2.2"));
  EXPECT_TRUE(list.Contains("192.0.2.1"));
  list.Clear();
  EXPECT_EQ(0u, list.GetCount());
}

TEST(TimeTexts, UpTimeSpan) {
  struct Case {
    int64_t seconds;
    const wchar_t* expected;
  };
  // Days have no upper bound or padding; hours, minutes and seconds are always two digits. For
  // example, 86399 s is 0 days and 23:59:59.
  const Case cases[] = {
      {0, L"0 days, 00:00:00"},
      {3 * 86400 + 4 * 3600 + 5 * 60 + 6, L"3 days, 04:05:06"},
      {86399, L"0 days, 23:59:59"},
      {400 * 86400, L"400 days, 00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, amAdminRequestHandler::FormatUpTime(c.seconds));
}

// The offset comes from the zone itself: zones beyond ±12 hours and half-hour zones included.
TEST(TimeTexts, GreetingDateUsesTheRealZoneOffset) {
  struct Case {
    const char* zone;
    time_t when;
    const char* expected;
  };
  const time_t winter = 1796724900;  // Tue, 08 Dec 2026 10:15:00 UTC
  // Each local time is the UTC instant shifted by the zone's own offset. Kolkata gives 10:15 +
  // 5:30 = 15:45. Kiritimati's +14 moves the date to Wednesday, and Pago Pago's -11 moves it back
  // to Monday.
  const Case cases[] = {
      {"UTC", winter, "Tue, 08 Dec 2026 10:15:00 +0000"},
      {"Europe/Berlin", winter, "Tue, 08 Dec 2026 11:15:00 +0100"},
      {"Asia/Kolkata", winter, "Tue, 08 Dec 2026 15:45:00 +0530"},
      {"Pacific/Kiritimati", winter, "Wed, 09 Dec 2026 00:15:00 +1400"},
      {"Pacific/Tongatapu", winter, "Tue, 08 Dec 2026 23:15:00 +1300"},
      {"America/St_Johns", winter, "Tue, 08 Dec 2026 06:45:00 -0330"},
      {"Pacific/Pago_Pago", winter, "Mon, 07 Dec 2026 23:15:00 -1100"},
  };
  // The value is copied, because setenv may invalidate the pointer getenv returned.
  const char* saved = getenv("TZ");
  std::string previous = saved ? saved : "";
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    // tzset makes the C library's local-time conversions pick up the new TZ before formatting.
    tzset();
    EXPECT_EQ(c.expected, amReceiveSocketConnection::FormatGreetingDate(c.when)) << c.zone;
  }
  // The caller's TZ is restored, or removed if it was unset, so later tests see the original zone.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
