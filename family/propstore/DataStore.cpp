// The concrete data store: values in key order, copies, transfers and the serialised form.
#include "family/propstore/DataStore.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "family/propstore/ByteBufferFile.h"
#include "family/propstore/ObjectBytes.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/CArchive.h"

// Registers DataStore under its class name with schema 1, so that it can be created from that name
// when it is read back.
IMPLEMENT_SERIAL(DataStore, IDataStore, 1)

DataStore::Entry::Entry(std::wstring_view keyText, std::unique_ptr<IDataStoreData> keyValue)
    : value(std::move(keyValue)), length(static_cast<uint32_t>(keyText.size())) {
  // A key of up to kShortKey characters is written into the entry's own array, which has one extra
  // slot for the null. A longer key, say of 30 characters, gets a heap buffer of 31, and Key()
  // then returns that buffer because longKey is non-null.
  wchar_t* pText = shortKey;
  if (keyText.size() > kShortKey) {
    longKey = std::make_unique<wchar_t[]>(keyText.size() + 1);
    pText = longKey.get();
  }
  keyText.copy(pText, keyText.size());
  pText[keyText.size()] = L'\0';
}

DataStore::DataStore() = default;

DataStore::~DataStore() = default;

DataStore::Entry* DataStore::Find(LPCWSTR key) {
  return const_cast<Entry*>(static_cast<const DataStore*>(this)->Find(key));
}

const DataStore::Entry* DataStore::Find(LPCWSTR key) const {
  if (key == nullptr) {
    return nullptr;
  }
  // Keys are matched exactly and case-sensitively, by a linear scan in insertion order. A null key
  // finds nothing.
  std::wstring_view wanted(key);
  for (const Entry& entry : m_entries) {
    if (entry.KeyView() == wanted) {
      return &entry;
    }
  }
  return nullptr;
}

IDataStoreData* DataStore::ValueForAppend(LPCWSTR key, IDataStoreData::DataType type) {
  if (key == nullptr) {
    return nullptr;
  }
  if (Entry* pEntry = Find(key)) {
    // A key that already holds another type is refused rather than converted. Adding an int under
    // a key that holds strings gets null here, so AddData returns FALSE.
    return pEntry->value->GetType() == type ? pEntry->value.get() : nullptr;
  }
  return AppendEntry(key, std::make_unique<IDataStoreData>(type));
}

IDataStoreData* DataStore::ValueForReplace(LPCWSTR key, IDataStoreData::DataType type) {
  if (key == nullptr) {
    return nullptr;
  }
  if (Entry* pEntry = Find(key)) {
    pEntry->value->Reset(type);  // the value object is reused: replacing allocates nothing
    return pEntry->value.get();
  }
  return AppendEntry(key, std::make_unique<IDataStoreData>(type));
}

IDataStoreData* DataStore::AppendEntry(LPCWSTR key, std::unique_ptr<IDataStoreData> value) {
  // Room is reserved only when nothing has been allocated yet. emplace_back may still reallocate,
  // so an Entry pointer taken from Find before this call must not be used after it.
  if (m_entries.capacity() == 0) {
    m_entries.reserve(kFirstEntries);
  }
  m_entries.emplace_back(key, std::move(value));
  return m_entries.back().value.get();
}

bool DataStore::Holds(const CObject* pObject) const {
  if (pObject == this) {
    return true;
  }
  for (const Entry& entry : m_entries) {
    const IDataStoreData& value = *entry.value;
    for (int i = 0; i < value.GetCount(); ++i) {
      const CObject* pHeld = value.ItemObject(i);
      if (pHeld == pObject) {
        return true;
      }
      // Nested stores are searched too, so an object counts as held anywhere below this store. The
      // checks in AddData and SetData keep a store from containing itself, which keeps this
      // recursion finite.
      const auto* pNested = dynamic_cast<const DataStore*>(pHeld);
      if (pNested != nullptr && pNested->Holds(pObject)) {
        return true;
      }
    }
  }
  return false;
}

int DataStore::GetCount() const { return static_cast<int>(m_entries.size()); }

BOOL DataStore::Copy(const IDataStore& source) {
  if (&source == this) {
    return TRUE;
  }
  // Clones go into a separate vector that replaces the entries only after every value has cloned.
  // A failed clone therefore returns FALSE and leaves this store as it was.
  std::vector<Entry> copied;
  CString key;
  IDataStoreData* pValue = nullptr;
  for (int i = 0; source.EnumData(i, key, pValue); ++i) {
    std::unique_ptr<IDataStoreData> clone = pValue->Clone();
    if (clone == nullptr) {
      return FALSE;
    }
    copied.emplace_back(key.GetStdString(), std::move(clone));
  }
  m_entries.swap(copied);
  return TRUE;
}

void DataStore::Reset() { m_entries.clear(); }

IDataStoreData::DataType DataStore::GetDataType(LPCWSTR key) const {
  const Entry* pEntry = Find(key);
  return pEntry != nullptr ? pEntry->value->GetType() : IDataStoreData::dtNone;
}

BOOL DataStore::GetData(LPCWSTR key, IDataStoreData*& value) const {
  const Entry* pEntry = Find(key);
  if (pEntry == nullptr) {
    return FALSE;
  }
  value = pEntry->value.get();
  return TRUE;
}

BOOL DataStore::EnumData(int index, CString& key, IDataStoreData*& value) const {
  // Indexes follow insertion order, from 0 to GetCount()-1. Deleting a key, or detaching its last
  // object, shifts every later index down by one.
  if (index < 0 || index >= GetCount()) {
    return FALSE;
  }
  key = m_entries[index].KeyString();
  value = m_entries[index].value.get();
  return TRUE;
}

BOOL DataStore::AddData(LPCWSTR key, const COleDateTime& value) {
  IDataStoreData* pValue = ValueForAppend(key, IDataStoreData::dtDate);
  return pValue != nullptr && pValue->AppendDate(value);
}

BOOL DataStore::AddData(LPCWSTR key, CObject* pObject) {
  // An object already held anywhere in this tree is refused. So is a nested store that holds this
  // one, since either case would let Holds recurse without end.
  if (pObject == nullptr || Holds(pObject)) {
    return FALSE;
  }
  const auto* pNested = dynamic_cast<const DataStore*>(pObject);
  if (pNested != nullptr && pNested->Holds(this)) {
    return FALSE;
  }
  // When the key holds another type, the call deletes the object before failing.
  IDataStoreData* pValue = ValueForAppend(key, IDataStoreData::dtObject);
  if (pValue == nullptr) {
    delete pObject;
    return FALSE;
  }
  return pValue->AppendObject(pObject);
}

BOOL DataStore::AddData(LPCWSTR key, double value) {
  IDataStoreData* pValue = ValueForAppend(key, IDataStoreData::dtFloat);
  return pValue != nullptr && pValue->AppendFloat(value);
}

BOOL DataStore::AddData(LPCWSTR key, int value) {
  IDataStoreData* pValue = ValueForAppend(key, IDataStoreData::dtInteger);
  return pValue != nullptr && pValue->AppendInt(value);
}

BOOL DataStore::AddData(LPCWSTR key, LPCWSTR value) {
  IDataStoreData* pValue = ValueForAppend(key, IDataStoreData::dtString);
  return pValue != nullptr && pValue->AppendString(CString(value != nullptr ? value : L""));
}

BOOL DataStore::SetData(LPCWSTR key, const COleDateTime& value) {
  IDataStoreData* pValue = ValueForReplace(key, IDataStoreData::dtDate);
  return pValue != nullptr && pValue->AppendDate(value);
}

BOOL DataStore::SetData(LPCWSTR key, CObject* pObject) {
  if (pObject == nullptr) {
    return FALSE;
  }
  const auto* pNested = dynamic_cast<const DataStore*>(pObject);
  if (pNested != nullptr && pNested->Holds(this)) {
    return FALSE;
  }
  Entry* pEntry = Find(key);
  int nHeldAt = pEntry != nullptr ? pEntry->value->FindObject(pObject) : -1;
  // Three cases follow. If the object is already this key's only item, nothing changes. If it is
  // one of several items of this key, it is detached and re-added as the only item after the
  // reset. If it is held under another key, the call is refused.
  if (nHeldAt >= 0 && pEntry->value->GetCount() == 1) {
    return TRUE;  // already this key's only item
  }
  if (nHeldAt >= 0) {
    pEntry->value->DetachObjectAt(nHeldAt);  // owned again just below
  } else if (Holds(pObject)) {
    return FALSE;  // held under another key
  }
  IDataStoreData* pValue = ValueForReplace(key, IDataStoreData::dtObject);
  if (pValue == nullptr) {
    delete pObject;
    return FALSE;
  }
  return pValue->AppendObject(pObject);
}

BOOL DataStore::SetData(LPCWSTR key, double value) {
  IDataStoreData* pValue = ValueForReplace(key, IDataStoreData::dtFloat);
  return pValue != nullptr && pValue->AppendFloat(value);
}

BOOL DataStore::SetData(LPCWSTR key, int value) {
  IDataStoreData* pValue = ValueForReplace(key, IDataStoreData::dtInteger);
  return pValue != nullptr && pValue->AppendInt(value);
}

BOOL DataStore::SetData(LPCWSTR key, LPCWSTR value) {
  IDataStoreData* pValue = ValueForReplace(key, IDataStoreData::dtString);
  return pValue != nullptr && pValue->AppendString(CString(value != nullptr ? value : L""));
}

BOOL DataStore::SetData(LPCWSTR key, const CStringList& value) {
  if (key == nullptr) {
    return FALSE;
  }
  // The whole list is built first and stored with SetValue, so the key ends up with exactly the
  // list's items. An empty list leaves the key holding a string value with no items.
  auto list = std::make_unique<IDataStoreData>(IDataStoreData::dtString);
  for (POSITION pos = value.GetHeadPosition(); pos != nullptr;) {
    list->AppendString(value.GetNext(pos));
  }
  return SetValue(key, std::move(list));
}

BOOL DataStore::SetValue(LPCWSTR key, std::unique_ptr<IDataStoreData> value) {
  if (key == nullptr || value == nullptr) {
    return FALSE;
  }
  // Unlike ValueForReplace, this destroys the old value object and puts the given one in its
  // place, keeping the key's position.
  if (Entry* pEntry = Find(key)) {
    pEntry->value = std::move(value);
  } else {
    AppendEntry(key, std::move(value));
  }
  return TRUE;
}

BOOL DataStore::DeleteData(LPCWSTR key) {
  const Entry* pEntry = Find(key);
  if (pEntry == nullptr) {
    return FALSE;
  }
  // The entry's index is its distance from the start of the vector's storage; later entries move
  // up one.
  m_entries.erase(m_entries.begin() + (pEntry - m_entries.data()));
  return TRUE;
}

BOOL DataStore::DetachObject(LPCWSTR key, CObject*& pObject) {
  pObject = nullptr;
  Entry* pEntry = Find(key);
  if (pEntry == nullptr) {
    return FALSE;
  }
  // Only the first item is taken out, and the key stays while it has items left. A null result
  // leaves everything in place and returns FALSE.
  pObject = pEntry->value->DetachObjectAt(0);
  if (pObject == nullptr) {
    return FALSE;
  }
  if (pEntry->value->GetCount() == 0) {
    m_entries.erase(m_entries.begin() + (pEntry - m_entries.data()));
  }
  return TRUE;
}

BOOL DataStore::DetachObject(CObject* pObject) {
  if (pObject == nullptr) {
    return FALSE;
  }
  // Only this store's own keys are searched, not nested stores. Only the first key holding the
  // object loses it.
  for (size_t i = 0; i < m_entries.size(); ++i) {
    IDataStoreData& value = *m_entries[i].value;
    int index = value.FindObject(pObject);
    if (index >= 0) {
      value.DetachObjectAt(index);
      if (value.GetCount() == 0) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Moves one value through the interface of a store of another kind, item by item.
static BOOL MoveValue(LPCWSTR key, IDataStoreData& value, IDataStore& destination) {
  // Clearing the key first makes each AddData below append to a fresh value. Otherwise it would
  // add to what the destination held, or clash with its type.
  destination.DeleteData(key);
  // An empty value would add nothing below, so an empty string value is recreated as an empty list
  // to keep the key. Empty values of other types leave no key in the destination.
  if (value.GetType() == IDataStoreData::dtString && value.GetCount() == 0) {
    return destination.SetData(key, CStringList());
  }
  while (value.GetCount() > 0) {
    int n = 0;
    CString text;
    COleDateTime date;
    double d = 0;
    BOOL bAdded = FALSE;
    // Each item is tried as integer, string, date and float in turn; anything else is handled as
    // an object.
    if (value.ItemInt(0, n)) {
      bAdded = destination.AddData(key, n);
    } else if (value.ItemString(0, text)) {
      bAdded = destination.AddData(key, text.GetString());
    } else if (value.ItemDate(0, date)) {
      bAdded = destination.AddData(key, date);
    } else if (value.ItemFloat(0, d)) {
      bAdded = destination.AddData(key, d);
    } else {
      // The destination owns the object from here on, added or not.
      if (!destination.AddData(key, value.DetachObjectAt(0))) {
        // The object was already detached from value, so the loop goes on without RemoveAt.
        return FALSE;
      }
      continue;
    }
    if (!bAdded) {
      return FALSE;
    }
    // An item leaves the source only after the destination has taken it. On failure, the items not
    // yet moved stay in value.
    value.RemoveAt(0);
  }
  return TRUE;
}

BOOL DataStore::TransferAllData(IDataStore& destination) {
  if (&destination == this) {
    return TRUE;
  }
  // A destination of this same class takes each value object whole through SetValue. Any other
  // kind receives the items one by one through MoveValue.
  auto* pStore = dynamic_cast<DataStore*>(&destination);
  while (!m_entries.empty()) {
    // The entry is taken out of this store before it is moved, so it is gone even when the move
    // fails. Entries go front first, which keeps their order in the destination. Key() points into
    // this local entry, which lives through the call.
    Entry entry = std::move(m_entries.front());
    m_entries.erase(m_entries.begin());
    BOOL bMoved = pStore != nullptr ? pStore->SetValue(entry.Key(), std::move(entry.value))
                                    : MoveValue(entry.Key(), *entry.value, destination);
    if (!bMoved) {
      return FALSE;
    }
  }
  return TRUE;
}

void DataStore::StoreTo(CArchive& ar) const {
  // The header is the magic number, then the version, then the key count; LoadEntries reads and
  // checks them in the same order.
  ar << kMagic << kVersion << static_cast<DWORD>(m_entries.size());
  for (const Entry& entry : m_entries) {
    const IDataStoreData& value = *entry.value;
    ar << entry.KeyString() << static_cast<BYTE>(value.GetType()) << static_cast<DWORD>(value.GetCount());
    for (int i = 0; i < value.GetCount(); ++i) {
      int n = 0;
      CString text;
      COleDateTime date;
      double d = 0;
      // Items are tried as integer, string, float and date, and otherwise written as an object.
      // The type byte written for the key tells the reader which form follows.
      if (value.ItemInt(i, n)) {
        ar << static_cast<LONG>(n);
      } else if (value.ItemString(i, text)) {
        ar << text;
      } else if (value.ItemFloat(i, d)) {
        ar << d;
      } else if (value.ItemDate(i, date)) {
        ar << date.m_dt << static_cast<BYTE>(date.m_status);
      } else {
        const CObject* pObject = value.ItemObject(i);
        std::vector<BYTE> bytes = ObjectToBytes(*pObject);
        // The byte count is written as a DWORD, so an object whose serialised form does not fit in
        // 32 bits aborts storing.
        if (bytes.size() > 0xFFFFFFFFu) {
          AfxThrowArchiveException(CArchiveException::genericException);
        }
        // The class name comes before the bytes so that the reader can create the object before
        // reading them.
        ar << CStringA(pObject->GetRuntimeClass()->m_lpszClassName) << static_cast<DWORD>(bytes.size());
        ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      }
    }
  }
}

// Reads exactly nCount bytes, growing the buffer only as data arrives, so a forged count costs nothing.
static std::vector<BYTE> ReadCounted(CArchive& ar, DWORD nCount) {
  constexpr DWORD kStep = 64 * 1024;
  std::vector<BYTE> bytes;
  while (nCount > 0) {
    // Reading in steps of at most 64 KiB turns a count of 150000 into reads of 65536, 65536 and
    // 18928 bytes. A count larger than the data throws end-of-file after growing at most one step
    // past what was there.
    DWORD nStep = std::min(nCount, kStep);
    size_t nOld = bytes.size();
    bytes.resize(nOld + nStep);
    if (ar.Read(bytes.data() + nOld, nStep) != nStep) {
      AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    nCount -= nStep;
  }
  return bytes;
}

static void ReadItem(CArchive& ar, IDataStoreData& value, int nDepth) {
  switch (value.GetType()) {
    case IDataStoreData::dtInteger: {
      LONG n = 0;
      ar >> n;
      value.AppendInt(n);
      break;
    }
    case IDataStoreData::dtString: {
      CString text;
      ar >> text;
      value.AppendString(text);
      break;
    }
    case IDataStoreData::dtFloat: {
      double d = 0;
      ar >> d;
      value.AppendFloat(d);
      break;
    }
    case IDataStoreData::dtDate: {
      COleDateTime date;
      BYTE status = 0;
      ar >> date.m_dt >> status;
      // Checked as a number first: a byte outside the enumeration is no status at all.
      const int number = static_cast<signed char>(status);
      if (number < COleDateTime::error || number > COleDateTime::null) {
        AfxThrowArchiveException(CArchiveException::genericException);
      }
      date.m_status = static_cast<COleDateTime::DateTimeStatus>(number);
      value.AppendDate(date);
      break;
    }
    case IDataStoreData::dtObject: {
      CStringA className;
      DWORD nBytes = 0;
      ar >> className >> nBytes;
      std::vector<BYTE> bytes = ReadCounted(ar, nBytes);
      value.AppendObject(ObjectFromBytes(className, bytes, nDepth + 1));
      break;
    }
    default:
      AfxThrowArchiveException(CArchiveException::genericException);
  }
}

std::vector<DataStore::Entry> DataStore::LoadEntries(CArchive& ar) {
  // The depth is checked before anything is read, so a store nested more than kMaxDepth levels is
  // refused without reading its content.
  int nDepth = ByteBufferFile::DepthOf(ar);
  if (nDepth > kMaxDepth) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  DWORD magic = 0;
  WORD version = 0;
  DWORD nEntries = 0;
  ar >> magic >> version;
  if (magic != kMagic) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  if (version != kVersion) {
    AfxThrowArchiveException(CArchiveException::badSchema);
  }
  ar >> nEntries;
  std::vector<Entry> entries;
  // Every key read is remembered, so a key that appears twice throws. Otherwise there would be two
  // entries, and Find would only ever return the first.
  std::unordered_set<std::wstring> seen;
  for (DWORD i = 0; i < nEntries; ++i) {
    CString key;
    BYTE type = 0;
    DWORD nItems = 0;
    ar >> key >> type >> nItems;
    // The type must lie between dtInteger and dtObject, the range ReadItem handles. A zero item
    // count gives a key with an empty value.
    if (type < IDataStoreData::dtInteger || type > IDataStoreData::dtObject || !seen.insert(key.GetStdString()).second) {
      AfxThrowArchiveException(CArchiveException::genericException);
    }
    auto value = std::make_unique<IDataStoreData>(static_cast<IDataStoreData::DataType>(type));
    for (DWORD j = 0; j < nItems; ++j) {
      ReadItem(ar, *value, nDepth);
    }
    entries.emplace_back(key.GetStdString(), std::move(value));
  }
  return entries;
}

void DataStore::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    StoreTo(ar);
    return;
  }
  // Loading fills a separate vector and swaps it in only when it is complete, so an exception from
  // LoadEntries leaves the entries as they were.
  std::vector<Entry> entries = LoadEntries(ar);
  m_entries.swap(entries);
}

BOOL DataStore::SerializeToBytes(std::vector<BYTE>& out) const {
  try {
    ByteBufferFile file;
    CArchive ar(&file, CArchive::store);
    StoreTo(ar);
    // Close flushes the archive's buffer into the file; taking the bytes before it would lose the
    // tail.
    ar.Close();
    out = file.TakeBytes();
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

BOOL DataStore::SerializeFromBytes(const void* pData, size_t nSize) {
  // A null pointer is accepted only with a zero size. Those empty bytes then fail when LoadEntries
  // reads the magic number.
  if (pData == nullptr && nSize > 0) {
    return FALSE;
  }
  try {
    ByteBufferFile file(pData, nSize);
    CArchive ar(&file, CArchive::load);
    std::vector<Entry> entries = LoadEntries(ar);
    ar.Close();
    // Bytes left after the last key are refused. The check comes before the swap, so the store
    // stays unchanged.
    if (file.GetPosition() != file.GetLength()) {
      return FALSE;
    }
    m_entries.swap(entries);
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  } catch (const std::exception&) {
    return FALSE;
  }
}
