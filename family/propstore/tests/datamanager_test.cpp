// The data manager in memory and with the text file form: nodes and the map, replacing nodes, the file round
// trip, a hand-written file, damaged files, the manager as a nested object, and automatic refresh.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/tests/ConfigSamples.h"
#include "platform/win/InstallRoot.h"

namespace datamanager_test {

// Section names of the text file form; the hand-written file shows the map section is found even
// when written in lower case.
const wchar_t* const kData = L"[ConfigData]";
const wchar_t* const kMap = L"[ConfigDataMap]";

// A DataStore that counts its destructions in s_deleted, so a test can see when the manager
// deletes a store it owns; tests reset the count before use.
class CountingStore : public DataStore {
 public:
  ~CountingStore() override { ++s_deleted; }
  static int s_deleted;
};
int CountingStore::s_deleted = 0;

// Text-form files are kept in the install root's data folder.
std::string FilePath(const std::string& name) { return amwin::RootFolder("data") + "/" + name; }

std::wstring WidePath(const std::string& name) { return amwin::FromUtf8(FilePath(name)); }

void WriteFile(const std::string& name, const std::string& text) {
  // Binary mode, so the text is written byte for byte, keeping the CR LF pairs and the byte order
  // mark the tests include.
  std::ofstream out(FilePath(name), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(FilePath(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DataManagerTest, UpdateDataCreatesNodesThatGetDataStoreAndTheMapFind) {
  // false makes a manager without automatic refresh, like still in the refresh test.
  DataManager manager(false);
  IDataStore* store = nullptr;
  EXPECT_FALSE(manager.GetDataStore(L"SMTPReceiver", store));
  LONG number = -1;
  // An empty manager has neither nodes nor map entries.
  EXPECT_FALSE(manager.LookupConfigMap(L"SMTPReceiver", number));

  // UpdateData creates a missing node and its map entry; nodes are numbered 1, 2, … in the order
  // they were first created, as the lookups below show.
  EXPECT_TRUE(manager.UpdateData(L"SMTPReceiver", L"EnableDomainSubLookup", 1));
  EXPECT_TRUE(manager.UpdateData(L"SMTPReceiver", L"Name", L"first"));
  // Writing Name again replaces its value instead of adding to it, so the store holds one Name
  // item.
  EXPECT_TRUE(manager.UpdateData(L"SMTPReceiver", L"Name", CString(L"second")));
  EXPECT_TRUE(manager.UpdateData(L"CertificateManagement", L"CertificateInstalled", 0));
  ASSERT_TRUE(manager.GetDataStore(L"SMTPReceiver", store));
  EXPECT_EQ(samples::DescribeStore(*store), "EnableDomainSubLookup=1[1] i1;Name=2[1] s6:115,101,99,111,110,100,;");
  EXPECT_TRUE(manager.LookupConfigMap(L"SMTPReceiver", number));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(manager.LookupConfigMap(L"CertificateManagement", number));
  EXPECT_EQ(number, 2);
  // A null or empty node name is refused.
  EXPECT_FALSE(manager.UpdateData(nullptr, L"Key", 1));
  EXPECT_FALSE(manager.UpdateData(L"", L"Key", 1));
  EXPECT_FALSE(manager.GetDataStore(nullptr, store));
}

// SetNodeData takes ownership of the store it is given, whether it accepts it or refuses it.
TEST(DataManagerTest, SetNodeDataReplacesAMappedNodeAndOwnsTheStore) {
  CountingStore::s_deleted = 0;
  DataManager manager;
  manager.UpdateData(L"CertificateManagement", L"Old", 1);
  LONG number = 0;
  ASSERT_TRUE(manager.LookupConfigMap(L"CertificateManagement", number));

  auto* replacement = new CountingStore;
  replacement->AddData(L"CertificateInstalled", 1);
  EXPECT_TRUE(manager.SetNodeData(number, replacement));
  EXPECT_TRUE(manager.SetNodeData(number, replacement));  // itself again: kept, not deleted
  IDataStore* store = nullptr;
  ASSERT_TRUE(manager.GetDataStore(L"CertificateManagement", store));
  EXPECT_EQ(store, replacement);
  EXPECT_EQ(CountingStore::s_deleted, 0);

  // A number that is not in the map is refused, and the new store is deleted at once, so s_deleted
  // becomes 1.
  EXPECT_FALSE(manager.SetNodeData(number + 5, new CountingStore));  // not in the map
  EXPECT_EQ(CountingStore::s_deleted, 1);
  // A null store is refused.
  EXPECT_FALSE(manager.SetNodeData(number, nullptr));
  // A plain DataStore replaces the CountingStore, and the old one is deleted, bringing the count
  // to 2.
  EXPECT_TRUE(manager.SetNodeData(number, new DataStore));
  EXPECT_EQ(CountingStore::s_deleted, 2);  // the replaced node went
}

TEST(DataManagerTest, FileFormRoundTripsEveryKindOfValue) {
  DataManager manager;
  samples::FillSample(manager, 5);
  manager.UpdateData(L"Node with \"quotes\" and spaces", L"Key with spaces", L"tab\there\r\nand \u00fc\U0001F600");
  IDataStore* store = nullptr;
  ASSERT_TRUE(manager.GetDataStore(L"SMTPReceiver", store));
  COleDateTime fractional;
  // m_dt counts days, so the fraction 0.123456789 of a day is 10666.6665696 seconds, a time with a
  // fraction of a second that the file form must not round.
  fractional.m_dt = 45351.123456789;  // not a whole second: kept exactly
  store->SetData(L"Fractional", fractional);
  COleDateTime nullDate;
  // A date with null status has no value and must load back null.
  nullDate.SetStatus(COleDateTime::null);
  store->SetData(L"NullDate", nullDate);
  // Control characters 0x01, 0x1F and 0x7F must survive the text form.
  store->SetData(L"Control", L"\x01\x1f\x7f");
  ASSERT_EQ(manager.SaveConfigData(WidePath("export.cfg").c_str(), kData), 1) << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());

  std::string text = ReadFile("export.cfg");
  // The written text quotes the map name, starts each node with "node" and its number, and writes
  // a whole-second date as date and time joined by T.
  EXPECT_NE(text.find("\"SMTPReceiver\" = 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nnode 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Since\" date 2005-02-28T12:01:15\n"), std::string::npos) << text;

  DataManager loaded;
  ASSERT_EQ(loaded.LoadConfigData(WidePath("export.cfg").c_str(), kData, kMap, 270), 1)
      << amwin::ToUtf8(loaded.GetLastErrorText().GetStdString());
  EXPECT_EQ(samples::DescribeManager(loaded), samples::DescribeManager(manager));
}

TEST(DataManagerTest, AnAdministratorsHandWrittenFileLoads) {
  WriteFile("hand.cfg",
            "\xEF\xBB\xBF# kept by hand\r\n"
            "[Other]\n"
            "ignored lines = 5\n"
            "[configdatamap]\n"
            "SMTPReceiver = 10\n"
            "  \"Log Object\"=11  \n"
            "[ConfigData]\n"
            "node 10\n"
            "  EnableDomainSubLookup int 1\n"
            "\"DomainSubList\" string \"a.example;b.example\"   \"c.example\"\n"
            "\"Empty\" string\n"
            "Ratio float -1.5e3\n"
            "\"Since\" date 2024-02-29T12:30:15\n"
            "node 11\n"
            "\"LogName\" string \"receive \\\"log\\\"\\u{e9}\"\n");
  DataManager manager;
  ASSERT_EQ(manager.LoadConfigData(WidePath("hand.cfg").c_str(), kData, kMap, 270), 1)
      << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());
  IDataStore* store = nullptr;
  ASSERT_TRUE(manager.GetDataStore(L"SMTPReceiver", store));
  LONG number = 0;
  EXPECT_TRUE(manager.LookupConfigMap(L"SMTPReceiver", number));
  EXPECT_EQ(number, 10);
  // Five keys in node 10: the int, the two-item string, the empty string, the float and the date.
  EXPECT_EQ(store->GetCount(), 5);
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(store->GetData(L"EnableDomainSubLookup", value));
  bool enabled = false;
  POSITION pos = nullptr;
  // An int of 1 reads as true through GetBool.
  EXPECT_EQ(value->GetBool(pos, enabled), 1);
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(store->GetData(L"DomainSubList", value));
  CString text;
  pos = nullptr;
  ASSERT_EQ(value->GetString(pos, text), 1);
  EXPECT_EQ(text, CString(L"a.example;b.example"));
  // The second quoted item on the line is the value's second item; after reading it the cursor is
  // null.
  ASSERT_EQ(value->GetNextString(pos, text), 1);
  EXPECT_EQ(text, CString(L"c.example"));
  EXPECT_EQ(pos, nullptr);
  ASSERT_TRUE(store->GetData(L"Empty", value));
  // A string key with nothing after it loads with zero items.
  EXPECT_EQ(value->GetCount(), 0);
  ASSERT_TRUE(store->GetData(L"Ratio", value));
  double d = 0;
  pos = nullptr;
  EXPECT_EQ(value->GetFloat(pos, d), 1);
  EXPECT_EQ(d, -1500.0);
  ASSERT_TRUE(store->GetData(L"Since", value));
  COleDateTime date;
  pos = nullptr;
  EXPECT_EQ(value->GetDate(pos, date), 1);
  // 2024-02-29 is a real leap day, unlike the 2023 date that the damaged-file test refuses.
  EXPECT_EQ(date, COleDateTime(2024, 2, 29, 12, 30, 15));
  ASSERT_TRUE(manager.GetDataStore(L"Log Object", store));
  ASSERT_TRUE(store->GetData(L"LogName", value));
  pos = nullptr;
  EXPECT_EQ(value->GetString(pos, text), 1);
  EXPECT_EQ(text, CString(L"receive \"log\"\u00e9"));
}

TEST(DataManagerTest, DamagedFilesFailWithTheLineAndKeepWhatWasLoaded) {
  struct Case {
    const char* what;
    const char* text;
    const char* reason;  // part of the error text
  };
  const Case cases[] = {
      {"no data section", "[ConfigDataMap]\nA = 1\n", "no section"},
      {"value before node", "[ConfigData]\n\"K\" int 1\n", "line 2"},
      {"unknown type", "[ConfigData]\nnode 1\n\"K\" integer 1\n", "line 3"},
      {"not an integer", "[ConfigData]\nnode 1\n\"K\" int 1x\n", "line 3"},
      {"integer overflow", "[ConfigData]\nnode 1\n\"K\" int 2147483648\n", "line 3"},
      {"unterminated string", "[ConfigData]\nnode 1\n\"K\" string \"abc\n", "line 3"},
      {"bad escape", "[ConfigData]\nnode 1\n\"K\" string \"a\\qb\"\n", "line 3"},
      {"impossible date", "[ConfigData]\nnode 1\n\"K\" date 2023-02-29T00:00:00\n", "line 3"},
      {"key twice", "[ConfigData]\nnode 1\n\"K\" int 1\n\"K\" int 2\n", "line 4"},
      {"node twice", "[ConfigData]\nnode 1\nnode 1\n", "line 3"},
      {"bad node number", "[ConfigData]\nnode one\n", "line 2"},
      {"map without number", "[ConfigDataMap]\nA = x\n[ConfigData]\n", "line 2"},
      {"map name twice", "[ConfigDataMap]\nA = 1\nA = 2\n[ConfigData]\n", "line 3"},
      {"unknown object class", "[ConfigData]\nnode 1\n\"K\" object NoSuchClass:AAAA\n", "line 3"},
      {"damaged base64", "[ConfigData]\nnode 1\n\"K\" object DataStore:A*==\n", "line 3"},
  };
  DataManager manager;
  // The manager already holds a node, and each failed load must leave exactly that.
  manager.UpdateData(L"Kept", L"Value", 1);
  std::string before = samples::DescribeManager(manager);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("damaged.cfg", c.text);
    EXPECT_EQ(manager.LoadConfigData(WidePath("damaged.cfg").c_str(), kData, kMap, 270), 0);
    EXPECT_NE(amwin::ToUtf8(manager.GetLastErrorText().GetStdString()).find(c.reason), std::string::npos)
        << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());
    EXPECT_EQ(samples::DescribeManager(manager), before);
  }
  // A missing file and a null source fail the same way without changing the manager.
  EXPECT_EQ(manager.LoadConfigData(WidePath("no-such-file.cfg").c_str(), kData, kMap, 270), 0);
  EXPECT_EQ(manager.LoadConfigData(nullptr, kData, kMap, 270), 0);
  EXPECT_EQ(samples::DescribeManager(manager), before);
}

TEST(DataManagerTest, AManagerTravelsAsANestedObjectOfAnAnswer) {
  // The manager travels as an object value inside a DataStore, turned into bytes and rebuilt; the
  // copy handed to answer is owned by answer from then on.
  DataManager manager;
  samples::FillSample(manager, 2);
  DataStore answer;
  auto* copy = new DataManager;
  ASSERT_TRUE(copy->Copy(manager));
  answer.AddData(L"ResponseType", 28);
  answer.AddData(L"Param", copy);
  std::vector<BYTE> bytes;
  ASSERT_TRUE(answer.SerializeToBytes(bytes));

  DataStore received;
  ASSERT_TRUE(received.SerializeFromBytes(bytes.data(), bytes.size()));
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(received.GetData(L"Param", value));
  CObject* object = nullptr;
  POSITION pos = nullptr;
  // GetObject with DataManager's runtime class succeeds only if the rebuilt object is a
  // DataManager.
  ASSERT_EQ(value->GetObject(pos, RUNTIME_CLASS(DataManager), object), 1);
  EXPECT_EQ(samples::DescribeManager(*static_cast<DataManager*>(object)), samples::DescribeManager(manager));
}

TEST(DataManagerTest, AutoRefreshSeesAnotherSaveAndKeepsNodePointers) {
  std::wstring path = WidePath("shared.cfg");
  DataManager writer;
  samples::FillSample(writer, 1);
  ASSERT_EQ(writer.SaveConfigData(path.c_str(), kData), 1);

  // watcher refreshes itself when the file changes; still does not and has to be asked.
  DataManager watcher(true);
  DataManager still(false);
  ASSERT_EQ(watcher.LoadConfigData(path.c_str(), kData, kMap, 270), 1);
  ASSERT_EQ(still.LoadConfigData(path.c_str(), kData, kMap, 270), 1);
  IDataStore* before = nullptr;
  // The node pointer taken before the other save; the refresh must update that same store in
  // place, so the pointer matches the one read afterwards.
  ASSERT_TRUE(watcher.GetDataStore(L"SMTPReceiver", before));

  writer.Reset();
  samples::FillSample(writer, 2);
  ASSERT_EQ(writer.SaveConfigData(path.c_str(), kData), 1);

  IDataStore* after = nullptr;
  ASSERT_TRUE(watcher.GetDataStore(L"SMTPReceiver", after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(samples::DescribeManager(watcher), samples::DescribeManager(writer));
  // Without refresh, still keeps the first save.
  EXPECT_NE(samples::DescribeManager(still), samples::DescribeManager(writer));
  // RefreshIfChanged returns 1 when it takes in the change.
  ASSERT_EQ(still.RefreshIfChanged(), 1);
  EXPECT_EQ(samples::DescribeManager(still), samples::DescribeManager(writer));
}

}  // namespace datamanager_test
