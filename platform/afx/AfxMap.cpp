// Key hashing, the untyped parts of the map family and the fixed-type maps' class data.
#include "platform/afx/AfxMap.h"

namespace {

template <class CHAR_TYPE>
UINT HashText(const CHAR_TYPE* key) {
  UINT nHash = 0;
  if (key != nullptr) {
    for (; *key != 0; ++key) {
      nHash = (nHash << 5) + nHash + static_cast<UINT>(*key);
    }
  }
  return nHash;
}

}  // namespace

UINT HashKey(LPCWSTR key) { return HashText(key); }

UINT HashKey(LPCSTR key) { return HashText(reinterpret_cast<const unsigned char*>(key)); }

UINT HashKey(const CStringW& key) { return HashText(static_cast<LPCWSTR>(key)); }

UINT HashKey(const CStringA& key) { return HashText(reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(key))); }

// Multiplicative (Fibonacci) hashing: consecutive integers and aligned pointers spread over all buckets.
UINT AfxHashInteger(uint64_t value) { return static_cast<UINT>((value * 0x9E3779B97F4A7C15ull) >> 32); }

namespace afx_detail {

MapCore::MapCore(INT_PTR nBlockSize) : m_nBlockSize(nBlockSize) {}

// The typed map has freed its entries by now.
MapCore::~MapCore() = default;

void MapCore::CheckHashSize(UINT nHashSize) {
  if (nHashSize == 0) {
    AfxThrowInvalidArgException();
  }
}

void MapCore::ThrowBadPosition() { AfxThrowInvalidArgException(); }

}  // namespace afx_detail

template class CMap<CString, LPCTSTR, void*, void*>;
template class CMap<CString, LPCTSTR, CObject*, CObject*>;
template class CMap<CString, LPCTSTR, CString, LPCTSTR>;
template class CMap<void*, void*, void*, void*>;
template class CMap<WORD, WORD, void*, void*>;

IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToOb, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
