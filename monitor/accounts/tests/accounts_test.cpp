// The accounts page's parts that need no window: the permission mask of the dialog's choices and the words
// the list shows for it, the administrators' directory connections read from and written into the rules
// service's account entries, and the stored directory query table of the pick.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/accounts/AdminDirectoryLinks.h"
#include "monitor/accounts/AdminPermissions.h"
#include "monitor/accounts/AdminQueryStore.h"
#include "monitor/tests/MonitorTestRoot.h"

namespace {

using namespace adminpermissions;

// MaskOf gives 0xFFFF0000 for all, whatever else is chosen. Otherwise each box adds its own bit,
// and the scope adds its bits only under message administration. For example, queues only with
// user and system administration gives 0x04000000 | 0x00010000 | 0x00080000 = 0x04090000.
TEST(AdminPermissions, MaskOfTheDialogsChoices) {
  struct Case {
    bool all;
    bool messageAdmin;
    int scope;
    DWORD boxes;
    DWORD mask;
  };
  const Case cases[] = {
      {true, true, kSearchOnly, kRulesAdministration | kDashboardAccess, 0xFFFF0000},  // all replaces the rest
      {true, false, kSearchQueuesAndLogs, 0, 0xFFFF0000},
      {false, true, kSearchQueuesAndLogs, 0, 0x00020000 | 0x04000000 | 0x00100000},
      {false, true, kSearchOnly, 0, 0x00020000},
      {false, true, kQueuesOnly, 0, 0x04000000},
      {false, true, kLogsOnly, 0, 0x00100000},
      {false, false, kLogsOnly, 0, 0},  // the scope counts only under message administration
      {false, false, kSearchOnly, kUserManagement, 0x00010000},
      {false, false, 0, kRulesAdministration, 0x00040000},
      {false, false, 0, kSystemAdministration, 0x00080000},
      {false, false, 0, kDictionaryManagement, 0x00200000},
      {false, false, 0, kDashboardAccess, 0x01000000},
      {false, false, 0, kDashboardAccess | kDashboardAdministration, 0x03000000},
      {false, true, kQueuesOnly, kUserManagement | kSystemAdministration, 0x04090000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.all << c.messageAdmin << c.scope << std::hex << c.boxes);
    EXPECT_EQ(MaskOf(c.all, c.messageAdmin, c.scope, c.boxes), c.mask);
  }
}

// As these cases check, bits outside the scope, such as rules or user administration, do not
// change the entry shown. A combination with no entry of its own, here search with logs, shows the
// first entry, and ScopeBits of index 4, past the four entries, gives 0.
TEST(AdminPermissions, ScopeShownForAMask) {
  EXPECT_EQ(ScopeOf(kMessageSearch | kQueues | kLogs | kRulesAdministration), kSearchQueuesAndLogs);
  EXPECT_EQ(ScopeOf(kMessageSearch), kSearchOnly);
  EXPECT_EQ(ScopeOf(kQueues | kUserManagement), kQueuesOnly);
  EXPECT_EQ(ScopeOf(kLogs), kLogsOnly);
  EXPECT_EQ(ScopeOf(kMessageSearch | kLogs), kSearchQueuesAndLogs) << "no entry of its own: the first";
  EXPECT_EQ(ScopeBits(4), 0u);
}

class PermissionWords : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
};

// Words lists set bits in a fixed order, not bit order, each with a trailing comma. A mask holding
// all of 0xFFFF0000 is just "All", 0 gives an empty string, and the low 16 bits add no word, as
// the last case shows.
TEST_F(PermissionWords, InTheListsOrderEachFollowedByAComma) {
  struct Case {
    DWORD mask;
    const wchar_t* words;
  };
  const Case cases[] = {
      {0xFFFF0000, L"All"},
      {0xFFFFFFFF, L"All"},
      {0, L""},
      {0x00020000, L"Message Search,"},
      {0x04000000, L"Queues,"},
      {0x00100000, L"Logs,"},
      {0x00010000, L"User admin,"},
      {0x00040000, L"Rules admin,"},
      {0x01000000, L"Dashboard Access,"},
      {0x02000000, L"Dashboard Administration,"},
      {0x00080000, L"System admin,"},
      {0x00200000, L"Dictionary admin,"},
      {0x00200000 | 0x00080000 | 0x02000000 | 0x01000000 | 0x00040000 | 0x00010000 | 0x00100000 | 0x04000000 |
           0x00020000,
       L"Message Search,Queues,Logs,User admin,Rules admin,Dashboard Access,Dashboard Administration,System admin,"
       L"Dictionary admin,"},
      {0x04000000 | 0x00010000 | 0x0000FFFF, L"Queues,User admin,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask);
    EXPECT_EQ(Words(c.mask).GetStdString(), c.words);
  }
}

// Each connection gets a CStringList owned by the map through unique_ptr, and a connection given
// no entries still gets an empty list.
CRulesServiceParams::AccountMap Accounts(std::initializer_list<std::pair<const wchar_t*, std::vector<const wchar_t*>>> lists) {
  CRulesServiceParams::AccountMap map;
  for (const auto& [connection, entries] : lists) {
    auto list = std::make_unique<CStringList>();
    for (const wchar_t* entry : entries) list->AddTail(entry);
    map[connection] = std::move(list);
  }
  return map;
}

// Turns an account map into standard containers so EXPECT_EQ can compare them; a connection with
// an empty list still appears, with an empty vector.
std::map<std::wstring, std::vector<std::wstring>> Entries(const CRulesServiceParams::AccountMap& map) {
  std::map<std::wstring, std::vector<std::wstring>> out;
  for (const auto& [connection, list] : map) {
    std::vector<std::wstring>& entries = out[connection.GetStdString()];
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) entries.push_back(list->GetNext(pos).GetStdString());
  }
  return out;
}

TEST(AdminDirectoryLinks, WholeNamesOnly) {
  // EntryNames matches a whole name ended by ";", case-sensitively: "bob" is not found in
  // "jimbob;" or "bobby;", while a blank inside a name is part of it.
  EXPECT_TRUE(AdminDirectoryLinks::EntryNames(L"jimbob;bob;", L"bob"));
  EXPECT_FALSE(AdminDirectoryLinks::EntryNames(L"jimbob;alice;", L"bob"));
  EXPECT_FALSE(AdminDirectoryLinks::EntryNames(L"bobby;", L"bob"));
  EXPECT_FALSE(AdminDirectoryLinks::EntryNames(L"Bob;", L"bob")) << "names are compared as stored";
  EXPECT_TRUE(AdminDirectoryLinks::EntryNames(L"ann smith;", L"ann smith"));

  AdminDirectoryLinks links;
  // Load searches every entry of a connection's list, so carol is found in branch's second entry,
  // and bob, named only in branch, is not tied to corp through "jimbob;".
  links.Load({L"bob", L"jimbob", L"alice", L"carol"},
             Accounts({{L"corp", {L"jimbob;alice;"}}, {L"branch", {L"x;", L"carol;bob;"}}}));
  EXPECT_EQ(links.ConnectionsOf(L"bob"), std::vector<CString>{L"branch"}) << "not linked to jimbob's connection";
  EXPECT_EQ(links.ConnectionsOf(L"jimbob"), std::vector<CString>{L"corp"});
  EXPECT_EQ(links.ConnectionsOf(L"carol"), std::vector<CString>{L"branch"});
}

TEST(AdminDirectoryLinks, DeletingBobKeepsJimbob) {
  CRulesServiceParams::AccountMap map = Accounts({{L"corp", {L"jimbob;alice;"}}, {L"branch", {L"bob;"}}});
  const std::vector<CString> before = {L"jimbob", L"alice", L"bob"};
  AdminDirectoryLinks links;
  links.Load(before, map);
  // Once bob is forgotten, Write leaves branch an empty list rather than dropping it, so the
  // stored "bob;" entry is overwritten.
  links.Forget(L"bob");
  links.Write({L"jimbob", L"alice"}, map);
  EXPECT_EQ(Entries(map), (std::map<std::wstring, std::vector<std::wstring>>{{L"corp", {L"jimbob;alice;"}},
                                                                              {L"branch", {}}}))
      << "a connection left without accounts keeps an empty list, so the stored entries are replaced";
}

TEST(AdminDirectoryLinks, RenameTakeOverAndEntriesOf200Characters) {
  CRulesServiceParams::AccountMap map = Accounts({{L"corp", {L"ann;"}}});
  AdminDirectoryLinks links;
  links.Load({L"ann", L"local"}, map);
  // Rename moves ann's corp link to anna; local had no link, so its new name has none either.
  links.Rename(L"ann", L"anna");
  links.Rename(L"local", L"still local");
  EXPECT_TRUE(links.ConnectionsOf(L"ann").empty());
  EXPECT_TRUE(links.ConnectionsOf(L"still local").empty());
  // 30 names of 9 characters with ";" (10 each): 20 fit in an entry of 200.
  std::vector<CString> names = {L"anna", L"still local"};
  for (int i = 0; i < 30; ++i) {
    CString name;
    name.Format(L"user%05d", i);
    names.push_back(name);
    links.Link(name, L"branch");
  }
  // Write packs each connection's linked names into entries of at most 200 characters. The 30
  // names of 10 characters make 300, so branch gets 200 (20 names) and then 100 (10 names). The
  // unlinked "still local" appears nowhere.
  links.Write(names, map);
  std::map<std::wstring, std::vector<std::wstring>> entries = Entries(map);
  EXPECT_EQ(entries[L"corp"], std::vector<std::wstring>{L"anna;"});
  ASSERT_EQ(entries[L"branch"].size(), 2u) << "a new list for a connection without one, split at 200 characters";
  EXPECT_EQ(entries[L"branch"][0].size(), 200u);
  EXPECT_EQ(entries[L"branch"][0].substr(0, 20), L"user00000;user00001;");
  EXPECT_EQ(entries[L"branch"][1].size(), 100u);
  EXPECT_EQ(entries[L"branch"][1].substr(0, 10), L"user00020;");
}

TEST(AdminDirectoryLinks, ANameGoesIntoTheFirstEntryItFits) {
  CRulesServiceParams::AccountMap map = Accounts({{L"corp", {}}});
  AdminDirectoryLinks links;
  const CString long190(std::wstring(189, L'a').c_str());  // 190 with its ";"
  const CString short5 = L"bbbb";
  const CString long15 = L"ccccccccccccccc";  // 16 with its ";": does not fit after the 190
  for (const CString& name : {long190, long15, short5}) links.Link(name, L"corp");
  // Write fills the first entry that still has room: long15 would take the 190 to 206, so it opens
  // a second entry, while short5 brings the first to 195 and stays there, out of the given order.
  links.Write({long190, long15, short5}, map);
  std::map<std::wstring, std::vector<std::wstring>> entries = Entries(map);
  ASSERT_EQ(entries[L"corp"].size(), 2u);
  EXPECT_EQ(entries[L"corp"][0], long190.GetStdString() + L";bbbb;") << "the short name fills the first entry";
  EXPECT_EQ(entries[L"corp"][1], L"ccccccccccccccc;");
}

// RowsOfStored reads row:column:text values, with column 01 the connection and 02 the query, and
// returns pairs sorted by row. An odd count of counted values gives no rows, a value without both
// colons is ignored, and a cell keeps at most 200 characters.
TEST(AdminQueryStore, RowsOfStoredValues) {
  using Rows = std::vector<queryrows::Row>;
  struct Case {
    const char* what;
    std::vector<CString> values;
    Rows rows;
  };
  const CString long250 = CString(L"02:02:") + CString(std::wstring(250, L'q').c_str());
  const Case cases[] = {
      {"pairs sorted", {L"02:02:(cn=b*)", L"01:02:(cn=a*)", L"02:01:branch", L"01:01:corp"},
       Rows{{L"corp", L"(cn=a*)"}, {L"branch", L"(cn=b*)"}}},
      {"odd count: none", {L"01:01:corp", L"01:02:(cn=a*)", L"02:01:branch"}, Rows{}},
      {"values without the colons do not count", {L"01:01:corp", L"junk", L"01:02:(cn=a*)"},
       Rows{{L"corp", L"(cn=a*)"}}},
      {"a pair out of step is skipped", {L"01:01:corp", L"01:02:q1", L"03:01:x", L"03:02:y"},
       Rows{{L"corp", L"q1"}}},
      {"cells at most 200", {L"01:01:corp", L"01:02:q", L"02:01:b", long250},
       Rows{{L"corp", L"q"}, {L"b", CString(std::wstring(200, L'q').c_str())}}},
      {"empty cells", {L"01:01:", L"01:02:"}, Rows{{L"", L""}}},
      {"none", {}, Rows{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(adminqueries::RowsOfStored(c.values), c.rows);
  }
}

}  // namespace
