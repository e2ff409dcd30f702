// The untyped parts of the array family and the fixed-type arrays' class data.
#include "platform/afx/AfxArray.h"

#include <algorithm>

namespace afx_detail {

INT_PTR ArrayGrowTarget(INT_PTR capacity, INT_PTR wanted, INT_PTR growBy) {
  if (growBy <= 0) {
    // The original heuristic: an eighth of the array, at least 4 and at most 1024 elements.
    growBy = std::min<INT_PTR>(1024, std::max<INT_PTR>(4, capacity / 8));
  }
  // At least half the capacity again, so that adding one element at a time stays cheap with a small step.
  INT_PTR stepped = capacity + std::max(growBy, capacity / 2);
  return std::max(wanted, stepped);
}

}  // namespace afx_detail

template class CArray<void*, void*>;
template class CArray<CObject*, CObject*>;
template class CArray<UINT, UINT>;
template class CArray<BYTE, BYTE>;
template class CArray<WORD, WORD>;
template class CArray<CString, const CString&>;

IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CByteArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
