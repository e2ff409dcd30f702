// The console's log information: a CLogInfoList keeps its entries, in order, through an archive and inside
// the data store of an admin request, and bad archive data is refused without leaking or doubling entries.
#include <gtest/gtest.h>

#include <vector>

#include "family/ordalogging/CLogInfoList.h"
#include "family/ordalogging/tests/LogFixture.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/CArchive.h"
#include "platform/afx/CFile.h"
#include "platform/win/Utf8.h"

namespace {

// One log info entry as the tests fill it in and expect it back: mask, enable flag and name, in
// the order of the CLogInfo constructor.
struct Entry {
  int mask;
  int enable;
  const wchar_t* name;
};

// Appends one new CLogInfo per entry with AddTail, in vector order; nothing here deletes them, so
// they stay with the list.
void Fill(CLogInfoList& list, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) list.AddTail(new CLogInfo(e.mask, e.enable, e.name));
}

// The count is checked with ASSERT first, so the loop never indexes past the list; each failure is
// tagged with the entry index i.
void ExpectEntries(const CLogInfoList& list, const std::vector<Entry>& entries) {
  ASSERT_EQ(list.GetCount(), static_cast<INT_PTR>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const CLogInfo* info = list.GetAt(static_cast<INT_PTR>(i));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetMask(), entries[i].mask) << i;
    EXPECT_EQ(info->GetEnable(), entries[i].enable) << i;
    EXPECT_EQ(std::wstring(info->GetName().GetString()), entries[i].name) << i;
  }
}

class LogInfoListTest : public LogFixture {
 protected:
  std::wstring Path(const char* name) { return amwin::FromUtf8(root_ + "/" + name); }

  // Close runs while the CFile is still open, so everything the archive buffered reaches the file
  // before both go out of scope.
  void Store(const std::wstring& path, CObject& object) {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
  }
  // There is no Close here: an exception thrown by Serialize leaves this method and reaches the
  // test's EXPECT_THROW.
  void Load(const std::wstring& path, CObject& object) {
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
  }
};

// Edge cases in one list: a mask with high bits, an all-zero entry with an empty name, a negative
// mask with non-ASCII text, and a name with backslashes.
const std::vector<Entry> kEntries = {
    {0x3C00007A, 1, L"ReceiveLog"},
    {0, 0, L""},
    {-8, 1, L"Syst\u00e8me \u65e5\u672c"},
    {0x18, 0, L"C:\\Logs\\console.log"},
};

TEST_F(LogInfoListTest, RoundTripThroughAnArchive) {
  for (const std::vector<Entry>& entries : {std::vector<Entry>{}, kEntries}) {
    CLogInfoList stored;
    Fill(stored, entries);
    Store(Path("list.bin"), stored);

    CLogInfoList loaded;
    // The target already holds one entry, so the check below shows that loading replaces the
    // contents instead of appending, for the empty list too.
    Fill(loaded, {{1, 1, L"replaced by the load"}});
    Load(Path("list.bin"), loaded);
    ExpectEntries(loaded, entries);
  }
}

TEST_F(LogInfoListTest, TravelsAsTheParamObjectOfAnAdminRequest) {
  DataStore request;
  ASSERT_TRUE(request.AddData(L"RequestType", 40));
  auto* list = new CLogInfoList;
  Fill(*list, kEntries);
  ASSERT_TRUE(request.AddData(L"Param", list));

  std::vector<BYTE> bytes;
  ASSERT_TRUE(request.SerializeToBytes(bytes));
  DataStore received;
  ASSERT_TRUE(received.SerializeFromBytes(bytes.data(), bytes.size()));

  IDataStoreData* value = nullptr;
  ASSERT_TRUE(received.GetData(L"Param", value));
  POSITION pos = nullptr;
  CObject* object = nullptr;
  // GetObject is asked for an object of the CLogInfoList runtime class, starting from a null
  // position; a result above zero means one was found.
  ASSERT_GT(value->GetObject(pos, RUNTIME_CLASS(CLogInfoList), object), 0);
  ExpectEntries(*static_cast<CLogInfoList*>(object), kEntries);
}

TEST_F(LogInfoListTest, TruncatedDataThrowsAndKeepsWhatWasRead) {
  CLogInfoList stored;
  Fill(stored, kEntries);
  Store(Path("full.bin"), stored);
  const std::string full = root_ + "/full.bin";
  const auto size = std::filesystem::file_size(full);
  std::filesystem::copy_file(full, root_ + "/cut.bin");
  // Cutting 3 bytes leaves the fourth entry incomplete, so the load fails inside it after the
  // first three were read.
  std::filesystem::resize_file(root_ + "/cut.bin", size - 3);

  CLogInfoList loaded;
  EXPECT_THROW(Load(Path("cut.bin"), loaded), CArchiveException);
  ExpectEntries(loaded, {kEntries.begin(), kEntries.end() - 1});
}

TEST_F(LogInfoListTest, AnEntryReferencedTwiceIsRefused) {
  // Count 2, the entry, then a back-reference to it: two owners of one object if it were taken.
  {
    CFile file(Path("twice.bin").c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    CLogInfo info(4, 1, L"once");
    ar.WriteCount(2);
    ar.WriteObject(&info);
    // Writing the same object a second time stores a back-reference to the first, as CArchive does
    // for an object it has already written.
    ar.WriteObject(&info);
    ar.Close();
  }
  CLogInfoList loaded;
  EXPECT_THROW(Load(Path("twice.bin"), loaded), CArchiveException);
  // Only the first copy is kept; the back-reference makes the load throw instead of adding a
  // second entry.
  ExpectEntries(loaded, {{4, 1, L"once"}});
}

TEST(LogInfoList, IndexOutsideTheListIsNull) {
  CLogInfoList list;
  // A null pointer given to AddTail leaves the list empty; GetAt then returns null both for -1 and
  // for the index equal to the count.
  list.AddTail(nullptr);
  EXPECT_TRUE(list.IsEmpty());
  Fill(list, {{1, 1, L"a"}});
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(1), nullptr);
  EXPECT_NE(list.GetAt(0), nullptr);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
