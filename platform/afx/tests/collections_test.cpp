// Arrays, lists and maps: growth and shifting, positions, hashing and iteration, and the refusal of
// out-of-range access.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/afx/AfxColl.h"

namespace {

// Copies the elements through operator[] so that whole arrays compare as vectors in failure
// messages.
template <class ARRAY>
std::vector<int> Contents(const ARRAY& array) {
  std::vector<int> out;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) {
    out.push_back(static_cast<int>(array[i]));
  }
  return out;
}

TEST(ArrayTest, EditsShiftElementsAsExpected) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas capture anything.
    void (*edit)(CUIntArray&);
    std::vector<int> expected;
  };
  // Every case starts from 10, 20, 30.
  const Case cases[] = {
      {"add", [](CUIntArray& a) { EXPECT_EQ(a.Add(40), 3); }, {10, 20, 30, 40}},
      {"insert in the middle", [](CUIntArray& a) { a.InsertAt(1, 15, 2); }, {10, 15, 15, 20, 30}},
      {"insert at the end", [](CUIntArray& a) { a.InsertAt(3, 40); }, {10, 20, 30, 40}},
      {"insert past the end fills", [](CUIntArray& a) { a.InsertAt(5, 9); }, {10, 20, 30, 0, 0, 9}},
      {"remove two", [](CUIntArray& a) { a.RemoveAt(0, 2); }, {30}},
      {"set at grow", [](CUIntArray& a) { a.SetAtGrow(4, 50); }, {10, 20, 30, 0, 50}},
      {"set size shrinks", [](CUIntArray& a) { a.SetSize(1); }, {10}},
      {"set size grows with zeros", [](CUIntArray& a) { a.SetSize(5, 2); }, {10, 20, 30, 0, 0}},
      {"append itself", [](CUIntArray& a) { EXPECT_EQ(a.Append(a), 3); }, {10, 20, 30, 10, 20, 30}},
      {"insert an array", [](CUIntArray& a) {
         CUIntArray other;
         other.Add(1);
         other.Add(2);
         // Inserts all of other at index 1, shifting 20 and 30 right by two.
         a.InsertAt(1, &other);
       }, {10, 1, 2, 20, 30}},
      {"remove all", [](CUIntArray& a) { a.RemoveAll(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUIntArray array;
    array.Add(10);
    array.Add(20);
    array.Add(30);
    c.edit(array);
    EXPECT_EQ(Contents(array), c.expected);
    // GetUpperBound is size minus one, so it is -1 when the edit empties the array.
    EXPECT_EQ(array.GetUpperBound(), static_cast<INT_PTR>(c.expected.size()) - 1);
    EXPECT_EQ(array.IsEmpty(), c.expected.empty());
  }
}

TEST(ArrayTest, OutOfRangeAccessThrowsInsteadOfTouchingMemory) {
  CDWordArray array;
  // Valid indices are 0 and 1. Every call below names an index or a range outside them, and must
  // throw.
  array.SetSize(2);
  const CDWordArray& constant = array;
  EXPECT_THROW(array.GetAt(2), CInvalidArgException);
  EXPECT_THROW(array[-1], CInvalidArgException);
  EXPECT_THROW(constant[2], CInvalidArgException);
  EXPECT_THROW(array.SetAt(5, 1), CInvalidArgException);
  EXPECT_THROW(array.ElementAt(2), CInvalidArgException);
  // Removing 2 elements from index 1 would need index 2 as well.
  EXPECT_THROW(array.RemoveAt(1, 2), CInvalidArgException);
  EXPECT_THROW(array.InsertAt(-1, 1), CInvalidArgException);
  EXPECT_THROW(array.SetAtGrow(-1, 1), CInvalidArgException);
  EXPECT_THROW(array.SetSize(-1), CInvalidArgException);
  // The failed calls must leave the size as it was.
  EXPECT_EQ(array.GetSize(), 2);
  CArray<int, int> empty;
  // An array that has never been given elements holds no storage.
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(ArrayTest, StringsSurviveGrowthAndSelfReference) {
  CStringArray strings;
  for (int i = 0; i < 200; ++i) {
    CString text;
    // The texts are long enough to live on the heap, so growth really moves string data.
    text.Format(L"entry number %d with a text longer than the short-string buffer", i);
    strings.Add(text);
  }
  // The element passed in lives in the array that grows under it.
  strings.SetAtGrow(400, strings[0]);
  strings.Add(strings[1]);
  strings.InsertAt(0, strings[2], 3);
  EXPECT_EQ(strings.GetSize(), 405);
  // The three inserted copies of entry 2 push the original entry 2 to index 5.
  EXPECT_EQ(strings[0], strings[5]);
  EXPECT_EQ(strings[403], L"entry number 0 with a text longer than the short-string buffer");
  EXPECT_EQ(strings[404], L"entry number 1 with a text longer than the short-string buffer");
  // Indices 203 to 402 were filled as empty strings by SetAtGrow, moved up by 3.
  EXPECT_TRUE(strings[300].IsEmpty());

  CStringArray copy;
  copy.Copy(strings);
  strings.RemoveAll();
  EXPECT_EQ(copy.GetSize(), 405);
  // Entry 199 moved to 202 after the insert of three. The copy keeps it after the source is
  // cleared.
  EXPECT_EQ(copy[199 + 3], L"entry number 199 with a text longer than the short-string buffer");
}

struct CCell : public CObject {
  explicit CCell(int v) : value(v) {}
  int value;
};

TEST(ArrayTest, TypedPointerArraysHandOutTheirType) {
  CCell a(1);
  CCell b(2);
  CTypedPtrArray<CObArray, CCell*> cells;
  cells.Add(&a);
  // Growing to index 2 leaves index 1 as nullptr.
  cells.SetAtGrow(2, &b);
  EXPECT_EQ(cells.GetAt(0)->value, 1);
  EXPECT_EQ(cells[1], nullptr);
  // operator[] on a non-const array gives an assignable element.
  cells[1] = &b;
  EXPECT_EQ(cells.ElementAt(1)->value, 2);
  CTypedPtrArray<CObArray, CTypedPtrArray<CObArray, CCell*>*> rows;
  rows.Add(&cells);
  EXPECT_EQ(rows[0]->GetAt(2)->value, 2);
}

// GetNext and GetPrev return the current element and move pos, which becomes null past the end.
// The guard stops a broken link from looping forever.
std::vector<std::wstring> Walk(const CStringList& list, bool forward) {
  std::vector<std::wstring> out;
  POSITION pos = forward ? list.GetHeadPosition() : list.GetTailPosition();
  for (int guard = 0; pos != nullptr && guard < 100; ++guard) {
    out.push_back((forward ? list.GetNext(pos) : list.GetPrev(pos)).GetString());
  }
  return out;
}

TEST(ListTest, PositionsInsertRemoveAndWalkBothWays) {
  CStringList list;
  // b's position stays valid across the inserts and removals around it.
  POSITION b = list.AddTail(L"b");
  list.AddHead(L"a");
  POSITION d = list.AddTail(L"d");
  list.InsertAfter(b, L"c");
  list.InsertBefore(list.GetHeadPosition(), L"start");
  // A null position makes InsertAfter append at the tail, as the walk below shows.
  list.InsertAfter(nullptr, L"end");
  EXPECT_EQ(Walk(list, true), (std::vector<std::wstring>{L"start", L"a", L"b", L"c", L"d", L"end"}));
  EXPECT_EQ(Walk(list, false), (std::vector<std::wstring>{L"end", L"d", L"c", L"b", L"a", L"start"}));

  // The position d, taken before later inserts, still removes only "d".
  list.RemoveAt(d);
  list.SetAt(b, L"B");
  EXPECT_EQ(list.RemoveHead(), L"start");
  EXPECT_EQ(list.RemoveTail(), L"end");
  EXPECT_EQ(Walk(list, true), (std::vector<std::wstring>{L"a", L"B", L"c"}));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHead(), L"a");
  EXPECT_EQ(list.GetTail(), L"c");
  EXPECT_EQ(list.GetAt(list.FindIndex(1)), L"B");
  // FindIndex returns null for any index outside 0 to count minus one.
  EXPECT_EQ(list.FindIndex(3), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(ListTest, FindStartsAfterTheGivenPosition) {
  CStringList list;
  list.AddTail(L"x");
  list.AddTail(L"y");
  list.AddTail(L"x");
  POSITION first = list.Find(L"x");
  ASSERT_EQ(first, list.GetHeadPosition());
  // The search begins after first, so it finds the tail x. Passing the tail position finds
  // nothing.
  POSITION second = list.Find(L"x", first);
  EXPECT_EQ(second, list.GetTailPosition());
  EXPECT_EQ(list.Find(L"x", second), nullptr);
  EXPECT_EQ(list.Find(L"z"), nullptr);
}

TEST(ListTest, AddingAListKeepsOrderAndToItselfDoubles) {
  CStringList list;
  list.AddTail(L"1");
  list.AddTail(L"2");
  CStringList other;
  other.AddTail(L"a");
  other.AddTail(L"b");
  list.AddTail(&other);
  // AddHead puts the other list's elements in front, keeping their order.
  list.AddHead(&other);
  EXPECT_EQ(Walk(list, true), (std::vector<std::wstring>{L"a", L"b", L"1", L"2", L"a", L"b"}));
  // A list added to itself copies only its elements from before the call: 2 become 4, then 8.
  other.AddTail(&other);
  other.AddHead(&other);
  EXPECT_EQ(Walk(other, true), (std::vector<std::wstring>{L"a", L"b", L"a", L"b", L"a", L"b", L"a", L"b"}));
}

TEST(ListTest, EmptyListAndNullPositionsThrow) {
  CPtrList list;
  EXPECT_THROW(list.GetHead(), CInvalidArgException);
  EXPECT_THROW(list.RemoveTail(), CInvalidArgException);
  POSITION none = nullptr;
  EXPECT_THROW(list.GetNext(none), CInvalidArgException);
  EXPECT_THROW(list.RemoveAt(nullptr), CInvalidArgException);
  // The cast picks the list overload. The null list must throw and leave the list empty.
  EXPECT_THROW(list.AddTail(static_cast<CList<void*, void*>*>(nullptr)), CInvalidArgException);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ListTest, TypedPointerListOverObjects) {
  CCell a(1);
  CCell b(2);
  CTypedPtrList<CObList, CCell*> cells;
  cells.AddTail(&a);
  cells.AddTail(&b);
  POSITION pos = cells.GetHeadPosition();
  int sum = 0;
  while (pos != nullptr) {
    // GetNext returns the CCell* already typed, so no cast is needed.
    sum += cells.GetNext(pos)->value;
  }
  EXPECT_EQ(sum, 3);
  EXPECT_EQ(cells.RemoveHead(), &a);
  EXPECT_EQ(cells.GetHead()->value, 2);
}

TEST(MapTest, LookupSetRemoveAndOperatorIndex) {
  CMapStringToString map;
  map.SetAt(L"alpha", L"1");
  map[L"beta"] = L"2";
  // SetAt on an existing key replaces the value; the count stays 2.
  map.SetAt(L"alpha", L"one");
  CString value;
  EXPECT_TRUE(map.Lookup(L"alpha", value));
  EXPECT_EQ(value, L"one");
  // Keys match case-sensitively.
  EXPECT_FALSE(map.Lookup(L"ALPHA", value));
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_TRUE(map[L"gamma"].IsEmpty());  // inserted empty
  EXPECT_EQ(map.GetCount(), 3);
  EXPECT_TRUE(map.RemoveKey(L"beta"));
  // A second removal of the same key finds nothing and returns false.
  EXPECT_FALSE(map.RemoveKey(L"beta"));
  EXPECT_FALSE(map.Lookup(L"beta", value));
  ASSERT_NE(map.PLookup(L"alpha"), nullptr);
  // PLookup gives the stored pair, whose value can be read without copying it out.
  EXPECT_EQ(map.PLookup(L"alpha")->value, L"one");
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(MapTest, IterationVisitsEveryEntryOnceAndAllowsRemovingTheCurrent) {
  CMap<DWORD, DWORD, int, int> map;
  // Seven buckets for 100 keys forces long chains.
  map.InitHashTable(7);
  std::map<DWORD, int> expected;
  for (DWORD key = 0; key < 100; ++key) {
    map[key * 16] = static_cast<int>(key);  // keys that share low bits
    expected[key * 16] = static_cast<int>(key);
  }
  std::map<DWORD, int> seen;
  POSITION pos = map.GetStartPosition();
  for (int guard = 0; pos != nullptr && guard < 1000; ++guard) {
    DWORD key = 0;
    int value = 0;
    map.GetNextAssoc(pos, key, value);
    EXPECT_TRUE(seen.emplace(key, value).second) << "visited twice: " << key;
    // Removing the entry just returned must not disturb the walk. Half of the keys (multiples of
    // 32) go, yet all 100 were seen.
    if (key % 32 == 0) {
      EXPECT_TRUE(map.RemoveKey(key));
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(map.GetCount(), 50);

  // Rehashing keeps every entry.
  map.InitHashTable(101);
  EXPECT_EQ(map.GetHashTableSize(), 101u);
  int value = 0;
  EXPECT_TRUE(map.Lookup(16, value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(map.Lookup(32, value));
  EXPECT_EQ(map.GetCount(), 50);
  // A zero-sized table and a null position are both rejected by throwing.
  EXPECT_THROW(map.InitHashTable(0), CInvalidArgException);
  POSITION end = nullptr;
  DWORD key = 0;
  EXPECT_THROW(map.GetNextAssoc(end, key, value), CInvalidArgException);
}

TEST(MapTest, FixedTypeMapsKeyedByStringsPointersAndWords) {
  int a = 0;
  int b = 0;
  CMapStringToPtr byName;
  byName.SetAt(L"a", &a);
  byName.SetAt(CString(L"b"), &b);
  void* found = nullptr;
  EXPECT_TRUE(byName.Lookup(CString(L"a"), found));
  EXPECT_EQ(found, &a);

  CMapPtrToPtr byPointer;
  byPointer.SetAt(&a, &b);
  EXPECT_TRUE(byPointer.Lookup(&a, found));
  EXPECT_EQ(found, &b);
  EXPECT_FALSE(byPointer.Lookup(&b, found));

  CMapWordToPtr byWord;
  byWord.SetAt(7, &a);
  EXPECT_TRUE(byWord.Lookup(7, found));
  EXPECT_FALSE(byWord.Lookup(8, found));

  CCell cell(5);
  CMapStringToOb objects;
  objects[L"cell"] = &cell;
  CObject* object = nullptr;
  EXPECT_TRUE(objects.Lookup(L"cell", object));
  EXPECT_EQ(static_cast<CCell*>(object)->value, 5);

  // Narrow and wide text hash the same as their string objects, and case changes the hash.
  EXPECT_EQ(HashKey(L"same"), HashKey(CString(L"same")));
  EXPECT_EQ(HashKey("same"), HashKey(CStringA("same")));
  EXPECT_NE(HashKey(L"same"), HashKey(L"Same"));
}

}  // namespace
