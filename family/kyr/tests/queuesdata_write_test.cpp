// Writing the rules service's queue and administrator lists back: a load, write and load again gives equal
// data (enciphered passwords with ";" and non-ASCII letters included, none in clear), entries this class
// does not understand survive, and the seven lists after adding, editing and deleting queues and
// administrators equal a golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "family/kyr/CKyrQueuesData.h"
#include "family/sysconfig/ItemCodec.h"
#include "platform/afx/AfxList.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Holds the seven lists in the order Initialise and GetQueueDataLists take them, so one object can
// be loaded from and stored into.
struct Lists {
  CStringList queues, admins, profiles, management, profile, alerts, audit;
  // Indexes the lists in that same order for loops and for Render's headings; it holds the
  // addresses of this object's own members, so a Lists is used in place and never copied.
  CStringList* All[7] = {&queues, &admins, &profiles, &management, &profile, &alerts, &audit};

  void Load(CKyrQueuesData& data) const {
    data.Initialise(queues, admins, profiles, management, profile, alerts, audit);
  }
  void Store(const CKyrQueuesData& data) {
    data.GetQueueDataLists(queues, admins, profiles, management, profile, alerts, audit);
  }
};

void Fill(CStringList& list, const std::vector<std::vector<std::wstring>>& entries) {
  for (const auto& fields : entries) list.AddTail(sysconfig::JoinFields(fields).c_str());
}

std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

// Appends to the list it is given and returns that list, so it can be written inline as an
// argument; it does not clear the list first, which is why the golden test calls RemoveAll after
// using none for bob.
CStringList& Of(std::initializer_list<const wchar_t*> items, CStringList& list) {
  for (const wchar_t* item : items) list.AddTail(item);
  return list;
}

// Everything the getters give, as text, to compare two objects.
std::wstring Dump(const CKyrQueuesData& data) {
  std::wostringstream out;
  CStringList names;
  data.GetQueueNames(names);
  for (const std::wstring& name : Lines(names)) {
    CStringList admins;
    CString management, profile, entry;
    // The getter would not be expected to write -7 or a flag of 2, so the text shows whether the
    // getter wrote these at all.
    int limit = -7;
    BOOL flag = 2;
    out << name << L"|" << data.GetQueuePath(name.c_str()).GetString() << L"|"
        << data.GetQueueAdmins(name.c_str(), admins) << L"|";
    for (const std::wstring& a : Lines(admins)) out << a << L",";
    // The entry is printed even when the getter reports false, so whatever it leaves behind is
    // compared too.
    out << L"|" << data.GetQueueManagement(name.c_str(), entry) << entry.GetString();
    out << L"|" << data.GetQueueManagementEntry(name.c_str(), management) << management.GetString();
    out << L"|" << data.GetQueueProfileEntry(name.c_str(), profile) << profile.GetString();
    out << L"|" << data.GetQueueLimitAlert(name.c_str(), limit, flag) << limit << flag;
    out << L"|" << data.IsAuditQueue(name.c_str()) << data.IsQueueInUseByAQM(name.c_str()) << L"\n";
  }
  CStringList adminNames;
  data.GetAdminNames(adminNames);
  for (const std::wstring& name : Lines(adminNames)) {
    CString password, email;
    DWORD permissions = 0;
    // The same starting values as above, so an untouched flag prints as 2 rather than 0 or 1.
    BOOL enabled = 2, messageAdmin = 2;
    CStringList queues;
    data.GetAdminData(name.c_str(), password, email, permissions, enabled, messageAdmin);
    data.GetAdminQueues(name.c_str(), queues);
    out << name << L"|" << password.GetString() << L"|" << email.GetString() << L"|" << permissions << L"|"
        << enabled << messageAdmin << L"|";
    for (const std::wstring& q : Lines(queues)) out << q << L",";
    out << L"\n";
  }
  // The totals come last, after every queue line and every administrator line.
  out << data.GetQueueManagementCount() << data.AnyUsersEnabled();
  return out.str();
}

class QueuesDataWrite : public ::testing::Test {
 protected:
  // Delay carries two fields this class does not read, one holding ";"; Gone exists only in the
  // admins and management lists; Spam has two alert rows; the queue list ends with an empty name.
  void SetUp() override {
    Fill(in_.queues, {{L"Isolate", L"/q/Isolate/"},
                      {L"Delay", L"/q/Delay/", L"kept", L"by;service"},
                      {L"Spam", L"/q/spam/"},
                      {L""}});
    Fill(in_.admins, {{L"Isolate", CKyrQueuesData::kAllUsers}, {L"Spam", L"ann"}, {L"Gone", L"ann"}});
    Fill(in_.management, {{L"Spam", L"3", L"1", L"Isolate"}, {L"Delay", L"1", L"0", L""}, {L"Gone", L"2", L"0"}});
    // Profile entries of both shapes: Delay with two times and seven fields, Spam with six fields.
    Fill(in_.profile, {{L"Delay", L"2", L"2", L"00:00", L"07:00", L"0", L""}, {L"Spam", L"1", L"0", L"6", L"30", L"1"}});
    Fill(in_.alerts, {{L"Spam", L"500", L"1"}, {L"Spam", L"7", L"0"}});
    Fill(in_.audit, {{L"Delay"}});
    // Added raw, without JoinFields, as an administrator profile that does not parse.
    in_.profiles.AddTail(L"broken;entry");
  }

  Lists in_;
};

TEST_F(QueuesDataWrite, LoadWriteLoadGivesEqualDataAndKeepsWhatItDoesNotRead) {
  CKyrQueuesData first;
  in_.Load(first);
  CStringList delay;
  // A password with ";", a backslash and non-ASCII letters, to check that encipherment and
  // escaping both survive the round trip.
  ASSERT_TRUE(first.AddAdmin(L"ann", L"pa;ss\\wörd ü", L"ann@example.test", 0x00060000, TRUE,
                             Of({L"Delay"}, delay), TRUE));
  Lists out;
  out.Store(first);
  CKyrQueuesData second;
  out.Load(second);
  // Comparing everything the getters return is the test that the load, write and load round trip
  // loses nothing.
  EXPECT_EQ(Dump(first), Dump(second));
  EXPECT_NE(Dump(first).find(L"ann|pa;ss\\wörd ü|"), std::wstring::npos);

  // No stored line may hold the password in clear, either as it was or with its backslash doubled
  // as escaping would write it.
  for (CStringList* list : out.All) {
    for (const std::wstring& line : Lines(*list)) {
      EXPECT_EQ(line.find(L"wörd"), std::wstring::npos) << line;
      EXPECT_EQ(line.find(L"ss\\\\w"), std::wstring::npos) << line;
    }
  }
  // Well-formed entries come back as they were; the unread ones after them, unchanged.
  EXPECT_EQ(Lines(out.queues), (std::vector<std::wstring>{L"Isolate;/q/Isolate/", L"Delay;/q/Delay/;kept;by\\;service",
                                                          L"Spam;/q/spam/", L""}));
  // Delay is written before Spam although Spam was loaded first, Delay keeps its empty last field,
  // and Gone, whose queue does not exist, follows them unchanged.
  EXPECT_EQ(Lines(out.management), (std::vector<std::wstring>{L"Delay;1;0;", L"Spam;3;1;Isolate", L"Gone;2;0"}));
  // Both Spam alert rows are kept, in their original order.
  EXPECT_EQ(Lines(out.alerts), (std::vector<std::wstring>{L"Spam;500;1", L"Spam;7;0"}));
  // The row added for ann's Delay queue sits after Isolate, with the Gone row kept last.
  EXPECT_EQ(Lines(out.admins),
            (std::vector<std::wstring>{std::wstring(L"Isolate;") + CKyrQueuesData::kAllUsers, L"Delay;ann",
                                       L"Spam;ann", L"Gone;ann"}));
  // Ann's new profile, then the unparsed "broken;entry" after it.
  ASSERT_EQ(out.profiles.GetCount(), 2);
  EXPECT_EQ(Lines(out.profiles)[1], L"broken;entry");

  // A third round changes nothing more.
  Lists again;
  // The second object, loaded from the written lists, must write them out identically, index by
  // index.
  again.Store(second);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Lines(*out.All[i]), Lines(*again.All[i])) << i;
}

// The editor form drops the queue name and reorders fields: "Spam;3;1;Isolate" becomes
// "3;Isolate;1", and "Delay;1;0;" becomes "1;0".
TEST_F(QueuesDataWrite, EditorFormsOfAutomation) {
  CKyrQueuesData data;
  in_.Load(data);
  CString management, profile;
  ASSERT_TRUE(data.GetQueueManagementEntry(L"Spam", management));
  EXPECT_EQ(std::wstring(management), L"3;Isolate;1");
  ASSERT_TRUE(data.GetQueueManagementEntry(L"Delay", management));
  EXPECT_EQ(std::wstring(management), L"1;0");
  ASSERT_TRUE(data.GetQueueProfileEntry(L"Spam", profile));
  // The profile editor form is the stored line without its name: "Spam;1;0;6;30;1" becomes
  // "1;0;6;30;1".
  EXPECT_EQ(std::wstring(profile), L"1;0;6;30;1");
  // Isolate has no management entry, so there is nothing to return.
  EXPECT_FALSE(data.GetQueueManagementEntry(L"Isolate", management));

  CStringList none;
  // Each case passes an editor form to AddQueue and gives the stored line expected; "3;Spam;0" is
  // stored as "New;3;0;Spam", with the target moved last. The forms "3;;1", "9;0" and "1" are
  // expected to be refused, with nothing stored.
  const struct {
    const wchar_t* management;
    BOOL added;
    const wchar_t* stored;
  } cases[] = {
      {L"3;Spam;0", TRUE, L"New;3;0;Spam"}, {L"3;Spam;1", TRUE, L"New;3;1;Spam"}, {L"1;1", TRUE, L"New;1;1"},
      {L"2;0", TRUE, L"New;2;0"},           {L"3;;1", FALSE, L""},                {L"9;0", FALSE, L""},
      {L"1", FALSE, L""},
  };
  for (const auto& c : cases) {
    // The form is narrowed one character at a time, which keeps it readable only because every
    // form here is ASCII.
    SCOPED_TRACE(testing::Message() << std::string(c.management, c.management + wcslen(c.management)));
    // A fresh object for each case, so "New" added by an earlier case does not make the name
    // taken.
    CKyrQueuesData copy;
    in_.Load(copy);
    EXPECT_EQ(copy.AddQueue(L"New", L"/q/new/", none, c.management, L"2;1;08:30;1", 10, TRUE, FALSE), c.added);
    CString stored;
    EXPECT_EQ(copy.GetQueueManagement(L"New", stored), c.added);
    if (c.added) {
      EXPECT_EQ(std::wstring(stored), c.stored);
      ASSERT_TRUE(copy.GetQueueManagementEntry(L"New", management));
      // The editor form read back equals exactly the form passed in.
      EXPECT_EQ(std::wstring(management), c.management);
    }
  }
  EXPECT_FALSE(data.AddQueue(L"Spam", L"/q/x/", none, L"", L"", 1, FALSE, FALSE)) << "names are unique";
  // An empty queue name is refused.
  EXPECT_FALSE(data.AddQueue(L"", L"/q/x/", none, L"", L"", 1, FALSE, FALSE));
}

// Reads the golden file whole from under AM_SOURCE_DIR; a file that cannot be opened gives an
// empty string, which then fails the comparison.
std::string ReadGolden(const char* name) {
  std::ifstream in(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "family/kyr/tests/golden" / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lists as the golden file holds them: a heading per list, one entry a line, the enciphered password
// and its key (random each time) shown as <cipher> and <key>.
std::string Render(const Lists& lists) {
  // Headings by index, in the same order as Lists::All.
  const char* headings[] = {"IsolateQueues",   "QueueAdmins",      "AdminProfile", "QueueManagement",
                            "QueueProfile",    "QueueAdminAlerts", "AuditQueues"};
  std::string out;
  for (int i = 0; i < 7; ++i) {
    out += std::string("[") + headings[i] + "]\n";
    for (const std::wstring& line : Lines(*lists.All[i])) {
      std::wstring shown = line;
      // Index 2 is the administrator profiles: only seven-field entries with a password are
      // masked, since cipher and key change on every run; carol's empty password and
      // "broken;entry" are shown as stored.
      if (i == 2) {
        std::vector<std::wstring> f = sysconfig::SplitFields(line);
        if (f.size() == 7 && !f[1].empty()) {
          f[1] = L"<cipher>";
          f[2] = L"<key>";
        }
        shown = sysconfig::JoinFields(f);
      }
      for (wchar_t ch : shown) {
        if (ch < 0x80) {
          out += static_cast<char>(ch);
        } else {
          out += "\\u" + std::to_string(static_cast<unsigned>(ch));
        }
      }
      out += "\n";
    }
  }
  return out;
}

TEST_F(QueuesDataWrite, ListsAfterAddEditAndDeleteEqualTheGolden) {
  CKyrQueuesData data;
  in_.Load(data);
  CStringList all, selected, none;
  Of({CKyrQueuesData::kAllUsers}, all);
  Of({L"ann", L"bob"}, selected);
  // Ann with no queues; bob with Spam; carol with an empty password and not enabled.
  ASSERT_TRUE(data.AddAdmin(L"ann", L"x", L"ann@example.test", 1, TRUE, none, TRUE));
  ASSERT_TRUE(data.AddAdmin(L"bob", L"secret;1", L"bob@example.test", 0xFFFF0000, TRUE, Of({L"Spam"}, none), FALSE));
  // Of appended Spam to none for bob, so it must be emptied before none means no queues again.
  none.RemoveAll();
  ASSERT_TRUE(data.AddAdmin(L"carol", L"", L"carol@example.test", 0x00020000, FALSE, none, TRUE));
  // Move To with the log flag off and on, Release and Delete, profiles of both types.
  ASSERT_TRUE(data.AddQueue(L"Held", L"/q/held/", selected, L"3;Spam;0", L"1;0;2;15;1", 100, TRUE, FALSE));
  ASSERT_TRUE(data.AddQueue(L"Target", L"/q/target/", none, L"", L"", 1, FALSE, FALSE));
  ASSERT_TRUE(data.AddQueue(L"Logged", L"/q/logged/", all, L"3;Target;1", L"2;2;06:00;18:30;0", 0, FALSE, FALSE));
  ASSERT_TRUE(data.AddQueue(L"Audit", L"/q/audit/", all, L"2;0", L"1;1;0;0;0", 10000, FALSE, TRUE));
  ASSERT_TRUE(data.AddQueue(L"Plain", L"/q/plain/", none, L"", L"", 10000, TRUE, FALSE));
  // Edit: deleted and added again with new values.
  ASSERT_TRUE(data.DeleteQueue(L"Plain"));
  ASSERT_TRUE(data.AddQueue(L"Plain", L"/q/plain2/", all, L"1;1", L"2;1;23:59;1", 20, TRUE, FALSE));
  // Delete Target: what moved into it moves into the isolate queue.
  EXPECT_TRUE(data.IsQueueInUseByAQM(L"Target"));
  // Both calls are needed: the test checks that Target is no longer in use only after
  // RemoveFromAQMTargetQs.
  ASSERT_TRUE(data.DeleteQueue(L"Target"));
  data.RemoveFromAQMTargetQs(L"Target");
  EXPECT_FALSE(data.IsQueueInUseByAQM(L"Target"));
  // The Gone entries left with Gone's name taken again are dropped.
  ASSERT_TRUE(data.AddQueue(L"Gone", L"/q/gone/", none, L"", L"", 5, FALSE, FALSE));
  ASSERT_TRUE(data.DeleteQueue(L"Gone"));
  ASSERT_TRUE(data.EnableAdmin(L"bob", FALSE));
  ASSERT_TRUE(data.DeleteAdmin(L"ann"));
  // A second delete of the same administrator reports false.
  EXPECT_FALSE(data.DeleteAdmin(L"ann"));
  // An administrator name that already exists is refused.
  EXPECT_FALSE(data.AddAdmin(L"bob", L"", L"", 0, TRUE, none, FALSE));

  Lists out;
  out.Store(data);
  const std::string rendered = Render(out);
  const std::string golden = ReadGolden("queues_after_edits.txt");
  // On a mismatch the rendered lists are written under AM_ROOT for comparison with the golden
  // file; the test still fails below.
  if (rendered != golden) {
    std::ofstream(std::filesystem::path(std::getenv("AM_ROOT")) / "queues_after_edits.txt") << rendered;
  }
  EXPECT_EQ(rendered, golden);

  CKyrQueuesData back;
  // Reloading the written lists checks that bob's password with ";" deciphers, and that his
  // disabled state and messageAdmin FALSE were written out.
  out.Load(back);
  CString password, email;
  DWORD permissions = 0;
  BOOL enabled = TRUE, messageAdmin = TRUE;
  ASSERT_TRUE(back.GetAdminData(L"bob", password, email, permissions, enabled, messageAdmin));
  EXPECT_EQ(std::wstring(password), L"secret;1");
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(messageAdmin);
}

TEST_F(QueuesDataWrite, DeletingTheIsolateQueueDropsTheAutomationThatMovedIntoIt) {
  CKyrQueuesData data;
  in_.Load(data);
  // Spam's management moves into Isolate, so the test expects both its management entry and its
  // profile to go, while Delay's entry, which names no target, stays.
  ASSERT_TRUE(data.DeleteQueue(L"Isolate"));
  data.RemoveFromAQMTargetQs(L"Isolate");
  CString entry;
  EXPECT_FALSE(data.GetQueueManagement(L"Spam", entry));
  EXPECT_FALSE(data.GetQueueProfile(L"Spam", entry));
  EXPECT_TRUE(data.GetQueueManagement(L"Delay", entry));
  EXPECT_EQ(data.GetQueueManagementCount(), 1);
}

// Dan's profile, written into a list, replaces the profiles of a second object loaded from the
// fixture, whose only profile is "broken;entry".
TEST_F(QueuesDataWrite, AdministratorProfilesReplacedFromAList) {
  CKyrQueuesData data;
  in_.Load(data);
  CStringList none;
  ASSERT_TRUE(data.AddAdmin(L"dan", L"pw", L"dan@example.test", 1, TRUE, none, FALSE));
  Lists out;
  out.Store(data);
  CKyrQueuesData other;
  in_.Load(other);
  other.SetAdminProfiles(out.profiles);
  CStringList names;
  other.GetAdminNames(names);
  EXPECT_EQ(Lines(names), std::vector<std::wstring>{L"dan"});
  Lists back;
  back.Store(other);
  // Writing the replaced profiles back gives the same list that was set.
  EXPECT_EQ(Lines(back.profiles), Lines(out.profiles));
}

}  // namespace AM_UNITY_ID
}  // namespace
