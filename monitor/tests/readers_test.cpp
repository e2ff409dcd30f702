// Typed configuration reads with their defaults, the name-to-number listing and module version texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "monitor/DataStoreReaders.h"
#include "Common/Gui/MapCStringToLong.h"
#include "platform/afx/AfxList.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace fs = std::filesystem;

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Walks the list from head to tail into a vector, so one EXPECT_EQ compares a whole list and gtest
// prints both sides on failure. GetNext moves pos on and leaves it nullptr after the tail, which
// ends the loop.
std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

// SetUp fills a fresh store for each test: an int, plain strings, one key given three values, and
// an object entry for the class-checked read.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.AddData(L"Port", 2525);
    store_.AddData(L"Name", L"mx.example.test");
    store_.AddData(L"One", L"only");
    store_.AddData(L"Three", L"a");
    // "Three" is added three times under one key, and the list test expects a, b and c in that
    // order, so the store keeps repeated keys rather than replacing the value.
    store_.AddData(L"Three", L"b");
    store_.AddData(L"Three", L"c");
    store_.AddData(L"Object", new DataStore);
  }
  DataStore store_;
};

TEST_F(Readers, ScalarsTakeTheValueOrKeepTheDefault) {
  struct Case {
    const IDataStore* store;
    const wchar_t* key;
    int intResult, intValue;
    int textResult;
    std::wstring textValue;
  };
  // Port holds an int, so the int read returns 1 with 2525, while the string read of Port returns
  // 0 and writes "dflt". A value of the other type counts as a miss. A null store also returns 0
  // and writes both defaults.
  const Case cases[] = {
      {&store_, L"Port", 1, 2525, 0, L"dflt"},
      {&store_, L"Name", 0, 9, 1, L"mx.example.test"},
      {&store_, L"Absent", 0, 9, 0, L"dflt"},
      {nullptr, L"Port", 0, 9, 0, L"dflt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The start values -1 and "old" differ from every expected value, so each row shows that every
    // call writes either the stored value or the default, even when it returns 0.
    int number = -1;
    EXPECT_EQ(c.intResult, ReadDataStoreInt(c.store, c.key, number, 9));
    EXPECT_EQ(c.intValue, number);
    CString text(L"old");
    EXPECT_EQ(c.textResult, ReadDataStoreString(c.store, c.key, text, L"dflt"));
    EXPECT_EQ(c.textValue, text.GetString());
  }
}

TEST_F(Readers, ListsAppendEveryString) {
  struct Case {
    const wchar_t* key;
    int result;
    std::vector<std::wstring> lines;
  };
  // Each result keeps "first" at the head, so the read appends. The int under Port and an absent
  // key both return 0 and add nothing.
  const Case cases[] = {
      {L"One", 1, {L"first", L"only"}},
      {L"Three", 1, {L"first", L"a", L"b", L"c"}},
      {L"Port", 0, {L"first"}},
      {L"Absent", 0, {L"first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CStringList list;
    list.AddTail(CString(L"first"));
    EXPECT_EQ(c.result, ReadDataStoreStringList(&store_, c.key, list));
    EXPECT_EQ(c.lines, Lines(list));
  }
}

TEST_F(Readers, ObjectsOfTheExpectedClassOnly) {
  // The pointer starts non-null (the store's own address, never dereferenced), so the misses below
  // can be seen to set it to nullptr.
  CObject* object = reinterpret_cast<CObject*>(&store_);
  EXPECT_EQ(1, ReadDataStoreObject(&store_, L"Object", RUNTIME_CLASS(DataStore), object));
  EXPECT_NE(nullptr, object);
  // The stored object is not a DataManager, so the read returns 0 and clears the pointer that the
  // previous read filled.
  EXPECT_EQ(0, ReadDataStoreObject(&store_, L"Object", RUNTIME_CLASS(DataManager), object));
  EXPECT_EQ(nullptr, object);
  object = reinterpret_cast<CObject*>(&store_);
  // "Name" holds a string, so even with no class to check the read returns 0 and clears the
  // pointer.
  EXPECT_EQ(0, ReadDataStoreObject(&store_, L"Name", nullptr, object));
  EXPECT_EQ(nullptr, object);
  // The pointer is already nullptr here, so this row checks only the 0 returned for a null store.
  EXPECT_EQ(0, ReadDataStoreObject(nullptr, L"Object", nullptr, object));
}

// AppendTo writes "name;value" only for values above 0, so "a" (0) and "c" (-3) are left out,
// although Lookup still finds "c". The order is ordinal: "B" comes before "aa" because 'B' sorts
// below 'a', and "aa" comes before "b". Lookup matches case exactly, so "C" is not found.
TEST(NameNumbers, ListsPositiveEntriesInOrdinalOrder) {
  MapCStringToLong map;
  map[CString(L"b")] = 2;
  map[CString(L"B")] = 5;
  map[CString(L"a")] = 0;
  map[CString(L"c")] = -3;
  map[CString(L"aa")] = 12;
  CStringList list;
  map.AppendTo(list);
  EXPECT_EQ((std::vector<std::wstring>{L"B;5", L"aa;12", L"b;2"}), Lines(list));
  LONG number = 0;
  EXPECT_TRUE(map.Lookup(CString(L"c"), number));
  EXPECT_EQ(-3, number);
  EXPECT_FALSE(map.Lookup(CString(L"C"), number));
}

TEST(ModuleVersion, StampedModulesGiveTheirFileVersion) {
  fs::path dir = fs::path(amwin::InstallRoot()) / "versions";
  fs::create_directories(dir);
  // A plain text file in the versions directory is a file that exists but has no version to read.
  std::ofstream(dir / "notes.txt") << "no version here\n";
  struct Case {
    std::string path;
    int result;
    std::wstring text;
  };
  // The parts 65535 and 40000 are both above 32767, so the expected text shows that they are
  // printed without a sign.
  const Case cases[] = {
      {AM_VERSION_FIXTURE, 1, L"1.2.65535.40000"},
      {(dir / "notes.txt").string(), 0, L"unchanged"},
      {(dir / "missing.so").string(), 0, L"unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // On both failures the text must still be "unchanged". Unlike the configuration reads, this
    // call writes nothing when it returns 0.
    CString text(L"unchanged");
    EXPECT_EQ(c.result, GetFileVersionString(amwin::FromUtf8(c.path).c_str(), text));
    EXPECT_EQ(c.text, text.GetString());
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
