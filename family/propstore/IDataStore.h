// The typed key-value record in which configuration nodes, admin requests and answers and per-message
// properties travel: named values (integer, string, string list, date, float, nested object), each value
// possibly holding several items (see IDataStoreData.h).
//
// Keys are compared exactly (case matters) and kept in the order they were first added; EnumData walks them
// in that order. A store owns the values it holds and the objects inside them: GetData and EnumData hand out
// borrowed pointers, valid until that key is next changed or deleted. A null key is refused everywhere.
#pragma once

#include "family/propstore/IDataStoreData.h"
#include "platform/afx/CObject.h"

class CStringList;

class IDataStore : public CObject {
  DECLARE_DYNAMIC(IDataStore)

 public:
  ~IDataStore() override;

  // The number of keys.
  virtual int GetCount() const = 0;
  // Replaces this store's content with a deep copy of source's; FALSE when an object value cannot be copied,
  // and then this store is unchanged.
  virtual BOOL Copy(const IDataStore& source) = 0;
  // Removes every value (deleting the objects held).
  virtual void Reset() = 0;
  // The type of the named value; dtNone when absent.
  virtual IDataStoreData::DataType GetDataType(LPCWSTR key) const = 0;
  // TRUE with the value when the key is present.
  virtual BOOL GetData(LPCWSTR key, IDataStoreData*& value) const = 0;
  // The index-th key (0 .. GetCount()-1) and its value; FALSE past the end.
  virtual BOOL EnumData(int index, CString& key, IDataStoreData*& value) const = 0;

  // AddData appends an item: to a new value when the key is absent, to the key's value when that holds the
  // same type (this is how lists are built); FALSE when the key holds another type.
  virtual BOOL AddData(LPCWSTR key, const COleDateTime& value) = 0;
  // Takes ownership of pObject, and deletes it when the add fails, except in two cases that are refused
  // without deleting: a null object and an object that this store already holds, or that holds this store.
  virtual BOOL AddData(LPCWSTR key, CObject* pObject) = 0;
  virtual BOOL AddData(LPCWSTR key, double value) = 0;
  virtual BOOL AddData(LPCWSTR key, int value) = 0;
  virtual BOOL AddData(LPCWSTR key, LPCWSTR value) = 0;

  // SetData replaces the key's value, of whatever type, with one item (the key keeps its place).
  virtual BOOL SetData(LPCWSTR key, const COleDateTime& value) = 0;
  // Ownership as for AddData; setting the object a key already holds leaves it in place.
  virtual BOOL SetData(LPCWSTR key, CObject* pObject) = 0;
  virtual BOOL SetData(LPCWSTR key, double value) = 0;
  virtual BOOL SetData(LPCWSTR key, int value) = 0;
  virtual BOOL SetData(LPCWSTR key, LPCWSTR value) = 0;

  // FALSE when the key is absent.
  virtual BOOL DeleteData(LPCWSTR key) = 0;
  // Takes the key's first object out of the store: the caller owns it. The key goes when it held only that
  // object. FALSE (and pObject null) when the key holds no object.
  virtual BOOL DetachObject(LPCWSTR key, CObject*& pObject) = 0;
  // Gives up ownership of pObject wherever this store holds it; FALSE when it holds no such object.
  virtual BOOL DetachObject(CObject* pObject) = 0;
  // Moves every value into destination (replacing values of the same key there; objects change owner) and
  // leaves this store empty. FALSE when destination refuses a value; what was moved stays moved.
  virtual BOOL TransferAllData(IDataStore& destination) = 0;

  // Replaces the key's value with a string list holding every text of value, in order; an empty list gives a
  // value with no items.
  virtual BOOL SetData(LPCWSTR key, const CStringList& value) = 0;

 protected:
  IDataStore() = default;
};
