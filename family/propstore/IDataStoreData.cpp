// One named value of a data store: typed items and cursor reads.

// GCC 12 at -O2 reports the string inside a moved std::variant as maybe-uninitialized, a known false
// positive of that compiler; every item here is constructed before it is moved.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "family/propstore/IDataStoreData.h"

#include <cstdint>
#include <utility>
#include <variant>

#include "family/propstore/ObjectBytes.h"
#include "platform/afx/CObject.h"

IDataStoreData::IDataStoreData(DataType type) : m_type(type) {}

IDataStoreData::~IDataStoreData() = default;

int IDataStoreData::GetCount() const { return m_nCount; }

// The first item lives in m_first and each later one is appended to m_rest, so item i sits at
// m_rest[i - 1] for i > 0, the mapping that At relies on.
void IDataStoreData::Push(Item item) {
  if (m_nCount == 0) {
    m_first = std::move(item);
  } else {
    m_rest.push_back(std::move(item));
  }
  ++m_nCount;
}

// Callers check 0 <= index < GetCount() first. A later item is erased from m_rest at index - 1;
// removing the first item pulls m_rest's front up into m_first, so that At keeps mapping index 0
// to m_first.
void IDataStoreData::Erase(int index) {
  if (index > 0) {
    m_rest.erase(m_rest.begin() + (index - 1));
  } else if (m_rest.empty()) {
    m_first = Item{};  // releases what the item held now, not when the value goes
  } else {
    m_first = std::move(m_rest.front());
    m_rest.erase(m_rest.begin());
  }
  --m_nCount;
}

void IDataStoreData::Reset(DataType type) {
  // The old items die after the value is already empty, as they did when a new value replaced this one.
  Item first = std::move(m_first);
  std::vector<Item> rest;
  rest.swap(m_rest);
  // Assigning a fresh item is needed: a moved-from item keeps its alternative (an emptied object
  // pointer, for instance), and m_first must hold nothing of the old value.
  m_first = Item{};
  m_type = type;
  m_nCount = 0;
}

// A cursor is the 1-based index of the item it points at, so that null stays "none".
static size_t CursorIndex(POSITION pos) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1; }

// Returns the cursor of the item after the one at pos (null stands for item 0), or null when that
// item would be past nCount. With three items: null gives next 1 and cursor 2; cursor 2 (item 1)
// gives cursor 3; cursor 3 (item 2) gives next 3, which is not below 3, so null.
POSITION IDataStoreData::Advance(POSITION pos, int nCount) {
  size_t next = (pos == nullptr ? 0 : CursorIndex(pos)) + 1;
  if (next >= static_cast<size_t>(nCount)) {
    return nullptr;
  }
  return reinterpret_cast<POSITION>(static_cast<uintptr_t>(next + 1));
}

// A null cursor means the first item only when bFirstWhenNull is set and the value has items. A
// cursor past the end, for example one left over after items were removed, yields null rather than
// reading out of range.
const IDataStoreData::Item* IDataStoreData::ItemAt(POSITION pos, bool bFirstWhenNull) const {
  if (pos == nullptr) {
    return bFirstWhenNull && m_nCount > 0 ? &m_first : nullptr;
  }
  size_t index = CursorIndex(pos);
  return index < static_cast<size_t>(m_nCount) ? &At(static_cast<int>(index)) : nullptr;
}

// Each read checks the item and its type before it writes value or moves pos, so a failed read
// leaves both untouched. The next-item form refuses a null cursor, which then means the list was
// already read to its end, instead of restarting at the first item.
#define AM_DEFINE_CURSOR_READ(Name, NextName, Type, Alt)                          \
  int IDataStoreData::Name(POSITION& pos, Type& value) const {                   \
    const Item* pItem = ItemAt(pos, true);                                       \
    if (pItem == nullptr || !std::holds_alternative<Alt>(pItem->v)) {            \
      return 0;                                                                  \
    }                                                                            \
    value = std::get<Alt>(pItem->v);                                             \
    pos = Advance(pos, GetCount());                                              \
    return 1;                                                                    \
  }                                                                              \
  int IDataStoreData::NextName(POSITION& pos, Type& value) const {               \
    if (pos == nullptr) {                                                        \
      return 0;                                                                  \
    }                                                                            \
    return Name(pos, value);                                                     \
  }

AM_DEFINE_CURSOR_READ(GetInt, GetNextInt, int, int)
AM_DEFINE_CURSOR_READ(GetString, GetNextString, CString, CString)
AM_DEFINE_CURSOR_READ(GetDate, GetNextDate, COleDateTime, COleDateTime)
AM_DEFINE_CURSOR_READ(GetFloat, GetNextFloat, double, double)

#undef AM_DEFINE_CURSOR_READ

int IDataStoreData::GetBool(POSITION& pos, bool& value) const {
  // Reads through GetInt, so the cursor moves exactly as for an integer, and a non-integer item
  // fails without touching value.
  int n = 0;
  if (GetInt(pos, n) == 0) {
    return 0;
  }
  value = n != 0;
  return 1;
}

int IDataStoreData::GetObject(POSITION& pos, const CRuntimeClass* pExpected, CObject*& pObject) const {
  const Item* pItem = ItemAt(pos, true);
  if (pItem == nullptr || !std::holds_alternative<std::unique_ptr<CObject>>(pItem->v)) {
    return 0;
  }
  CObject* pFound = std::get<std::unique_ptr<CObject>>(pItem->v).get();
  // A failed class check also leaves pObject and the cursor as they were.
  if (pExpected != nullptr && !pFound->IsKindOf(pExpected)) {
    return 0;
  }
  pObject = pFound;
  pos = Advance(pos, GetCount());
  return 1;
}

int IDataStoreData::GetNextObject(POSITION& pos, const CRuntimeClass* pExpected, CObject*& pObject) const {
  if (pos == nullptr) {
    return 0;
  }
  return GetObject(pos, pExpected, pObject);
}

bool IDataStoreData::ItemInt(int index, int& value) const {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<int>(At(index).v)) {
    return false;
  }
  value = std::get<int>(At(index).v);
  return true;
}

bool IDataStoreData::ItemString(int index, CString& value) const {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<CString>(At(index).v)) {
    return false;
  }
  value = std::get<CString>(At(index).v);
  return true;
}

bool IDataStoreData::ItemDate(int index, COleDateTime& value) const {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<COleDateTime>(At(index).v)) {
    return false;
  }
  value = std::get<COleDateTime>(At(index).v);
  return true;
}

bool IDataStoreData::ItemFloat(int index, double& value) const {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<double>(At(index).v)) {
    return false;
  }
  value = std::get<double>(At(index).v);
  return true;
}

const CObject* IDataStoreData::ItemObject(int index) const {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<std::unique_ptr<CObject>>(At(index).v)) {
    return nullptr;
  }
  return std::get<std::unique_ptr<CObject>>(At(index).v).get();
}

bool IDataStoreData::AppendInt(int value) {
  if (m_type != dtInteger) {
    return false;
  }
  Push(Item{value});
  return true;
}

bool IDataStoreData::AppendString(const CString& value) {
  if (m_type != dtString) {
    return false;
  }
  Push(Item{value});
  return true;
}

bool IDataStoreData::AppendDate(const COleDateTime& value) {
  if (m_type != dtDate) {
    return false;
  }
  Push(Item{value});
  return true;
}

bool IDataStoreData::AppendFloat(double value) {
  if (m_type != dtFloat) {
    return false;
  }
  Push(Item{value});
  return true;
}

bool IDataStoreData::AppendObject(CObject* pObject) {
  // Taking ownership before the checks is what deletes pObject when the value is not of object
  // type; a null pointer simply makes an empty owner.
  std::unique_ptr<CObject> owned(pObject);
  if (m_type != dtObject || owned == nullptr) {
    return false;
  }
  Push(Item{std::move(owned)});
  return true;
}

bool IDataStoreData::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) {
    return false;
  }
  Erase(index);
  return true;
}

CObject* IDataStoreData::DetachObjectAt(int index) {
  if (index < 0 || index >= GetCount() || !std::holds_alternative<std::unique_ptr<CObject>>(At(index).v)) {
    return nullptr;
  }
  // Releasing first keeps Erase from deleting the object that is handed to the caller.
  CObject* pObject = std::get<std::unique_ptr<CObject>>(At(index).v).release();
  Erase(index);
  return pObject;
}

int IDataStoreData::FindObject(const CObject* pObject) const {
  for (int i = 0; i < GetCount(); ++i) {
    // Non-object items report null from ItemObject, so the pObject check keeps a null search from
    // matching them.
    if (ItemObject(i) == pObject && pObject != nullptr) {
      return i;
    }
  }
  return -1;
}

// Copies item by item in order, objects through CloneObject. At the first object that cannot be
// copied, null is returned and the partial copy is deleted with its unique_ptr.
std::unique_ptr<IDataStoreData> IDataStoreData::Clone() const {
  auto copy = std::make_unique<IDataStoreData>(m_type);
  if (m_nCount > 1) {
    copy->m_rest.reserve(static_cast<size_t>(m_nCount) - 1);
  }
  for (int i = 0; i < m_nCount; ++i) {
    const Item& item = At(i);
    if (const auto* pObject = std::get_if<std::unique_ptr<CObject>>(&item.v)) {
      std::unique_ptr<CObject> cloned(CloneObject(**pObject));
      if (cloned == nullptr) {
        return nullptr;
      }
      copy->Push(Item{std::move(cloned)});
    } else if (const auto* pInt = std::get_if<int>(&item.v)) {
      copy->Push(Item{*pInt});
    } else if (const auto* pText = std::get_if<CString>(&item.v)) {
      copy->Push(Item{*pText});
    } else if (const auto* pDate = std::get_if<COleDateTime>(&item.v)) {
      copy->Push(Item{*pDate});
    } else {
      // Double is the variant's one remaining alternative, the only one not tested above.
      copy->Push(Item{std::get<double>(item.v)});
    }
  }
  return copy;
}
