// The concrete data store (see IDataStore.h), creatable by class name so that a nested store travels inside
// another store or an archive, and serialisable.
//
// Serialised form (written through a CArchive, little-endian; strings are the archive's length-prefixed
// strings):
//     DWORD  magic 0x31534441 ("ADS1")      WORD   version (1)
//     DWORD  number of keys, then per key:
//       CStringW key   BYTE type (IDataStoreData::DataType)   DWORD number of items, then per item:
//         integer: LONG          string: CStringW        float: double
//         date:    double DATE, BYTE status (COleDateTime::DateTimeStatus)
//         object:  CStringA class name, DWORD byte count, that many bytes: the object's own Serialize
//                  output in an archive of its own
// Reading checks every count against the data actually there (no allocation ahead of the data), refuses a
// duplicate key, an unknown type, an unknown or uncreatable class and an object that does not use exactly its
// bytes, and limits nesting depth; a failure throws CArchiveException and leaves the store unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "family/propstore/IDataStore.h"

class DataStore : public IDataStore {
  DECLARE_SERIAL(DataStore)

 public:
  DataStore();
  ~DataStore() override;

  int GetCount() const override;
  BOOL Copy(const IDataStore& source) override;
  void Reset() override;
  IDataStoreData::DataType GetDataType(LPCWSTR key) const override;
  BOOL GetData(LPCWSTR key, IDataStoreData*& value) const override;
  BOOL EnumData(int index, CString& key, IDataStoreData*& value) const override;

  BOOL AddData(LPCWSTR key, const COleDateTime& value) override;
  BOOL AddData(LPCWSTR key, CObject* pObject) override;
  BOOL AddData(LPCWSTR key, double value) override;
  BOOL AddData(LPCWSTR key, int value) override;
  BOOL AddData(LPCWSTR key, LPCWSTR value) override;

  BOOL SetData(LPCWSTR key, const COleDateTime& value) override;
  BOOL SetData(LPCWSTR key, CObject* pObject) override;
  BOOL SetData(LPCWSTR key, double value) override;
  BOOL SetData(LPCWSTR key, int value) override;
  BOOL SetData(LPCWSTR key, LPCWSTR value) override;
  BOOL SetData(LPCWSTR key, const CStringList& value) override;

  BOOL DeleteData(LPCWSTR key) override;
  BOOL DetachObject(LPCWSTR key, CObject*& pObject) override;
  BOOL DetachObject(CObject* pObject) override;
  BOOL TransferAllData(IDataStore& destination) override;

  // Throws CArchiveException (or the file's exception) on failure; loading then leaves the store unchanged.
  void Serialize(CArchive& ar) override;

  // The serialised form as bytes, for pipes, sockets and shared memory. SerializeToBytes fails only when an
  // object value cannot be serialised. SerializeFromBytes replaces the content and also refuses bytes left
  // over after the store; on failure the store is unchanged.
  BOOL SerializeToBytes(std::vector<BYTE>& out) const;
  BOOL SerializeFromBytes(const void* pData, size_t nSize);

  // Stores the whole value (all its items) under key, replacing what the key held; takes ownership.
  BOOL SetValue(LPCWSTR key, std::unique_ptr<IDataStoreData> value);

  static constexpr DWORD kMagic = 0x31534441u;
  static constexpr WORD kVersion = 1;
  // Nested stores deeper than this are refused when loading.
  static constexpr int kMaxDepth = 32;

 private:
  // Sized so that an entry takes 128 bytes and the room for eight of them stays a small allocation.
  static constexpr size_t kShortKey = 25;

  // A key and its value. Keys are short names: one that fits is kept in the entry itself, so adding a key
  // allocates no text; a longer one gets a buffer of its own. The text always ends in a null.
  struct Entry {
    Entry(std::wstring_view keyText, std::unique_ptr<IDataStoreData> keyValue);
    LPCWSTR Key() const { return longKey != nullptr ? longKey.get() : shortKey; }
    std::wstring_view KeyView() const { return {Key(), length}; }
    CString KeyString() const { return CString(std::wstring(KeyView())); }

    std::unique_ptr<IDataStoreData> value;
    std::unique_ptr<wchar_t[]> longKey;
    uint32_t length = 0;
    wchar_t shortKey[kShortKey + 1];
  };

  Entry* Find(LPCWSTR key);
  const Entry* Find(LPCWSTR key) const;
  // The key's value when it holds type, a new empty value of type when the key is absent, null otherwise.
  IDataStoreData* ValueForAppend(LPCWSTR key, IDataStoreData::DataType type);
  // An empty value of type under key, replacing what the key held (in its place).
  IDataStoreData* ValueForReplace(LPCWSTR key, IDataStoreData::DataType type);
  // Adds key with value after the last key.
  IDataStoreData* AppendEntry(LPCWSTR key, std::unique_ptr<IDataStoreData> value);
  // True when this store, or a store nested in it, holds pObject (or is pObject).
  bool Holds(const CObject* pObject) const;
  void StoreTo(CArchive& ar) const;
  static std::vector<Entry> LoadEntries(CArchive& ar);

  // Room made at the first key: a message part's store holds a handful of keys, and growing one by one
  // would reallocate at each of them.
  static constexpr size_t kFirstEntries = 8;

  std::vector<Entry> m_entries;
};
