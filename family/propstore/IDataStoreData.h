// One named value of a data store: a type and a sequence of items of that type. A single value is one
// item; a list (of strings, typically) is several; an emptied list is a value with no items, which is how a
// reader tells "configured empty" from "absent".
//
// Reading takes a cursor (a POSITION) that starts at null: the plain read (GetString, GetInt, ...) reads the
// item at the cursor, the first one when the cursor is null; the next-item read (GetNextString, ...) reads the
// item at a cursor that must not be null. Both leave the cursor at the following item, null after the last:
//
//     POSITION pos = nullptr;
//     if (value->GetString(pos, text) > 0) { list.AddTail(text);
//       while (pos != nullptr && value->GetNextString(pos, text) > 0) list.AddTail(text); }
//
// A read returns 1 (the count of items read) on success and 0 when the value holds no item at the cursor or
// holds another type; a failed read changes neither the output nor the cursor. Reads never convert between
// types.
//
// The value owns the objects it holds; a read hands out a borrowed pointer, valid while the value holds it.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "platform/afx/AfxCollBase.h"
#include "platform/afx/CObject.h"
#include "platform/afx/COleDateTime.h"
#include "platform/afx/CString.h"

struct CRuntimeClass;

class IDataStoreData {
 public:
  enum DataType { dtNone = 0, dtInteger = 1, dtString = 2, dtDate = 3, dtFloat = 4, dtObject = 5 };

  explicit IDataStoreData(DataType type);
  ~IDataStoreData();
  IDataStoreData(const IDataStoreData&) = delete;
  IDataStoreData& operator=(const IDataStoreData&) = delete;

  DataType GetType() const { return m_type; }
  // The number of items; 0 for an empty list.
  int GetCount() const;

  int GetInt(POSITION& pos, int& value) const;
  int GetNextInt(POSITION& pos, int& value) const;
  // An integer item as a switch: nonzero is true.
  int GetBool(POSITION& pos, bool& value) const;
  int GetString(POSITION& pos, CString& value) const;
  int GetNextString(POSITION& pos, CString& value) const;
  int GetDate(POSITION& pos, COleDateTime& value) const;
  int GetNextDate(POSITION& pos, COleDateTime& value) const;
  int GetFloat(POSITION& pos, double& value) const;
  int GetNextFloat(POSITION& pos, double& value) const;
  // The object item when it is of pExpected (or derived from it; null accepts any class). The object stays
  // owned by the value.
  int GetObject(POSITION& pos, const CRuntimeClass* pExpected, CObject*& pObject) const;
  int GetNextObject(POSITION& pos, const CRuntimeClass* pExpected, CObject*& pObject) const;

  // Items by index (0 .. GetCount()-1), for code that walks a value without a cursor. False on a type or
  // index mismatch.
  bool ItemInt(int index, int& value) const;
  bool ItemString(int index, CString& value) const;
  bool ItemDate(int index, COleDateTime& value) const;
  bool ItemFloat(int index, double& value) const;
  const CObject* ItemObject(int index) const;

  // Appending an item of another type than the value's fails. AppendObject takes ownership of pObject in
  // every case: it is deleted when the append fails. A null object is refused.
  bool AppendInt(int value);
  bool AppendString(const CString& value);
  bool AppendDate(const COleDateTime& value);
  bool AppendFloat(double value);
  bool AppendObject(CObject* pObject);

  // Removes the item at index (deleting an object item); false for a bad index.
  bool RemoveAt(int index);
  // Removes every item (deleting object items) and gives the value another type.
  void Reset(DataType type);
  // Gives up ownership of the object item at index and removes the item; null on a mismatch.
  CObject* DetachObjectAt(int index);
  // The index of an object item holding exactly pObject, or -1.
  int FindObject(const CObject* pObject) const;

  // A deep copy; null when an object item cannot be copied (its class cannot be created by name or its
  // Serialize fails).
  std::unique_ptr<IDataStoreData> Clone() const;

 private:
  struct Item {
    std::variant<int, CString, COleDateTime, double, std::unique_ptr<CObject>> v;
  };

  const Item* ItemAt(POSITION pos, bool bFirstWhenNull) const;
  static POSITION Advance(POSITION pos, int nCount);
  const Item& At(int index) const { return index == 0 ? m_first : m_rest[static_cast<size_t>(index) - 1]; }
  Item& At(int index) { return index == 0 ? m_first : m_rest[static_cast<size_t>(index) - 1]; }
  void Push(Item item);
  void Erase(int index);

  DataType m_type;
  // Most values hold one item: it lives here, so such a value needs no allocation of its own. m_first is
  // meaningful only while m_nCount > 0; items after it go to m_rest.
  int m_nCount = 0;
  Item m_first;
  std::vector<Item> m_rest;
};
