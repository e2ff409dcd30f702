// The data store: typed values and cursor reads, adding and replacing, object ownership, copies and
// transfers, and the serialised form with damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "family/propstore/ByteBufferFile.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/tests/ConfigSamples.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/CArchive.h"

namespace datastore_test {

// An object that counts live instances and serialises one integer.
class CountedObject : public CObject {
  // DECLARE_SERIAL and IMPLEMENT_SERIAL make the class creatable by name, which the store needs in
  // order to copy or load it; s_live counts live instances so tests can see deletions.
  DECLARE_SERIAL(CountedObject)

 public:
  CountedObject() { ++s_live; }
  explicit CountedObject(int value) : m_value(value) { ++s_live; }
  ~CountedObject() override { --s_live; }
  // The value is stored as a LONG of 4 bytes; the damaged-input cases rely on this: an object
  // declared as 5 bytes leaves 1 over, and one declared as 2 bytes is 2 short.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << static_cast<LONG>(m_value);
    } else {
      LONG v = 0;
      ar >> v;
      m_value = v;
    }
  }
  int m_value = 0;
  static int s_live;
};
int CountedObject::s_live = 0;
IMPLEMENT_SERIAL(CountedObject, CObject, 1)

// A class that cannot be created by name, so it cannot be copied or loaded.
class FixedObject : public CObject {
  // DECLARE_DYNAMIC gives runtime type information but no creation by name, so the store cannot
  // make a new one to copy or load into.
  DECLARE_DYNAMIC(FixedObject)
};
IMPLEMENT_DYNAMIC(FixedObject, CObject)

DataStore* MakeTypedStore() {
  // Seven keys covering every value type, owned by the caller: List gets three string items added
  // one by one, Empty is a string value with no items, and Obj holds a nested store.
  auto* store = new DataStore;
  store->AddData(L"Int", 42);
  store->AddData(L"Str", L"text");
  store->AddData(L"List", L"a");
  store->AddData(L"List", L"b");
  store->AddData(L"List", L"c");
  store->SetData(L"Empty", CStringList());
  store->AddData(L"Date", COleDateTime(2024, 2, 29, 12, 30, 15));
  store->AddData(L"Float", 0.25);
  auto* nested = new DataStore;
  nested->AddData(L"Inner", 7);
  // From here on, the nested store is owned by store.
  store->AddData(L"Obj", nested);
  return store;
}

TEST(DataStoreTest, ValuesHaveTheirTypeAndItemCount) {
  std::unique_ptr<DataStore> store(MakeTypedStore());
  struct Case {
    const wchar_t* key;
    IDataStoreData::DataType type;
    int count;
  };
  const Case cases[] = {
      {L"Int", IDataStoreData::dtInteger, 1}, {L"Str", IDataStoreData::dtString, 1},
      {L"List", IDataStoreData::dtString, 3}, {L"Empty", IDataStoreData::dtString, 0},
      {L"Date", IDataStoreData::dtDate, 1},   {L"Float", IDataStoreData::dtFloat, 1},
      {L"Obj", IDataStoreData::dtObject, 1},  {L"Missing", IDataStoreData::dtNone, -1},
      {L"int", IDataStoreData::dtNone, -1},  // keys are exact
  };
  // A missing key, or one that differs only in case, has type dtNone and GetData fails; a count of
  // -1 marks those cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.key));
    EXPECT_EQ(store->GetDataType(c.key), c.type);
    IDataStoreData* value = nullptr;
    EXPECT_EQ(store->GetData(c.key, value) != FALSE, c.count >= 0);
    if (c.count >= 0) {
      EXPECT_EQ(value->GetCount(), c.count);
    }
  }
  // EnumData lists the keys in insertion order at indexes 0 to 6; 7 and -1 are out of range.
  EXPECT_EQ(store->GetCount(), 7);
  CString key;
  IDataStoreData* value = nullptr;
  const wchar_t* order[] = {L"Int", L"Str", L"List", L"Empty", L"Date", L"Float", L"Obj"};
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(store->EnumData(i, key, value));
    EXPECT_EQ(key, CString(order[i]));
  }
  EXPECT_FALSE(store->EnumData(7, key, value));
  EXPECT_FALSE(store->EnumData(-1, key, value));
}

TEST(DataStoreTest, TypedReadsSucceedOnlyForTheirTypeAndLeaveOutputsOnFailure) {
  std::unique_ptr<DataStore> store(MakeTypedStore());
  IDataStoreData* value = nullptr;
  POSITION pos = nullptr;

  // On the Int value, a string read fails and leaves text and pos as they were.
  ASSERT_TRUE(store->GetData(L"Int", value));
  int n = -1;
  CString text = L"unchanged";
  EXPECT_EQ(value->GetString(pos, text), 0);
  EXPECT_EQ(text, CString(L"unchanged"));
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(value->GetInt(pos, n), 1);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(pos, nullptr);  // a single value leaves the cursor at the end
  bool b = false;
  pos = nullptr;
  // GetBool on an integer succeeds: 42 reads as true.
  EXPECT_EQ(value->GetBool(pos, b), 1);
  EXPECT_TRUE(b);

  ASSERT_TRUE(store->GetData(L"Date", value));
  COleDateTime date;
  pos = nullptr;
  EXPECT_EQ(value->GetDate(pos, date), 1);
  EXPECT_EQ(date, COleDateTime(2024, 2, 29, 12, 30, 15));
  pos = nullptr;
  // A date does not read as an int.
  EXPECT_EQ(value->GetInt(pos, n), 0);

  ASSERT_TRUE(store->GetData(L"Float", value));
  double d = 0;
  pos = nullptr;
  EXPECT_EQ(value->GetFloat(pos, d), 1);
  EXPECT_EQ(d, 0.25);

  ASSERT_TRUE(store->GetData(L"Obj", value));
  CObject* object = nullptr;
  pos = nullptr;
  // Asking for a DataManager when the object is a DataStore fails, leaves object null and leaves
  // the cursor null, so the next read starts again at the first item.
  EXPECT_EQ(value->GetObject(pos, RUNTIME_CLASS(DataManager), object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(value->GetObject(pos, RUNTIME_CLASS(DataStore), object), 1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<DataStore*>(object)->GetDataType(L"Inner"), IDataStoreData::dtInteger);
  pos = nullptr;
  object = nullptr;
  EXPECT_EQ(value->GetObject(pos, nullptr, object), 1);  // no expected class: any
  EXPECT_NE(object, nullptr);
}

TEST(DataStoreTest, ListReadsWalkTheItemsWithTheCursor) {
  std::unique_ptr<DataStore> store(MakeTypedStore());
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(store->GetData(L"List", value));
  POSITION pos = nullptr;
  CString text;
  std::vector<CString> seen;
  // The first read sets pos to the next item, each GetNextString moves it on, and it is null after
  // the last item, c; the bound of 10 stops a cursor that never ends.
  ASSERT_EQ(value->GetString(pos, text), 1);
  seen.push_back(text);
  EXPECT_NE(pos, nullptr);
  for (int i = 0; i < 10 && pos != nullptr; ++i) {
    ASSERT_EQ(value->GetNextString(pos, text), 1);
    seen.push_back(text);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], CString(L"a"));
  EXPECT_EQ(seen[1], CString(L"b"));
  EXPECT_EQ(seen[2], CString(L"c"));
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(value->GetNextString(pos, text), 0);  // no next read from the end
  // A failed read leaves text at the last item read.
  EXPECT_EQ(text, CString(L"c"));

  ASSERT_TRUE(store->GetData(L"Empty", value));
  pos = nullptr;
  // An empty value has nothing to read: the first read fails and pos stays null.
  EXPECT_EQ(value->GetString(pos, text), 0);
  EXPECT_EQ(pos, nullptr);
}

TEST(DataStoreTest, AddAppendsToItsOwnTypeAndSetReplacesInPlace) {
  DataStore store;
  // AddData appends to an existing key only when the types match: A gets two integers, while a
  // string for A or a float for B is refused.
  EXPECT_TRUE(store.AddData(L"A", 1));
  EXPECT_TRUE(store.AddData(L"B", L"x"));
  EXPECT_TRUE(store.AddData(L"A", 2));
  EXPECT_FALSE(store.AddData(L"A", L"not an integer"));
  EXPECT_FALSE(store.AddData(L"B", 3.5));
  EXPECT_EQ(samples::DescribeStore(store), "A=1[2] i1 i2;B=2[1] s1:120,;");

  EXPECT_TRUE(store.SetData(L"A", L"now text"));  // any type, same place
  EXPECT_TRUE(store.SetData(L"C", 2.5));
  EXPECT_EQ(samples::DescribeStore(store), "A=2[1] s8:110,111,119,32,116,101,120,116,;B=2[1] s1:120,;C=4[1] f2.5;");

  CStringList list;
  list.AddTail(CString(L"p"));
  list.AddTail(CString(L"q"));
  // A list sets every item at once: B holds two strings after this.
  EXPECT_TRUE(store.SetData(L"B", list));
  EXPECT_EQ(samples::DescribeStore(store), "A=2[1] s8:110,111,119,32,116,101,120,116,;B=2[2] s1:112, s1:113,;C=4[1] f2.5;");

  // Deleting a key a second time fails.
  EXPECT_TRUE(store.DeleteData(L"A"));
  EXPECT_FALSE(store.DeleteData(L"A"));
  EXPECT_FALSE(store.AddData(nullptr, 1));
  EXPECT_FALSE(store.SetData(nullptr, L"x"));
  EXPECT_EQ(store.GetCount(), 2);
  store.Reset();
  EXPECT_EQ(store.GetCount(), 0);
}

TEST(DataStoreTest, ObjectOwnershipFollowsAddDetachTransferAndCopy) {
  CountedObject::s_live = 0;
  {
    DataStore store;
    // AddData takes ownership of the object it is given.
    EXPECT_TRUE(store.AddData(L"Obj", new CountedObject(5)));
    EXPECT_TRUE(store.AddData(L"Obj", new CountedObject(6)));
    store.AddData(L"Int", 1);
    EXPECT_FALSE(store.AddData(L"Int", new CountedObject(7)));  // type clash
    EXPECT_EQ(CountedObject::s_live, 2);  // the refused object was deleted
    // Adding the store to itself is refused, and no value is made under Self.
    EXPECT_FALSE(store.AddData(L"Self", &store));
    EXPECT_EQ(store.GetDataType(L"Self"), IDataStoreData::dtNone);

    CObject* detached = nullptr;
    // DetachObject with a key takes out the first object, 5, and hands ownership to the caller;
    // the value keeps the other one.
    ASSERT_TRUE(store.DetachObject(L"Obj", detached));
    std::unique_ptr<CObject> owned(detached);
    EXPECT_EQ(static_cast<CountedObject*>(detached)->m_value, 5);
    IDataStoreData* value = nullptr;
    ASSERT_TRUE(store.GetData(L"Obj", value));
    EXPECT_EQ(value->GetCount(), 1);

    DataStore copy;
    copy.AddData(L"Old", 1);
    // Copy replaces everything the target held (Old goes) and gives the target new objects rather
    // than sharing the source's.
    ASSERT_TRUE(copy.Copy(store));
    EXPECT_EQ(CountedObject::s_live, 3);  // store's one, its copy, and the detached one
    EXPECT_EQ(copy.GetDataType(L"Old"), IDataStoreData::dtNone);

    DataStore target;
    target.AddData(L"Obj", L"replaced");
    target.AddData(L"Keep", 9);
    // TransferAllData moves every key into target, overwriting keys it already has (Obj turns from
    // a string into an object value) and keeping the others, such as Keep; the source ends empty.
    ASSERT_TRUE(store.TransferAllData(target));
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(CountedObject::s_live, 3);  // moved, not copied
    ASSERT_TRUE(target.GetData(L"Obj", value));
    EXPECT_EQ(value->GetType(), IDataStoreData::dtObject);
    EXPECT_EQ(target.GetDataType(L"Keep"), IDataStoreData::dtInteger);
    // DetachObject by pointer hands the object out once; a second detach of the same pointer
    // fails, and the caller deletes it.
    CObject* held = const_cast<CObject*>(value->ItemObject(0));
    EXPECT_TRUE(target.DetachObject(held));
    EXPECT_FALSE(target.DetachObject(held));
    delete held;
  }
  // Every counted object has been deleted, by its owning store at the end of the scope or by hand.
  EXPECT_EQ(CountedObject::s_live, 0);
}

TEST(DataStoreTest, CopyFailsWithoutChangeWhenAnObjectCannotBeCopied) {
  DataStore source;
  source.AddData(L"Fixed", new FixedObject);
  DataStore target;
  target.AddData(L"Before", 1);
  // FixedObject cannot be created by name, so the copy fails and the target keeps only Before.
  EXPECT_FALSE(target.Copy(source));
  EXPECT_EQ(samples::DescribeStore(target), "Before=1[1] i1;");
  std::vector<BYTE> bytes;
  EXPECT_FALSE(source.SerializeToBytes(bytes));  // neither can it be serialised
}

TEST(DataStoreTest, NestedCyclesAreRefused) {
  // outer owns inner after the next line; the refusals below stop inner from being held twice or
  // from holding its owner.
  auto* inner = new DataStore;
  DataStore outer;
  ASSERT_TRUE(outer.AddData(L"Inner", inner));
  // The outer store inside its own child would own itself.
  EXPECT_FALSE(inner->AddData(L"Outer", &outer));
  EXPECT_FALSE(outer.AddData(L"Again", inner));  // already held
  EXPECT_FALSE(outer.SetData(L"Again", inner));  // held under another key
  EXPECT_FALSE(inner->SetData(L"Outer", &outer));
  EXPECT_TRUE(outer.SetData(L"Inner", inner));  // its own key again: kept as it is
  EXPECT_EQ(outer.GetCount(), 1);
  EXPECT_EQ(inner->GetCount(), 0);
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(outer.GetData(L"Inner", value));
  EXPECT_EQ(value->ItemObject(0), inner);
}

// The integers of a value in item order, read by index and again with the cursor (the two must agree).
std::vector<int> IntsOf(const IDataStoreData& value) {
  std::vector<int> byIndex;
  // ItemInt returns false once i is past the last item, which ends the loop.
  for (int i = 0, n = 0; value.ItemInt(i, n); ++i) {
    byIndex.push_back(n);
  }
  std::vector<int> byCursor;
  POSITION pos = nullptr;
  int n = 0;
  if (value.GetInt(pos, n) == 1) {
    byCursor.push_back(n);
    // The cursor walk stops after one more item than the index walk found, so a cursor that never
    // ends still stops and the comparison reports it.
    while (pos != nullptr && value.GetNextInt(pos, n) == 1 && byCursor.size() <= byIndex.size()) {
      byCursor.push_back(n);
    }
  }
  EXPECT_EQ(byIndex, byCursor);
  EXPECT_EQ(static_cast<int>(byIndex.size()), value.GetCount());
  return byIndex;
}

TEST(DataStoreValueTest, RemovingAnItemKeepsTheOthersInOrder) {
  struct Case {
    int nItems;
    int nRemove;
    std::vector<int> left;
  };
  // With n items valued 10, 11, …, removing index r leaves the rest in order; for example, 3 items
  // 10, 11, 12 minus index 1 leaves 10, 12.
  const Case cases[] = {
      {1, 0, {}},          {2, 0, {11}},     {2, 1, {10}},         {3, 0, {11, 12}},
      {3, 1, {10, 12}},    {3, 2, {10, 11}}, {5, 0, {11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nItems << " items, removing " << c.nRemove);
    IDataStoreData value(IDataStoreData::dtInteger);
    for (int i = 0; i < c.nItems; ++i) {
      ASSERT_TRUE(value.AppendInt(10 + i));
    }
    // Index n, one past the last, and -1 are refused without change.
    EXPECT_FALSE(value.RemoveAt(c.nItems));
    EXPECT_FALSE(value.RemoveAt(-1));
    ASSERT_TRUE(value.RemoveAt(c.nRemove));
    EXPECT_EQ(IntsOf(value), c.left);
    // The clone must reflect the value as it is after the removal.
    std::unique_ptr<IDataStoreData> copy = value.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(IntsOf(*copy), c.left);
    ASSERT_TRUE(value.AppendInt(99));  // appending after a removal goes to the end
    std::vector<int> appended = c.left;
    appended.push_back(99);
    EXPECT_EQ(IntsOf(value), appended);
  }
}

TEST(DataStoreValueTest, ObjectItemsAreDeletedWhenRemovedAndKeptWhenDetached) {
  CountedObject::s_live = 0;
  {
    IDataStoreData value(IDataStoreData::dtObject);
    auto* first = new CountedObject(1);
    auto* second = new CountedObject(2);
    ASSERT_TRUE(value.AppendObject(first));
    ASSERT_TRUE(value.AppendObject(second));
    ASSERT_TRUE(value.AppendObject(new CountedObject(3)));
    EXPECT_EQ(value.FindObject(second), 1);

    // DetachObjectAt returns the object along with its ownership, and the items after it move up
    // one index.
    std::unique_ptr<CObject> detached(value.DetachObjectAt(0));
    EXPECT_EQ(detached.get(), first);
    EXPECT_EQ(value.ItemObject(0), second);  // the second moved up
    EXPECT_EQ(value.FindObject(first), -1);
    EXPECT_EQ(CountedObject::s_live, 3);

    // RemoveAt deletes the object held by the item it removes.
    ASSERT_TRUE(value.RemoveAt(0));
    EXPECT_EQ(CountedObject::s_live, 2);
    ASSERT_TRUE(value.RemoveAt(0));  // the last item: its object goes now, not with the value
    EXPECT_EQ(CountedObject::s_live, 1);
    EXPECT_EQ(value.GetCount(), 0);
    // Reading index 0 of an empty value gives null.
    EXPECT_EQ(value.ItemObject(0), nullptr);
    CObject* read = nullptr;
    POSITION pos = nullptr;
    EXPECT_EQ(value.GetObject(pos, nullptr, read), 0);
  }
  EXPECT_EQ(CountedObject::s_live, 0);
}

TEST(DataStoreValueTest, ResetEmptiesTheValueAndChangesItsType) {
  CountedObject::s_live = 0;
  struct Case {
    int nObjects;
  };
  for (const Case& c : {Case{1}, Case{2}, Case{4}}) {
    SCOPED_TRACE(c.nObjects);
    IDataStoreData value(IDataStoreData::dtObject);
    for (int i = 0; i < c.nObjects; ++i) {
      ASSERT_TRUE(value.AppendObject(new CountedObject(i)));
    }
    // Reset with a new type deletes every object the value held, whether 1, 2 or 4, and leaves an
    // empty integer value.
    value.Reset(IDataStoreData::dtInteger);
    EXPECT_EQ(CountedObject::s_live, 0);
    EXPECT_EQ(value.GetType(), IDataStoreData::dtInteger);
    EXPECT_EQ(value.GetCount(), 0);
    EXPECT_FALSE(value.AppendObject(new CountedObject(9)));  // refused, and deleted
    EXPECT_EQ(CountedObject::s_live, 0);
    ASSERT_TRUE(value.AppendInt(7));
    EXPECT_EQ(IntsOf(value), std::vector<int>{7});
  }
}

TEST(DataStoreTest, SetDataOverAnyValueLeavesOneItemOfTheNewType) {
  CountedObject::s_live = 0;
  DataStore store;
  store.AddData(L"Before", 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(store.AddData(L"Key", new CountedObject(i)));
  }
  store.AddData(L"After", 2);

  // Setting an int over a key that holds three objects deletes them all and leaves one item; the
  // key keeps its place between Before and After.
  ASSERT_TRUE(store.SetData(L"Key", 5));
  EXPECT_EQ(CountedObject::s_live, 0);  // every object the key held is deleted
  EXPECT_EQ(samples::DescribeStore(store), "Before=1[1] i1;Key=1[1] i5;After=1[1] i2;");
  EXPECT_FALSE(store.AddData(L"Key", new CountedObject(4)));  // the key now holds integers
  EXPECT_TRUE(store.AddData(L"Key", 6));
  EXPECT_EQ(samples::DescribeStore(store), "Before=1[1] i1;Key=1[2] i5 i6;After=1[1] i2;");

  ASSERT_TRUE(store.SetData(L"Key", L"t"));
  ASSERT_TRUE(store.SetData(L"Key", L"u"));  // same type again: still one item
  EXPECT_EQ(samples::DescribeStore(store), "Before=1[1] i1;Key=2[1] s1:117,;After=1[1] i2;");
  EXPECT_EQ(CountedObject::s_live, 0);
}

TEST(DataStoreTest, ManyKeysKeepTheirOrderAndTheirValues) {
  DataStore store;
  IDataStoreData* first = nullptr;
  ASSERT_TRUE(store.AddData(L"k0", 0));
  // first is k0's value pointer, kept to check that it still points to the same value after 39
  // more keys are added.
  ASSERT_TRUE(store.GetData(L"k0", first));
  const int nKeys = 40;
  for (int i = 1; i < nKeys; ++i) {
    // Keys k1 to k39 are made with SetData, which adds a key when it is missing.
    ASSERT_TRUE(store.SetData(CString(L"k") + CString(std::to_wstring(i).c_str()), i));
  }
  ASSERT_EQ(store.GetCount(), nKeys);
  IDataStoreData* again = nullptr;
  ASSERT_TRUE(store.GetData(L"k0", again));
  EXPECT_EQ(again, first);  // a value handed out stays where it is while other keys are added
  for (int i = 0; i < nKeys; ++i) {
    CString key;
    IDataStoreData* value = nullptr;
    ASSERT_TRUE(store.EnumData(i, key, value));
    EXPECT_EQ(key, CString(L"k") + CString(std::to_wstring(i).c_str()));
    EXPECT_EQ(IntsOf(*value), std::vector<int>{i});
  }
  // After k0 is deleted, the later keys move up: index 0 is now k1.
  ASSERT_TRUE(store.DeleteData(L"k0"));
  CString key;
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(store.EnumData(0, key, value));
  EXPECT_EQ(key, CString(L"k1"));
}

TEST(DataStoreTest, KeysOfEveryLengthAreFoundListedMovedAndSaved) {
  // Around the length up to which a key is kept beside its value without a buffer of its own.
  for (size_t length : {size_t{0}, size_t{1}, size_t{24}, size_t{25}, size_t{26}, size_t{27}, size_t{80}}) {
    SCOPED_TRACE(length);
    // The name runs through the alphabet and wraps after z, with an empty key at length 0; longer
    // is the same name plus z, so a key that only starts with another must not count as equal.
    std::wstring name;
    for (size_t i = 0; i < length; ++i) {
      name += static_cast<wchar_t>(L'a' + i % 26);
    }
    const std::wstring longer = name + L"z";  // same start, one more character
    DataStore store;
    ASSERT_TRUE(store.AddData(L"first", 1));
    ASSERT_TRUE(store.AddData(name.c_str(), 2));
    ASSERT_TRUE(store.AddData(longer.c_str(), 3));
    ASSERT_EQ(store.GetCount(), 3);
    IDataStoreData* value = nullptr;
    ASSERT_TRUE(store.GetData(name.c_str(), value));
    EXPECT_EQ(IntsOf(*value), std::vector<int>{2});
    ASSERT_TRUE(store.GetData(longer.c_str(), value));
    EXPECT_EQ(IntsOf(*value), std::vector<int>{3});
    // name plus y is not a key in the store; at length 0 that is just y.
    EXPECT_FALSE(store.GetData((name + L"y").c_str(), value));

    CString key;
    ASSERT_TRUE(store.EnumData(1, key, value));
    EXPECT_EQ(std::wstring(key.GetString()), name);
    // The listed key must have exactly the given length, with nothing extra kept from how it is
    // stored.
    EXPECT_EQ(key.GetLength(), static_cast<int>(length));

    std::vector<BYTE> bytes;
    ASSERT_TRUE(store.SerializeToBytes(bytes));
    DataStore loaded;
    ASSERT_TRUE(loaded.SerializeFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(samples::DescribeStore(loaded), samples::DescribeStore(store));
    DataStore copied;
    ASSERT_TRUE(copied.Copy(store));
    EXPECT_EQ(samples::DescribeStore(copied), samples::DescribeStore(store));

    DataStore target;
    // target already holds name as a string; the transfer replaces it with the int 2 while name
    // stays at index 0, and the other two keys follow, three keys in all.
    ASSERT_TRUE(target.AddData(name.c_str(), L"replaced"));
    ASSERT_TRUE(store.TransferAllData(target));
    EXPECT_EQ(target.GetCount(), 3);
    EXPECT_EQ(store.GetCount(), 0);
    ASSERT_TRUE(target.GetData(name.c_str(), value));
    EXPECT_EQ(IntsOf(*value), std::vector<int>{2});
    ASSERT_TRUE(target.EnumData(0, key, value));
    EXPECT_EQ(std::wstring(key.GetString()), name);  // the replaced key keeps its place
    // Deleting name must leave longer, which starts with it.
    ASSERT_TRUE(target.DeleteData(name.c_str()));
    EXPECT_FALSE(target.GetData(name.c_str(), value));
    EXPECT_TRUE(target.GetData(longer.c_str(), value));
    EXPECT_EQ(target.GetCount(), 2);
  }
}

TEST(DataStoreSerializeTest, EveryTypeRoundTripsIncludingNestedStores) {
  std::unique_ptr<DataStore> store(MakeTypedStore());
  // A non-ASCII letter, a CJK character, one outside the Basic Multilingual Plane, quotes and a
  // backslash.
  store->AddData(L"Wide", L"\u00e9\u4e2d\U0001F600 \"q\"\\");
  CStringList withNul;
  // With an explicit length of 10 the CString keeps its embedded NUL; the empty CString is a
  // second item.
  withNul.AddTail(CString(L"nul\0inside", 10));
  withNul.AddTail(CString());
  store->SetData(L"WithNul", withNul);
  COleDateTime nullDate;
  nullDate.SetStatus(COleDateTime::null);
  store->AddData(L"NullDate", nullDate);
  // The integer extremes and infinity must come back exactly.
  store->AddData(L"Extremes", std::numeric_limits<int>::min());
  store->AddData(L"Extremes", std::numeric_limits<int>::max());
  store->AddData(L"Inf", std::numeric_limits<double>::infinity());
  // Three levels of stores with a counted object at the bottom, plus a DataManager as an object
  // value, all carried inside the outer store's bytes.
  auto* level2 = new DataStore;
  level2->AddData(L"Deep", L"bottom");
  level2->AddData(L"Counted", new CountedObject(99));
  auto* level1 = new DataStore;
  level1->AddData(L"Level2", level2);
  level1->SetData(L"List", CStringList());
  store->AddData(L"Level1", level1);
  auto* manager = new DataManager;
  manager->UpdateData(L"Node", L"Key", 3);
  store->AddData(L"Manager", manager);

  std::vector<BYTE> bytes;
  ASSERT_TRUE(store->SerializeToBytes(bytes));
  DataStore loaded;
  ASSERT_TRUE(loaded.SerializeFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(samples::DescribeStore(loaded), samples::DescribeStore(*store));

  IDataStoreData* value = nullptr;
  ASSERT_TRUE(loaded.GetData(L"Manager", value));
  CObject* object = nullptr;
  POSITION pos = nullptr;
  ASSERT_EQ(value->GetObject(pos, RUNTIME_CLASS(DataManager), object), 1);
  EXPECT_EQ(samples::DescribeManager(*static_cast<DataManager*>(object)), samples::DescribeManager(*manager));

  // The class library's way: an archive over any file, the store written as an object.
  ByteBufferFile file;
  {
    // Written through the archive's object operator, which puts class information before the
    // store's own data, and read back with ReadObject, which creates a DataStore by class name and
    // gives it to the caller.
    CArchive ar(&file, CArchive::store);
    ar << static_cast<const CObject*>(store.get());
    ar.Close();
  }
  // Rewinds to the start of what was just written, before reading it back.
  file.SeekToBegin();
  CArchive in(&file, CArchive::load);
  CObject* read = in.ReadObject(RUNTIME_CLASS(DataStore));
  std::unique_ptr<CObject> owned(read);
  EXPECT_EQ(samples::DescribeStore(*static_cast<DataStore*>(read)), samples::DescribeStore(*store));
}

// Archive-encoded bytes, for hand-made damaged input.
template <class Fill>
std::vector<BYTE> Encode(Fill fill) {
  // Runs fill on a storing archive over an in-memory file; Close flushes the archive's buffer into
  // the file before the bytes are taken.
  ByteBufferFile file;
  CArchive ar(&file, CArchive::store);
  fill(ar);
  ar.Close();
  return file.GetBytes();
}

std::vector<BYTE> NestedBytes(int depth) {
  // Builds a chain of depth stores, each held under Child by the next, with Leaf in the innermost;
  // depth 1 is the leaf store alone, and top owns and deletes the whole chain.
  auto* innermost = new DataStore;
  innermost->AddData(L"Leaf", 1);
  DataStore* current = innermost;
  for (int i = 1; i < depth; ++i) {
    auto* outer = new DataStore;
    outer->AddData(L"Child", current);
    current = outer;
  }
  std::unique_ptr<DataStore> top(current);
  std::vector<BYTE> bytes;
  top->SerializeToBytes(bytes);
  return bytes;
}

TEST(DataStoreSerializeTest, DamagedInputFailsAndLeavesTheStoreUnchanged) {
  // The real header values, so each case differs from valid input only in the part it names.
  const DWORD magic = DataStore::kMagic;
  const WORD version = DataStore::kVersion;
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<BYTE> valid;
  {
    std::unique_ptr<DataStore> store(MakeTypedStore());
    ASSERT_TRUE(store->SerializeToBytes(valid));
  }
  // The valid bytes plus one zero byte: a complete store followed by a leftover byte, which must
  // fail.
  std::vector<BYTE> trailing = valid;
  trailing.push_back(0);
  // Each case builds its bytes field by field: magic, version and key count, then for each key its
  // name, a type byte, an item count and the items; counts and lengths near 2^32 stand far beyond
  // the bytes given and must fail.
  const Case cases[] = {
      {"empty", {}},
      {"wrong magic", Encode([&](CArchive& ar) { ar << DWORD{0x12345678} << version << DWORD{0}; })},
      {"future version", Encode([&](CArchive& ar) { ar << magic << WORD{2} << DWORD{0}; })},
      {"unknown type", Encode([&](CArchive& ar) { ar << magic << version << DWORD{1} << CString(L"k") << BYTE{9} << DWORD{0}; })},
      {"type none", Encode([&](CArchive& ar) { ar << magic << version << DWORD{1} << CString(L"k") << BYTE{0} << DWORD{0}; })},
      {"duplicate key", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{2} << CString(L"k") << BYTE{1} << DWORD{1} << LONG{1} << CString(L"k")
            << BYTE{1} << DWORD{1} << LONG{2};
       })},
      {"forged key count", Encode([&](CArchive& ar) { ar << magic << version << DWORD{0xFFFFFFFF}; })},
      {"forged item count", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{1} << DWORD{0xFFFFFFFF} << LONG{1};
       })},
      {"forged string length", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{2} << DWORD{1} << BYTE{0xFF} << WORD{0xFFFF}
            << DWORD{0xFFFFFFFE};
       })},
      {"forged object size", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{5} << DWORD{1} << CStringA("DataStore")
            << DWORD{0xFFFFFFF0} << DWORD{magic};
       })},
      {"unknown class", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{5} << DWORD{1} << CStringA("NoSuchClass")
            << DWORD{0};
       })},
      {"uncreatable class", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{5} << DWORD{1} << CStringA("FixedObject")
            << DWORD{0};
       })},
      {"object with bytes left over", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{5} << DWORD{1} << CStringA("CountedObject")
            << DWORD{5} << LONG{1} << BYTE{0};
       })},
      {"object short of its bytes", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{5} << DWORD{1} << CStringA("CountedObject")
            << DWORD{2} << WORD{1};
       })},
      {"bad date status", Encode([&](CArchive& ar) {
         ar << magic << version << DWORD{1} << CString(L"k") << BYTE{3} << DWORD{1} << 1.0 << BYTE{7};
       })},
      {"nested too deep", NestedBytes(DataStore::kMaxDepth + 3)},
      {"bytes after the store", trailing},
  };
  // Every damaged input must fail and leave Before as the store's only key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataStore store;
    store.AddData(L"Before", 1);
    EXPECT_FALSE(store.SerializeFromBytes(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(samples::DescribeStore(store), "Before=1[1] i1;");
  }
  // The other side of the depth limit: a chain of exactly kMaxDepth stores still loads.
  DataStore deepButAllowed;
  std::vector<BYTE> allowed = NestedBytes(DataStore::kMaxDepth);
  EXPECT_TRUE(deepButAllowed.SerializeFromBytes(allowed.data(), allowed.size()));
}

TEST(DataStoreSerializeTest, EveryTruncationFailsCleanly) {
  std::unique_ptr<DataStore> store(MakeTypedStore());
  store->AddData(L"Counted", new CountedObject(3));
  std::vector<BYTE> bytes;
  ASSERT_TRUE(store->SerializeToBytes(bytes));
  // Every prefix from zero bytes to one byte short must fail and leave the single key; for a
  // 100-byte encoding that is 100 loads.
  for (size_t length = 0; length < bytes.size(); ++length) {
    DataStore loaded;
    loaded.AddData(L"Before", 1);
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_FALSE(loaded.SerializeFromBytes(cut.data(), cut.size())) << "length " << length;
    ASSERT_EQ(loaded.GetCount(), 1) << "length " << length;
  }
  // Through Serialize a failure is an archive exception, and the store stays as it was.
  ByteBufferFile file(bytes.data(), bytes.size() / 2);
  // The file holds only the first half of the bytes, so Serialize runs out of input and throws
  // CArchiveException, while the store keeps Before.
  CArchive ar(&file, CArchive::load);
  DataStore loaded;
  loaded.AddData(L"Before", 1);
  EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
  EXPECT_EQ(loaded.GetCount(), 1);
}

}  // namespace datastore_test
