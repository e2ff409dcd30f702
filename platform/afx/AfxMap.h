// The map family of the class library: the hashed CMap with POSITION iteration and its fixed-type forms
// keyed by strings, pointers and words.
//
// Iteration runs bucket by bucket, so its order is not the insertion order. Removing the element just
// returned by GetNextAssoc is allowed during an iteration; other changes end it.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/afx/AfxCollBase.h"
#include "platform/afx/CException.h"
#include "platform/afx/CString.h"

// Hash values of keys. Overload HashKey for a key type of your own (found by argument-dependent lookup).
UINT HashKey(LPCWSTR key);
UINT HashKey(LPCSTR key);
UINT HashKey(const CStringW& key);
UINT HashKey(const CStringA& key);
// Spreads integer and pointer keys over the buckets; the template HashKey below sends every
// integral, enum and pointer key here.
UINT AfxHashInteger(uint64_t value);

// Takes integers, enums and pointers by value. A char or wchar_t key, or a pointer to either,
// fails the constraint, so text pointers reach the LPCSTR and LPCWSTR overloads and are hashed by
// content, not by address.
template <class ARG_KEY>
  requires((std::is_integral_v<ARG_KEY> || std::is_enum_v<ARG_KEY> || std::is_pointer_v<ARG_KEY>) &&
           !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<ARG_KEY>>, char> &&
           !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<ARG_KEY>>, wchar_t>)
UINT HashKey(ARG_KEY key) {
  if constexpr (std::is_pointer_v<ARG_KEY>) {
    // Hashes the address, so two equal strings at different addresses are different keys.
    return AfxHashInteger(reinterpret_cast<uintptr_t>(key));
  } else {
    // Signed and enum values are converted to 64 bits first; -1 becomes all ones before hashing.
    return AfxHashInteger(static_cast<uint64_t>(key));
  }
}

namespace afx_detail {

// The hash-table size and element count shared by every map, and the checks that need no element type.
class MapCore : public CObject {
 public:
  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

 protected:
  explicit MapCore(INT_PTR nBlockSize);
  ~MapCore() override;
  static void CheckHashSize(UINT nHashSize);  // throws on 0
  [[noreturn]] static void ThrowBadPosition();

  // The bucket count used when the first insertion allocates the table without an earlier
  // InitHashTable.
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
  INT_PTR m_nBlockSize;  // allocation hint of the original; entries are allocated one by one here
};

}  // namespace afx_detail

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public afx_detail::MapCore {
 public:
  // The key and value view handed out by PLookup and PGetFirstAssoc. The key is const, so it
  // cannot be changed in place, which would leave the entry in the wrong bucket.
  class CPair {
   public:
    const KEY key;
    VALUE value;

   protected:
    // Protected, so only CAssoc builds pairs; value() value-initialises, so pointer values start
    // null and numbers start at zero.
    explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
  };

 private:
  class CAssoc : public CPair {
   public:
    CAssoc(ARG_KEY keyval, UINT hash) : CPair(keyval), nHashValue(hash) {}
    CAssoc* pNext = nullptr;
    // The full hash, kept so Find and RemoveKey can skip CompareElements on a mismatch, and so
    // InitHashTable and Next can place an entry without calling HashKey again.
    UINT nHashValue;
  };

 public:
  explicit CMap(INT_PTR nBlockSize = 10) : MapCore(nBlockSize) {}
  ~CMap() override { RemoveAll(); }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    const CAssoc* pAssoc = Find(key, HashKey(key));
    if (pAssoc == nullptr) {
      return FALSE;
    }
    rValue = pAssoc->value;
    return TRUE;
  }
  const CPair* PLookup(ARG_KEY key) const { return Find(key, HashKey(key)); }
  CPair* PLookup(ARG_KEY key) { return Find(key, HashKey(key)); }

  // The value under key, inserted default-constructed when missing.
  VALUE& operator[](ARG_KEY key) {
    UINT nHash = HashKey(key);
    CAssoc* pAssoc = Find(key, nHash);
    if (pAssoc == nullptr) {
      pAssoc = Insert(key, nHash);
    }
    return pAssoc->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

  BOOL RemoveKey(ARG_KEY key) {
    if (m_buckets.empty()) {
      return FALSE;
    }
    UINT nHash = HashKey(key);
    // The link pointer walks the chain, so unlinking the first entry and unlinking a later one are
    // the same step; a hash of 40 with 17 buckets lands in bucket 6.
    CAssoc** ppLink = &m_buckets[nHash % m_nHashTableSize];
    for (; *ppLink != nullptr; ppLink = &(*ppLink)->pNext) {
      CAssoc* pAssoc = *ppLink;
      if (pAssoc->nHashValue == nHash && CompareElements(&pAssoc->key, &key)) {
        *ppLink = pAssoc->pNext;
        delete pAssoc;
        --m_nCount;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    // Keeps m_nHashTableSize, so the next insertion allocates the same number of buckets again.
    for (CAssoc*& pHead : m_buckets) {
      while (pHead != nullptr) {
        CAssoc* pNext = pHead->pNext;
        delete pHead;
        pHead = pNext;
      }
    }
    m_buckets.clear();
    m_nCount = 0;
  }

  // Null when the map is empty.
  POSITION GetStartPosition() const { return reinterpret_cast<POSITION>(First()); }
  // The next position is computed before returning, so the caller may remove the entry it has just
  // received; after the last entry rNextPosition becomes null.
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    const CAssoc* pAssoc = AssocAt(rNextPosition);
    rKey = pAssoc->key;
    rValue = pAssoc->value;
    rNextPosition = reinterpret_cast<POSITION>(Next(pAssoc));
  }
  const CPair* PGetFirstAssoc() const { return First(); }
  CPair* PGetFirstAssoc() { return First(); }
  // Every CPair handed out is the base of a CAssoc, so the downcast reaches its chain link.
  const CPair* PGetNextAssoc(const CPair* pAssoc) const { return Next(static_cast<const CAssoc*>(pAssoc)); }
  CPair* PGetNextAssoc(const CPair* pAssoc) { return Next(static_cast<const CAssoc*>(pAssoc)); }

  // Sets the number of buckets; a map that already holds elements is rehashed.
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE) {
    // A size of 0 would make every bucket index a division by zero, so it is refused before
    // anything changes.
    CheckHashSize(nHashSize);
    std::vector<CAssoc*> old;
    old.swap(m_buckets);
    m_nHashTableSize = nHashSize;
    // With bAllocNow FALSE and no entries, the table stays empty and Insert allocates it later; a
    // map with entries always gets the new table to move them into.
    if (bAllocNow || !old.empty()) {
      m_buckets.assign(m_nHashTableSize, nullptr);
    }
    for (CAssoc* pHead : old) {
      while (pHead != nullptr) {
        CAssoc* pNext = pHead->pNext;
        // Each entry is pushed onto the front of its new bucket using the cached hash. Hash 40
        // moves from bucket 6 of 17 to bucket 9 of 31, and entries that share a bucket may come
        // out in reversed order.
        CAssoc*& rBucket = m_buckets[pHead->nHashValue % m_nHashTableSize];
        pHead->pNext = rBucket;
        rBucket = pHead;
        pHead = pNext;
      }
    }
  }

 private:
  CAssoc* Find(ARG_KEY key, UINT nHash) const {
    if (m_buckets.empty()) {
      return nullptr;
    }
    // The cheap hash comparison comes first; CompareElements runs only on entries with the same
    // full hash.
    for (CAssoc* pAssoc = m_buckets[nHash % m_nHashTableSize]; pAssoc != nullptr; pAssoc = pAssoc->pNext) {
      if (pAssoc->nHashValue == nHash && CompareElements(&pAssoc->key, &key)) {
        return pAssoc;
      }
    }
    return nullptr;
  }
  // Does not look for an existing key; operator[] calls it only after Find has failed, so each key
  // appears once.
  CAssoc* Insert(ARG_KEY key, UINT nHash) {
    if (m_buckets.empty()) {
      m_buckets.assign(m_nHashTableSize, nullptr);
    }
    CAssoc*& rBucket = m_buckets[nHash % m_nHashTableSize];
    CAssoc* pAssoc = new CAssoc(key, nHash);
    pAssoc->pNext = rBucket;
    rBucket = pAssoc;
    ++m_nCount;
    return pAssoc;
  }
  CAssoc* FirstFrom(size_t nBucket) const {
    for (; nBucket < m_buckets.size(); ++nBucket) {
      if (m_buckets[nBucket] != nullptr) {
        return m_buckets[nBucket];
      }
    }
    return nullptr;
  }
  CAssoc* First() const { return FirstFrom(0); }
  // Goes down the current chain, then scans forward from the next bucket. The last entry of bucket
  // 6 continues at the first non-empty bucket from 7 on, and null follows the last bucket.
  CAssoc* Next(const CAssoc* pAssoc) const {
    if (pAssoc->pNext != nullptr) {
      return pAssoc->pNext;
    }
    return FirstFrom(pAssoc->nHashValue % m_nHashTableSize + 1);
  }
  const CAssoc* AssocAt(POSITION position) const {
    // BEFORE_START_POSITION starts from the first entry; null, which ends an iteration or comes
    // from an empty map, throws.
    if (position == BEFORE_START_POSITION) {
      position = reinterpret_cast<POSITION>(First());
    }
    if (position == nullptr) {
      ThrowBadPosition();
    }
    return reinterpret_cast<const CAssoc*>(position);
  }

  std::vector<CAssoc*> m_buckets;  // empty until the first insertion
};

// These forms are instantiated once in AfxMap.cpp, so other files do not generate them again.
extern template class CMap<CString, LPCTSTR, void*, void*>;
extern template class CMap<CString, LPCTSTR, CObject*, CObject*>;
extern template class CMap<CString, LPCTSTR, CString, LPCTSTR>;
extern template class CMap<void*, void*, void*, void*>;
extern template class CMap<WORD, WORD, void*, void*>;

class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)

 public:
  explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
  DECLARE_DYNAMIC(CMapStringToOb)

 public:
  explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
  DECLARE_DYNAMIC(CMapStringToString)

 public:
  explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)

 public:
  explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)

 public:
  explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
