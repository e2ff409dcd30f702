// The scan results list: results of a removed part stop counting, and the list travels through a data store.
#include <gtest/gtest.h>

#include "family/propstore/DataStore.h"
#include "family/worddict/CScanResultsList.h"

namespace {

// Three results are added, two of them for partA. Once partA is marked invalid, only "beta"
// remains valid. GetCount still reports 3, so marking a part invalid filters results but never
// removes them.
TEST(ScanResults, RemovedPartsResultsAreInvalid) {
  int partA = 0;
  int partB = 0;
  CScanResultsList list;
  list.AddResult(&partA, L"alpha", 2);
  list.AddResult(&partB, L"beta", 1);
  list.AddResult(&partA, L"gamma", 5);
  list.MarkAttachmentInvalid(&partA);
  const auto valid = list.GetValidResults();
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_EQ(valid[0].word, CString(L"beta"));
  EXPECT_EQ(list.GetCount(), 3);
}

// A result added with a null part belongs to no attachment, so invalidating `part` leaves it
// valid. The checks run on a copy of the store to show that the word, the count and the validity
// all survive the copy.
TEST(ScanResults, CopiedStoreKeepsWordsAndValidity) {
  int part = 0;
  auto* list = new CScanResultsList;
  list->AddResult(&part, L"alpha", 2);
  list->AddResult(nullptr, L"beta", 1);
  list->MarkAttachmentInvalid(&part);
  DataStore store;
  ASSERT_TRUE(store.SetData(L"DictionaryScanResults", list));
  DataStore copy;
  ASSERT_TRUE(copy.Copy(store));
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(copy.GetData(L"DictionaryScanResults", value));
  POSITION pos = nullptr;
  CObject* object = nullptr;
  // The stored value is expected to yield exactly one object of the scan-results runtime class,
  // starting from a null position.
  ASSERT_EQ(value->GetObject(pos, RUNTIME_CLASS(CScanResultsList), object), 1);
  const auto valid = static_cast<CScanResultsList*>(object)->GetValidResults();
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_EQ(valid[0].word, CString(L"beta"));
  EXPECT_EQ(valid[0].count, 1);
}

}  // namespace
