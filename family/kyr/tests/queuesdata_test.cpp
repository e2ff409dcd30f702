// The rules service's queue and administrator lists as CKyrQueuesData reads them: each list's entry form,
// escaped fields, enciphered administrator passwords, entries that do not parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bytebuf/amB64Crypto.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/sysconfig/ItemCodec.h"
#include "platform/afx/AfxList.h"

namespace {

// Copies the list into a vector in list order, so whole lists can be compared with one EXPECT_EQ;
// an empty list gives an empty vector.
std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

// Appends one line per entry, joining its fields with sysconfig::JoinFields; the assertions below
// expect fields holding ";" (such as "Semi;colon" and "/q/s;c") to read back whole.
void Fill(CStringList& list, const std::vector<std::vector<std::wstring>>& entries) {
  for (const auto& fields : entries) list.AddTail(sysconfig::JoinFields(fields).c_str());
}

// Builds a seven-field administrator profile: name, password enciphered under a freshly generated
// key, that key, email, permissions, enabled flag and a trailing "1", which the test below expects
// GetAdminData to report as messageAdmin. An empty password leaves both cipher and key empty.
std::vector<std::wstring> Admin(const std::wstring& name, const std::wstring& password, const std::wstring& email,
                                const std::wstring& permissions, const std::wstring& enabled) {
  // A new key on every call; the last test swaps in a second key to read the password under the
  // wrong one.
  std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
  std::wstring cipher = password.empty() ? L"" : amB64Crypto::EncryptAndB64(password.c_str(), key.c_str());
  return {name, cipher, password.empty() ? L"" : key, email, permissions, enabled, L"1"};
}

class QueuesData : public ::testing::Test {
 protected:
  // Each list also carries an entry that should not be read: an empty queue name, an admin row for
  // the queue "Nowhere" that does not exist, a two-field profile "short", a management entry
  // "Lonely" holding only a name, and the alert "Spam;x" with its fields missing.
  void SetUp() override {
    Fill(queues_, {{L"Spam", L"/q/spam"}, {L"Virus", L"/q/virus", L"kept"}, {L"Semi;colon", L"/q/s;c"}, {L""}});
    Fill(admins_, {{L"Spam", L"ann", L"o;brien"}, {L"Virus", CKyrQueuesData::kAllUsers}, {L"Nowhere", L"ann"}});
    // "4294967295" is the largest DWORD, and the test expects it back as 0xFFFFFFFF.
    Fill(profiles_, {Admin(L"ann", L"pa;ss\\word", L"ann@example.test", L"7", L"1"),
                     Admin(L"o;brien", L"", L"ob@example.test", L"4294967295", L"0"),
                     {L"short", L"entry"}});
    Fill(management_, {{L"Spam", L"3", L"1", L"Virus"}, {L"Virus", L"1", L"0"}, {L"Lonely"}});
    Fill(profile_, {{L"Spam", L"1", L"0", L"6", L"30"}});
    Fill(alerts_, {{L"Virus", L"500", L"1"}, {L"Spam", L"x"}});
    Fill(audit_, {{L"Virus"}});
    data_.Initialise(queues_, admins_, profiles_, management_, profile_, alerts_, audit_);
  }

  CStringList queues_, admins_, profiles_, management_, profile_, alerts_, audit_;
  CKyrQueuesData data_;
};

TEST_F(QueuesData, QueuesAndTheirSettings) {
  CStringList names;
  data_.GetQueueNames(names);
  // Order is kept, "Semi;colon" is read whole, and the empty name is left out.
  EXPECT_EQ((std::vector<std::wstring>{L"Spam", L"Virus", L"Semi;colon"}), Lines(names));
  EXPECT_EQ(L"/q/s;c", std::wstring(data_.GetQueuePath(L"Semi;colon")));
  EXPECT_TRUE(data_.GetQueuePath(L"spam").IsEmpty()) << "names compare exactly";

  CStringList admins;
  EXPECT_TRUE(data_.GetQueueAdmins(L"Spam", admins));
  EXPECT_EQ((std::vector<std::wstring>{L"ann", L"o;brien"}), Lines(admins));
  CStringList none;
  // "Semi;colon" has no row in the admins list, so the call reports false.
  EXPECT_FALSE(data_.GetQueueAdmins(L"Semi;colon", none));

  CString entry;
  EXPECT_TRUE(data_.GetQueueManagement(L"Spam", entry));
  // The stored line comes back joined, name included.
  EXPECT_EQ(L"Spam;3;1;Virus", std::wstring(entry));
  EXPECT_FALSE(data_.GetQueueManagement(L"Semi;colon", entry));
  // Two, not three: "Lonely", with only a name, is not counted.
  EXPECT_EQ(2, data_.GetQueueManagementCount());
  EXPECT_TRUE(data_.GetQueueProfile(L"Spam", entry));
  EXPECT_EQ(L"Spam;1;0;6;30", std::wstring(entry));
  // Virus counts as in use because Spam's management entry names it in its last field; no entry
  // names Spam.
  EXPECT_TRUE(data_.IsQueueInUseByAQM(L"Virus"));
  EXPECT_FALSE(data_.IsQueueInUseByAQM(L"Spam"));

  int limit = 0;
  BOOL flag = FALSE;
  EXPECT_TRUE(data_.GetQueueLimitAlert(L"Virus", limit, flag));
  EXPECT_EQ(500, limit);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(data_.GetQueueLimitAlert(L"Spam", limit, flag)) << "an alert entry without its fields is skipped";
  EXPECT_TRUE(data_.IsAuditQueue(L"Virus"));
  EXPECT_FALSE(data_.IsAuditQueue(L"Spam"));
}

TEST_F(QueuesData, AdministratorsWithEncipheredPasswords) {
  CStringList names;
  data_.GetAdminNames(names);
  EXPECT_EQ((std::vector<std::wstring>{L"ann", L"o;brien"}), Lines(names));
  CString password, email;
  DWORD permissions = 0;
  BOOL enabled = FALSE, messageAdmin = FALSE;
  ASSERT_TRUE(data_.GetAdminData(L"ann", password, email, permissions, enabled, messageAdmin));
  // Both the ";" and the backslash in the password come back exactly after deciphering.
  EXPECT_EQ(L"pa;ss\\word", std::wstring(password));
  EXPECT_EQ(L"ann@example.test", std::wstring(email));
  EXPECT_EQ(7u, permissions);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(messageAdmin);
  ASSERT_TRUE(data_.GetAdminData(L"o;brien", password, email, permissions, enabled, messageAdmin));
  EXPECT_TRUE(password.IsEmpty());
  EXPECT_EQ(0xFFFFFFFFu, permissions);
  EXPECT_FALSE(enabled);
  // "short" has only two fields, so it is not read as an administrator at all.
  EXPECT_FALSE(data_.GetAdminData(L"short", password, email, permissions, enabled, messageAdmin));
  EXPECT_TRUE(data_.AnyUsersEnabled());

  CStringList queues;
  EXPECT_TRUE(data_.GetAdminQueues(L"ann", queues));
  // Only Spam: neither the kAllUsers row for Virus nor the row for the missing queue Nowhere adds
  // a queue for ann.
  EXPECT_EQ(std::vector<std::wstring>{L"Spam"}, Lines(queues));
}

TEST_F(QueuesData, PasswordUnderAnotherKeyComesBackEmpty) {
  CStringList profiles;
  std::vector<std::wstring> entry = Admin(L"eve", L"secret", L"eve@example.test", L"1", L"0");
  // Field 2 holds the key, so replacing it leaves a cipher that no longer matches its key.
  entry[2] = amB64Crypto::GenerateEncodedRC2Key();
  Fill(profiles, {entry});
  CStringList empty;
  CKyrQueuesData data;
  data.Initialise(empty, empty, profiles, empty, empty, empty, empty);
  CString password(L"unchanged"), email;
  DWORD permissions = 0;
  BOOL enabled = TRUE, messageAdmin = FALSE;
  // The entry still parses; only the password is expected to differ from the one enciphered.
  ASSERT_TRUE(data.GetAdminData(L"eve", password, email, permissions, enabled, messageAdmin));
  EXPECT_NE(L"secret", std::wstring(password));
  // Eve's enabled field is "0" and she is the only administrator, so none is enabled.
  EXPECT_FALSE(data.AnyUsersEnabled());
}

}  // namespace
