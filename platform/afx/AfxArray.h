// The array family of the class library: CArray and its fixed-type forms (pointers, objects, integers,
// bytes, words, strings) and the typed-pointer wrapper CTypedPtrArray.
//
// An index outside the array throws CInvalidArgException where the original library only asserted and then
// read or wrote past the end. Elements are real objects (constructed, copied and destroyed as such), so any
// copyable, default-constructible type can be held.
#pragma once

#include <utility>
#include <vector>

#include "platform/afx/CException.h"
#include "platform/afx/CString.h"

namespace afx_detail {

// Capacity to reserve when an array of `capacity` elements must hold `wanted`; growBy -1 lets it choose.
INT_PTR ArrayGrowTarget(INT_PTR capacity, INT_PTR wanted, INT_PTR growBy);

}  // namespace afx_detail

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
  static_assert(!std::is_same_v<TYPE, bool>, "CArray<bool> cannot hand out element references");

 public:
  CArray() = default;
  ~CArray() override = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // nGrowBy >= 0 sets the growth step kept for later growth; -1 leaves it.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    if (nNewSize < 0) {
      AfxThrowInvalidArgException();
    }
    if (nGrowBy >= 0) {
      m_nGrowBy = nGrowBy;
    }
    if (nNewSize == 0) {
      std::vector<TYPE>().swap(m_data);
      return;
    }
    Reserve(nNewSize);
    m_data.resize(static_cast<size_t>(nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { SetSize(0); }

  const TYPE& GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  TYPE& GetAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[Checked(nIndex)] = newElement; }
  TYPE& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

  // Null for an empty array; any change of size may move the elements.
  const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0) {
      AfxThrowInvalidArgException();
    }
    if (nIndex >= GetSize()) {
      TYPE value(newElement);  // newElement may live in this array
      SetSize(nIndex + 1);
      m_data[static_cast<size_t>(nIndex)] = std::move(value);
    } else {
      m_data[static_cast<size_t>(nIndex)] = newElement;
    }
  }
  INT_PTR Add(ARG_TYPE newElement) {
    INT_PTR nIndex = GetSize();
    if (m_data.size() == m_data.capacity()) {
      TYPE value(newElement);  // newElement may live in this array
      Reserve(nIndex + 1);
      m_data.push_back(std::move(value));
    } else {
      m_data.push_back(newElement);
    }
    return nIndex;
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& src) {
    INT_PTR nOldSize = GetSize();
    if (&src == this) {
      std::vector<TYPE> copy(m_data);
      Reserve(nOldSize * 2);
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      Reserve(nOldSize + src.GetSize());
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return nOldSize;
  }
  void Copy(const CArray& src) {
    if (&src != this) {
      m_data = src.m_data;
    }
  }

  // Inserting at or past the end first grows the array to nIndex, filling with default elements.
  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0) {
      AfxThrowInvalidArgException();
    }
    TYPE value(newElement);
    if (nIndex > GetSize()) {
      SetSize(nIndex);
    }
    Reserve(GetSize() + nCount);
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
  }
  void InsertAt(INT_PTR nStartIndex, CArray* pNewArray) {
    if (pNewArray == nullptr || nStartIndex < 0) {
      AfxThrowInvalidArgException();
    }
    std::vector<TYPE> copy(pNewArray->m_data);
    if (nStartIndex > GetSize()) {
      SetSize(nStartIndex);
    }
    Reserve(GetSize() + static_cast<INT_PTR>(copy.size()));
    m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0 || nCount > GetSize() - nIndex) {
      AfxThrowInvalidArgException();
    }
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }

 private:
  size_t Checked(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) {
      AfxThrowInvalidArgException();
    }
    return static_cast<size_t>(nIndex);
  }
  void Reserve(INT_PTR wanted) {
    INT_PTR capacity = static_cast<INT_PTR>(m_data.capacity());
    if (wanted > capacity) {
      m_data.reserve(static_cast<size_t>(afx_detail::ArrayGrowTarget(capacity, wanted, m_nGrowBy)));
    }
  }

  std::vector<TYPE> m_data;
  INT_PTR m_nGrowBy = -1;
};

extern template class CArray<void*, void*>;
extern template class CArray<CObject*, CObject*>;
extern template class CArray<UINT, UINT>;
extern template class CArray<BYTE, BYTE>;
extern template class CArray<WORD, WORD>;
extern template class CArray<CString, const CString&>;

class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
};

class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_DYNAMIC(CObArray)
};

class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
};

class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_DYNAMIC(CDWordArray)
};

class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_DYNAMIC(CByteArray)
};

class CWordArray : public CArray<WORD, WORD> {
  DECLARE_DYNAMIC(CWordArray)
};

class CStringArray : public CArray<CString, const CString&> {
  DECLARE_DYNAMIC(CStringArray)
};

// An array of TYPE pointers kept in a CPtrArray or CObArray. Element references are the base array's
// slots seen as TYPE; TYPE must be reachable from the base's pointer type without adjusting the address.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
 public:
  TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
  TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
  void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
  void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
  INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
  INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
  void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
  void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
    BASE_CLASS::InsertAt(nIndex, newElement, nCount);
  }
  void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }
  TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
