// The store values a take-back resets, on a small configuration file standing in for the store: the default
// configuration's own file, with every value that leads somewhere replaced by one another user chose, comes back
// as the default configuration wherever it seeds one; values it does not seed are removed wherever they are (an
// unmapped node, a store nested in a value); the administrator's other values stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "family/certstore/StoreValues.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/AfxList.h"

namespace {

// Passed with kMap to every LoadConfigData call here, and alone to SaveConfigData, as the section
// the store is read from and written to.
constexpr wchar_t kData[] = L"[ConfigData]";
constexpr wchar_t kMap[] = L"[ConfigDataMap]";
// Written over every seeded value and into the planted nodes, so a value that still holds it after
// the reset shows that the reset missed it.
constexpr wchar_t kPlanted[] = L"/proc/1/root/etc";

// Turns a lookup into text that EXPECT_EQ can compare. A missing node or key gives "<absent>". A
// value whose GetString returns zero gives "<not a string>". Otherwise it gives the stored text,
// so a removed value and a changed value show up differently in a failure.
CString Text(const DataManager& config, LONG node, LPCWSTR key) {
  IDataStore* store = nullptr;
  IDataStoreData* value = nullptr;
  CString text;
  if (!config.GetNodeData(node, store) || !store->GetData(key, value)) return L"<absent>";
  POSITION pos = nullptr;
  if (value->GetString(pos, text) == 0) return L"<not a string>";
  return text;
}

class StoreValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp replaces the X's in place, so afterwards pattern names the created file; only that
    // name is kept.
    char pattern[] = "/tmp/storevalues-XXXXXX";
    ASSERT_NE(::mkstemp(pattern), -1);
    file_ = pattern;
    // defaults_ is the expectation in every test: each test copies it, changes the copy, and
    // compares after_ with it.
    ASSERT_NE(defaults_.LoadConfigData(AM_SOURCE_CONFIG, kData, kMap, 270), 0);
  }
  void TearDown() override { ::unlink(file_.c_str()); }

  // Saves planted into the temporary file, runs the reset on that file, and reloads the result
  // into after_. It returns the list the reset filled. It uses EXPECT rather than ASSERT because
  // gtest's ASSERT macros can only return from functions that return void.
  std::vector<std::string> Reset(DataManager& planted) {
    // Copies the path byte by byte into wide characters, which is enough for the plain pattern
    // that mkstemp fills in.
    const std::wstring source(file_.begin(), file_.end());
    EXPECT_NE(planted.SaveConfigData(source.c_str(), kData), 0);
    std::vector<std::string> reset;
    std::string error;
    EXPECT_TRUE(certstore::StoreValues::Reset(source, reset, error)) << error;
    EXPECT_NE(after_.LoadConfigData(source.c_str(), kData, kMap, 270), 0);
    return reset;
  }

  std::string file_;
  DataManager defaults_;
  DataManager after_;
};

// Overwrites, in every node of the default configuration, each value whose key LeadsSomewhere with
// kPlanted. The reset must then report exactly that many values, and each must read back as the
// default's text.
TEST_F(StoreValuesTest, EverySeededValueComesBackAsTheDefaultConfigurationHasIt) {
  DataManager planted;
  ASSERT_TRUE(planted.Copy(defaults_));
  struct Seeded {
    LONG node;
    CString key;
    CString text;
  };
  std::vector<Seeded> seeded;
  // Keys are enumerated from the planted copy, while the expected texts come from defaults_, which
  // is never changed.
  for (const LONG node : defaults_.GetNodeNumbers()) {
    IDataStore* store = nullptr;
    ASSERT_TRUE(planted.GetNodeData(node, store));
    for (int n = 0; n < store->GetCount(); ++n) {
      CString key;
      IDataStoreData* value = nullptr;
      ASSERT_TRUE(store->EnumData(n, key, value));
      if (certstore::StoreValues::LeadsSomewhere(key.GetString())) seeded.push_back({node, key, Text(defaults_, node, key)});
    }
  }
  // Keeps the test from passing with nothing checked if LeadsSomewhere stopped matching: at least
  // eight values must be seeded.
  ASSERT_GE(seeded.size(), 8u) << "the default configuration seeds the folders and the receive log's name";
  for (const Seeded& value : seeded) {
    IDataStore* store = nullptr;
    ASSERT_TRUE(planted.GetNodeData(value.node, store));
    ASSERT_TRUE(store->SetData(value.key, kPlanted));
  }
  const std::vector<std::string> reset = Reset(planted);
  // One report per overwritten value: a value reported twice, or an extra value reported, changes
  // the count.
  EXPECT_EQ(seeded.size(), reset.size());
  for (const Seeded& value : seeded) {
    EXPECT_EQ(value.text, Text(after_, value.node, value.key)) << value.node;
  }
  // Nothing else moved: a domain, a port.
  EXPECT_EQ(Text(defaults_, 1, L"ProtectedDomains"), Text(after_, 1, L"ProtectedDomains"));
}

TEST_F(StoreValuesTest, ValuesWithoutADefaultAreRemovedWhereverTheyStand) {
  DataManager planted;
  ASSERT_TRUE(planted.Copy(defaults_));
  IDataStore* node = nullptr;
  // A node reached by name, whose number is found again through LookupConfigMap after the reload.
  // Its LDAPServer and the nested Server are expected to stay, while the nested CACertFile is
  // expected to go.
  ASSERT_TRUE(planted.AddNode(L"LDAP:corp", node));
  // A store held as a value, to show that the reset looks inside nested stores.
  auto* nested = new DataStore;
  ASSERT_TRUE(nested->AddData(L"CACertFile", kPlanted));
  ASSERT_TRUE(nested->AddData(L"Server", L"ldap.example.test"));
  ASSERT_TRUE(node->AddData(L"Profile", nested));
  ASSERT_TRUE(node->AddData(L"LDAPServer", L"ldap.example.test"));
  ASSERT_TRUE(planted.GetNodeData(4, node));
  CStringList queues;
  queues.AddTail(L"Quarantine;/proc/1/cwd");
  ASSERT_TRUE(node->SetData(L"IsolateQueues", queues));
  ASSERT_TRUE(node->SetData(L"BadFilesPath", kPlanted));
  ASSERT_TRUE(planted.GetNodeData(1, node));
  ASSERT_TRUE(node->SetData(L"DSN", L"ORDAConfig;DRIVER={/tmp/libevil.so}"));
  ASSERT_TRUE(node->SetData(L"ProtectedDomains", L"planted.test"));
  // A node no map entry names, read by number: only the text form makes one.
  const std::wstring source(file_.begin(), file_.end());
  ASSERT_NE(planted.SaveConfigData(source.c_str(), kData), 0);
  // The nodes are appended after the save so that the reload below reads nodes 71 and 72 along
  // with what was saved.
  FILE* f = std::fopen(file_.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("node 71\n\"LogName\" string \"ORDALog -o /tmp/x\"\n\"LogMask\" int 8\n"
             "node 72\n\"LogName\" string \"receive\"\n", f);
  std::fclose(f);
  const LONG unmapped = 71;
  // The reload is needed because Reset saves planted over the file again; without it the appended
  // nodes would be lost.
  ASSERT_NE(planted.LoadConfigData(source.c_str(), kData, kMap, 270), 0);
  Reset(planted);
  struct Case {
    LONG node;
    const wchar_t* key;
    const wchar_t* after;
  };
  LONG ldap = 0;
  // Looked up in after_, because the map there decides the node's number after the round trip.
  ASSERT_TRUE(after_.LookupConfigMap(L"LDAP:corp", ldap));
  const Case cases[] = {
      {4, L"IsolateQueues", L"<absent>"},   {4, L"BadFilesPath", L"<absent>"},
      {1, L"DSN", L"<absent>"},             {unmapped, L"LogName", L"<absent>"},
      {1, L"ProtectedDomains", L"planted.test"}, {ldap, L"LDAPServer", L"ldap.example.test"},
      {72, L"LogName", L"receive"},  // the default configuration's own text
  };
  for (const Case& c : cases) EXPECT_EQ(CString(c.after), Text(after_, c.node, c.key)) << c.node;
  IDataStore* store = nullptr;
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(after_.GetNodeData(unmapped, store));
  // LogMask, an integer, stays in node 71 although its LogName went, so the reset removes single
  // values and not whole nodes.
  EXPECT_EQ(IDataStoreData::dtInteger, store->GetDataType(L"LogMask"));
  ASSERT_TRUE(after_.GetNodeData(ldap, store));
  ASSERT_TRUE(store->GetData(L"Profile", value));
  CObject* object = nullptr;
  POSITION pos = nullptr;
  // Profile must still hold a store: the reset removes values inside it rather than dropping the
  // whole value.
  ASSERT_EQ(1, value->GetObject(pos, RUNTIME_CLASS(IDataStore), object));
  auto* profile = static_cast<IDataStore*>(object);
  EXPECT_EQ(IDataStoreData::dtNone, profile->GetDataType(L"CACertFile"));
  EXPECT_EQ(IDataStoreData::dtString, profile->GetDataType(L"Server"));
}

// An unchanged copy of the default configuration must come back with nothing reported.
TEST_F(StoreValuesTest, AStoreAsTheDefaultConfigurationHasItIsLeftAlone) {
  DataManager planted;
  ASSERT_TRUE(planted.Copy(defaults_));
  EXPECT_TRUE(Reset(planted).empty());
}

}  // namespace
