// The footer settings record against its storage: chunked footer text, switches and query tables, through
// an in-memory data store and through the embedded SQLite configuration store (saved and loaded again).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "footerplugin/CFooter.h"
#include "platform/win/Utf8.h"

namespace footer_storage_test {

// A text that comes back different when any two chunks trade places: no period, non-ASCII letters included.
CString Text(int length) {
  // The letters are picked by a multiply-add generator that wraps modulo 2^32 and is seeded from
  // the length, so the same length always yields the same text. That is what lets a test build
  // Text(n) a second time and compare it with what was read back. The count leaves out the
  // terminating null, so the null is never picked.
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789 <>&\u00e9\u20ac\u00df";
  const int count = static_cast<int>(sizeof(kLetters) / sizeof(kLetters[0])) - 1;
  std::wstring text;
  uint32_t state = 12345u + static_cast<uint32_t>(length);
  for (int i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // The upper bits of the state choose the letter; with 43 letters, each index lies in 0..42.
    text += kLetters[(state >> 16) % static_cast<uint32_t>(count)];
  }
  return CString(text.c_str());
}

// Returns no values when the key is absent. Each item must read back as a string; any that does
// not is reported by item index.
std::vector<std::wstring> Values(IDataStore& store, const wchar_t* key) {
  std::vector<std::wstring> values;
  IDataStoreData* value = nullptr;
  if (!store.GetData(key, value)) return values;
  CString text;
  for (int i = 0; i < value->GetCount(); ++i) {
    EXPECT_TRUE(value->ItemString(i, text)) << "item " << i << " is not a string";
    values.push_back(text.GetStdString());
  }
  return values;
}

void Put(IDataStore& store, const wchar_t* key, const std::vector<std::wstring>& values) {
  // Deleting first makes the given values replace whatever the key held instead of being appended
  // to it.
  store.DeleteData(key);
  for (const std::wstring& value : values) ASSERT_TRUE(store.AddData(key, value.c_str()));
}

std::string Utf8(const std::wstring& text) { return amwin::ToUtf8(text); }

// Where a saved rule's values are read back from: the store written to, or a store that went through the
// SQLite configuration database and was loaded anew.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual IDataStore& Store() = 0;
  // The store as a later reader sees it.
  virtual IDataStore& Reopen() = 0;
};

class MemoryBackend : public Backend {
 public:
  // Writes and later reads use the same in-memory store, so Reopen sees every write at once.
  IDataStore& Store() override { return m_store; }
  IDataStore& Reopen() override { return m_store; }

 private:
  DataStore m_store;
};

class SqliteBackend : public Backend {
 public:
  // Hands out the store of node kNode from the writer. Each test gets a fresh backend from SetUp,
  // so this is asked for once per backend.
  IDataStore& Store() override {
    IDataStore* store = nullptr;
    EXPECT_TRUE(m_writer.AddNode(kNode, store));
    return *store;
  }
  IDataStore& Reopen() override {
    // Saving and then loading into a new DataManager makes the read side see only what went
    // through the configuration database.
    EXPECT_EQ(m_writer.SaveConfigData(kSource, kSection), 1) << Utf8(m_writer.GetLastErrorText().GetStdString());
    m_reader = std::make_unique<DataManager>();
    EXPECT_EQ(m_reader->LoadConfigData(kSource, kSection, L"[ConfigDataMap]", 270), 1)
        << Utf8(m_reader->GetLastErrorText().GetStdString());
    IDataStore* store = nullptr;
    EXPECT_TRUE(m_reader->GetDataStore(kNode, store));
    static DataStore empty;
    // If the node was not found, the failure is already reported above, and an empty static store
    // is returned so that the caller never dereferences null.
    return store != nullptr ? *store : empty;
  }

 private:
  static constexpr const wchar_t* kSource = L"DSN=FooterRules;";
  static constexpr const wchar_t* kSection = L"[ConfigData]";
  static constexpr const wchar_t* kNode = L"Rule 7";
  DataManager m_writer;
  std::unique_ptr<DataManager> m_reader;
};

class FooterStorageTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Any parameter other than "sqlite" selects the in-memory store.
    if (std::string(GetParam()) == "sqlite") {
      backend = std::make_unique<SqliteBackend>();
    } else {
      backend = std::make_unique<MemoryBackend>();
    }
  }
  std::unique_ptr<Backend> backend;
};

INSTANTIATE_TEST_SUITE_P(Stores, FooterStorageTest, ::testing::Values("datastore", "sqlite"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

struct ChunkCase {
  int length;
  size_t values;
  // For texts stored whole, lastPrefix is null and lastLength is the full length.
  const wchar_t* lastPrefix;  // what the last stored value begins with; null for a text stored whole
  int lastLength;
};

TEST_P(FooterStorageTest, LongTextsAreStoredInNumberedChunksAndReadBackWhole) {
  // A text of up to 250 characters is one value. Longer texts are split into 247-character chunks,
  // each prefixed with its number and a colon. For example, 251 characters become "01:" plus 247
  // characters (250 in all) and "02:" plus 4 (7 in all). From chunk 100 on, the prefix has four
  // characters.
  const ChunkCase cases[] = {
      {0, 0, nullptr, 0},  // an empty text: one empty value, which reading drops
      {250, 1, nullptr, 250},
      {251, 2, L"02:", 3 + 4},
      {494, 3, L"03:", 3},  // a multiple of 247 ends with a chunk of number and colon only
      {247 * 98 + 10, 99, L"99:", 3 + 10},
      {247 * 99 + 5, 100, L"100:", 4 + 5},
      {247 * 149 + 7, 150, L"150:", 4 + 7},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    // SetUp is called again so that every case starts on a fresh backend, discarding the one the
    // previous case wrote.
    SetUp();
    CFooter written;
    written.SetFooterText(Text(c.length));
    ASSERT_EQ(written.Save(&backend->Store()), 1);

    IDataStore& stored = backend->Reopen();
    const std::vector<std::wstring> values = Values(stored, L"FooterText");
    if (c.length == 0) {
      ASSERT_EQ(values.size(), 1u);
      EXPECT_TRUE(values[0].empty());
    } else {
      ASSERT_EQ(values.size(), c.values);
      if (c.lastPrefix == nullptr) {
        EXPECT_EQ(values[0], Text(c.length).GetStdString());
      } else {
        // Every chunk before the last is full: 3 prefix characters plus 247 text characters.
        EXPECT_EQ(values[0].substr(0, 3), L"01:");
        EXPECT_EQ(values[0].size(), 250u);
        // rfind at position 0 works as a starts-with test.
        EXPECT_EQ(values.back().rfind(c.lastPrefix, 0), 0u) << Utf8(values.back());
        EXPECT_EQ(static_cast<int>(values.back().size()), c.lastLength);
      }
    }

    CFooter read;
    // Load orders the chunks by number and joins them, so the whole text comes back.
    ASSERT_EQ(read.Load(&stored), 1);
    EXPECT_EQ(read.GetFooterText().GetStdString(), Text(c.length).GetStdString());
  }
}

TEST_P(FooterStorageTest, SwitchesAndDomainRoundTripAsZeroOrOneIntegers) {
  CFooter written;
  written.SetDomainName(L"example.test");
  // 0x100 is not one of the named switches. Since each switch is saved under its own key, the bit
  // is lost, which the flags check after Load shows.
  written.SetFlags(CFooter::kAddAsBanner | CFooter::kLDAPEnabled | 0x100);
  written.SetFooterText(L"<html>Sent by %e</html>");
  ASSERT_EQ(written.Save(&backend->Store()), 1);

  IDataStore& stored = backend->Reopen();
  IDataStoreData* value = nullptr;
  // A switch that is off is still stored, as 0.
  const std::pair<const wchar_t*, int> expected[] = {{L"AddAsBanner", 1}, {L"OverrideFooters", 0}, {L"LDAPEnabled", 1}};
  for (const auto& [key, number] : expected) {
    int item = -1;
    ASSERT_TRUE(stored.GetData(key, value)) << Utf8(key);
    EXPECT_TRUE(value->ItemInt(0, item));
    EXPECT_EQ(item, number) << Utf8(key);
  }

  CFooter read;
  // Presetting OverrideFooters shows that Load overwrites it with the stored 0 rather than keeping
  // it.
  read.SetFlags(CFooter::kOverrideFooters);
  ASSERT_EQ(read.Load(&stored), 1);
  EXPECT_EQ(read.GetDomainName().GetStdString(), L"example.test");
  EXPECT_EQ(read.GetFlags(), CFooter::kAddAsBanner | CFooter::kLDAPEnabled);
  EXPECT_TRUE(read.IsAddAsBanner());
  EXPECT_FALSE(read.IsOverrideFooters());
  EXPECT_TRUE(read.IsLDAPEnabled());
  EXPECT_EQ(read.GetFooterText().GetStdString(), L"<html>Sent by %e</html>");
}

TEST_P(FooterStorageTest, QueryTablesRoundTripWithoutTheirRowPrefixes) {
  CFooter written;
  // SaveQueryLists takes no store, so Save must come first to give it one. Likewise, Load must
  // come before LoadQueryLists.
  ASSERT_EQ(written.Save(&backend->Store()), 1);
  // Each entry is given as row:column:value; the prefixes are dropped when the tables are read
  // back.
  written.SetQueryList({L"01:01:ldap1", L"01:02:(mail=%e)", L"02:01:ldap2", L"02:02:(uid=%u)"}, CFooter::kServerList);
  written.SetQueryList({L"01:01:cn", L"01:02:%NAME%", L"01:03:Nobody"}, CFooter::kAttributeList);
  ASSERT_EQ(written.SaveQueryLists(), 1);

  CFooter read;
  ASSERT_EQ(read.Load(&backend->Reopen()), 1);
  EXPECT_TRUE(read.GetQueryList(CFooter::kServerList).empty());  // not read with the switches
  ASSERT_EQ(read.LoadQueryLists(), 1);
  EXPECT_EQ(read.GetQueryList(CFooter::kServerList),
            (std::vector<CString>{L"ldap1", L"(mail=%e)", L"ldap2", L"(uid=%u)"}));
  EXPECT_EQ(read.GetQueryList(CFooter::kAttributeList), (std::vector<CString>{L"cn", L"%NAME%", L"Nobody"}));
}

struct ReadCase {
  const char* name;
  std::vector<std::wstring> stored;
  int result;
  const wchar_t* text;
};

TEST(FooterTextReadTest, ChunksAreOrderedByTheirNumberAndASingleValueIsTakenAsItStands) {
  // A single value is taken exactly as it stands, even if it looks numbered. Empty values are
  // dropped before counting, so {"", "01:abc", ""} counts as one value. Chunks are ordered by the
  // number before the first colon, compared as numbers (2, 11, 100). A chunk without a colon makes
  // Load return 0, yet the other chunks are still joined.
  const ReadCase cases[] = {
      {"out of order", {L"02:def", L"01:abc"}, 1, L"abcdef"},
      {"single numbered value", {L"01:abc"}, 1, L"01:abc"},
      {"empty values dropped", {L"", L"01:abc", L""}, 1, L"01:abc"},
      {"numbers of different widths", {L"100:c", L"11:b", L"2:a"}, 1, L"abc"},
      {"colon inside a chunk", {L"02:b:c", L"01:a"}, 1, L"ab:c"},
      {"chunk without a colon", {L"02:def", L"junk", L"01:abc"}, 0, L"abcdef"},
      {"nothing stored", {}, 1, L""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataStore store;
    if (!c.stored.empty()) Put(store, L"FooterText", c.stored);
    CFooter footer;
    footer.SetFooterText(L"previous");
    // Every case starts from "previous", so the "nothing stored" case shows that an absent text
    // empties it.
    EXPECT_EQ(footer.Load(&store), c.result);
    EXPECT_EQ(footer.GetFooterText().GetStdString(), c.text);
  }
}

TEST(FooterTextReadTest, AbsentValuesReadAsDefaultsAndNoStoreIsRefused) {
  CFooter footer;
  EXPECT_EQ(footer.Load(nullptr), 0);
  EXPECT_EQ(footer.Save(nullptr), 0);
  // Without a store from a successful Save, SaveQueryLists has nowhere to write and returns 0.
  EXPECT_EQ(footer.SaveQueryLists(), 0);

  DataStore store;
  store.SetData(L"AddAsBanner", L"1");  // a switch stored as text is not a switch
  footer.SetDomainName(L"old.test");
  footer.SetFlags(CFooter::kOverrideFooters);
  // Absent keys reset the domain, flags and text to defaults instead of keeping the earlier
  // values.
  ASSERT_EQ(footer.Load(&store), 1);
  EXPECT_TRUE(footer.GetDomainName().IsEmpty());
  EXPECT_EQ(footer.GetFlags(), 0u);
  EXPECT_TRUE(footer.GetFooterText().IsEmpty());
}

// A store that refuses the nth string it is given.
class RefusingStore : public DataStore {
 public:
  explicit RefusingStore(int refused) : m_refused(refused) {}
  BOOL AddData(LPCWSTR key, LPCWSTR value) override {
    // Every call through this overload is counted, and exactly the m_refused-th one fails. The
    // using-declaration keeps the base class's other AddData overloads visible, which the override
    // would otherwise hide.
    return ++m_count == m_refused ? FALSE : DataStore::AddData(key, value);
  }
  using DataStore::AddData;

 private:
  int m_refused;
  int m_count = 0;
};

TEST(FooterTextWriteTest, AFailingWriteStopsTheSaveAndIsReported) {
  // 800 characters make four chunks. The first is stored, the second is refused, and Save stops
  // there, leaving one value.
  RefusingStore store(2);
  CFooter footer;
  footer.SetFooterText(Text(800));
  EXPECT_EQ(footer.Save(&store), 0);
  EXPECT_EQ(Values(store, L"FooterText").size(), 1u);

  RefusingStore listStore(3);
  footer.SetFooterText(L"short");  // first string
  ASSERT_EQ(footer.Save(&listStore), 1);
  footer.SetQueryList({L"01:01:a", L"01:02:b"}, CFooter::kServerList);  // the second fails
  EXPECT_EQ(footer.SaveQueryLists(), 0);
  // The attribute key is never created, so the failure ended the save before the attribute table.
  EXPECT_EQ(listStore.GetDataType(L"LDAPAttrib"), IDataStoreData::dtNone);
}

struct RowsCase {
  const char* name;
  int kind;
  std::vector<std::wstring> stored;
  int result;
  // The list is preset, so a rejected table can be seen leaving it untouched.
  std::vector<CString> list;  // the list afterwards; it starts as {"kept", "x", "y"}
};

TEST(QueryRowsTest, TablesAreParsedByRowOrIgnoredWhole) {
  const std::wstring longCell = L"01:02:" + std::wstring(250, L'q');
  // Server rows must have exactly two cells and attribute rows three. One incomplete row rejects
  // the whole table with 0. Values without a cell prefix are skipped, and if none has one, the
  // table is rejected. Cells longer than 200 characters are cut to 200. In the out-of-place case,
  // the first row 03 is dropped and the later one kept.
  const RowsCase cases[] = {
      {"three server values", CFooter::kServerList, {L"01:01:srv", L"01:02:(mail=%e)", L"02:01:other"}, 0,
       {L"kept", L"x", L"y"}},
      {"one server row", CFooter::kServerList, {L"01:01:srv", L"01:02:(mail=%e)"}, 1, {L"srv", L"(mail=%e)"}},
      {"no cells", CFooter::kServerList, {L"srv", L"(mail=%e)"}, 0, {L"kept", L"x", L"y"}},
      {"values not shaped as cells are left out", CFooter::kServerList,
       {L"01:01:srv", L"junk", L"01:02:q"}, 1, {L"srv", L"q"}},
      {"a row out of place is skipped", CFooter::kServerList,
       {L"01:01:a", L"01:02:b", L"03:01:c", L"03:02:d", L"03:01:e", L"03:02:f"}, 1, {L"a", L"b", L"e", L"f"}},
      {"cells are cut to 200 characters", CFooter::kServerList, {L"01:01:srv", longCell}, 1,
       {L"srv", CString(std::wstring(200, L'q').c_str())}},
      {"attribute triples", CFooter::kAttributeList,
       {L"01:01:cn", L"01:02:%NAME%", L"01:03:", L"02:01:mail", L"02:02:%MAIL%", L"02:03:none"}, 1,
       {L"cn", L"%NAME%", L"", L"mail", L"%MAIL%", L"none"}},
      {"attribute pairs", CFooter::kAttributeList, {L"01:01:cn", L"01:02:%NAME%"}, 0, {L"kept", L"x", L"y"}},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataStore store;
    Put(store, L"Table", c.stored);
    IDataStoreData* value = nullptr;
    ASSERT_TRUE(store.GetData(L"Table", value));
    CFooter footer;
    footer.SetQueryList({L"kept", L"x", L"y"}, c.kind);
    EXPECT_EQ(footer.ParseQueryRows(value, c.kind), c.result);
    EXPECT_EQ(footer.GetQueryList(c.kind), c.list);
  }
}

TEST(QueryRowsTest, LoadingReadsOnlyTheTablesThatAreStored) {
  DataStore store;
  // Row 02 has only one cell, so this server table is rejected.
  Put(store, L"LDAPServer", {L"01:01:srv", L"01:02:(mail=%e)", L"02:01:odd"});
  Put(store, L"LDAPAttrib", {L"01:01:cn", L"01:02:%N%", L"01:03:d"});
  CFooter footer;
  ASSERT_EQ(footer.Load(&store), 1);
  footer.SetQueryList({L"a", L"b"}, CFooter::kServerList);
  // LoadQueryLists still returns 1 when the server table is rejected: that list keeps what was
  // set, and the attribute list is loaded.
  EXPECT_EQ(footer.LoadQueryLists(), 1);
  EXPECT_EQ(footer.GetQueryList(CFooter::kServerList), (std::vector<CString>{L"a", L"b"}));
  EXPECT_EQ(footer.GetQueryList(CFooter::kAttributeList), (std::vector<CString>{L"cn", L"%N%", L"d"}));
}

TEST(FooterTextTest, HtmlIsRecognisedByBothTagsInAnyAsciiCase) {
  // Both "<html>" and "</html>" must appear, in either order. Only ASCII letters match regardless
  // of case.
  const std::pair<const wchar_t*, int> cases[] = {
      {L"<HTML><body>x</body></Html>", 1},
      {L"<html>no end", 0},
      {L"</html> before <html>", 1},
      {L"<\uff28TML>x</\uff28TML>", 0},  // full-width letters are not the tag
      {L"", 0},
  };
  for (const auto& [text, expected] : cases) {
    CFooter footer;
    footer.SetFooterText(text);
    EXPECT_EQ(footer.IsHTML(), expected) << Utf8(text);
  }
}

TEST(FooterTextTest, TheTemplateIsTheFirstTextAskedFor) {
  CFooter footer;
  footer.SetFooterText(L"Hello %s");
  // The first text set is kept as the template; later texts change only the footer text.
  EXPECT_EQ(footer.GetFooterTemplate().GetStdString(), L"Hello %s");
  footer.SetFooterText(L"Hello Ann");
  EXPECT_EQ(footer.GetFooterTemplate().GetStdString(), L"Hello %s");
  EXPECT_EQ(footer.GetFooterText().GetStdString(), L"Hello Ann");
}

}  // namespace footer_storage_test
