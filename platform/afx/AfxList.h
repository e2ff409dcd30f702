// The list family of the class library: the doubly linked CList with POSITION cursors, its fixed-type forms
// (pointers, objects, strings) and the typed-pointer wrapper CTypedPtrList.
//
// Taking the head or tail of an empty list, or passing a null POSITION where an element is needed, throws
// CInvalidArgException. A POSITION stays valid until its element is removed; a stale one is not detected.
#pragma once

#include <utility>

#include "platform/afx/AfxCollBase.h"
#include "platform/afx/CException.h"
#include "platform/afx/CString.h"

namespace afx_detail {

struct ListNode {
  ListNode* pNext = nullptr;
  ListNode* pPrev = nullptr;
};

// The linking and walking of list nodes, whatever they hold.
class ListCore : public CObject {
 public:
  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  POSITION GetHeadPosition() const { return PosOf(m_pNodeHead); }
  POSITION GetTailPosition() const { return PosOf(m_pNodeTail); }
  // Null when nIndex is outside the list.
  POSITION FindIndex(INT_PTR nIndex) const;

 protected:
  explicit ListCore(INT_PTR nBlockSize);
  ~ListCore() override;

  void LinkHead(ListNode* pNode);
  void LinkTail(ListNode* pNode);
  void LinkBefore(ListNode* pNode, ListNode* pAt);
  void LinkAfter(ListNode* pNode, ListNode* pAt);
  void Unlink(ListNode* pNode);
  ListNode* HeadNode() const;  // throws on an empty list
  ListNode* TailNode() const;
  static ListNode* NodeAt(POSITION position);  // throws on null
  static POSITION PosOf(ListNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
  static ListNode* NewListHead(const ListCore* pNewList);  // throws on a null list
  static ListNode* NewListTail(const ListCore* pNewList);

  ListNode* m_pNodeHead = nullptr;
  ListNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
  INT_PTR m_nBlockSize;  // allocation hint of the original; nodes are allocated one by one here
};

}  // namespace afx_detail

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public afx_detail::ListCore {
  struct CNode : afx_detail::ListNode {
    explicit CNode(ARG_TYPE value) : data(value) {}
    TYPE data;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) : ListCore(nBlockSize) {}
  ~CList() override { RemoveAll(); }

  TYPE& GetHead() { return Data(HeadNode()); }
  const TYPE& GetHead() const { return Data(HeadNode()); }
  TYPE& GetTail() { return Data(TailNode()); }
  const TYPE& GetTail() const { return Data(TailNode()); }

  TYPE RemoveHead() { return Take(HeadNode()); }
  TYPE RemoveTail() { return Take(TailNode()); }

  POSITION AddHead(ARG_TYPE newElement) {
    CNode* pNode = new CNode(newElement);
    LinkHead(pNode);
    return PosOf(pNode);
  }
  POSITION AddTail(ARG_TYPE newElement) {
    CNode* pNode = new CNode(newElement);
    LinkTail(pNode);
    return PosOf(pNode);
  }
  // Adding a list to itself doubles it.
  void AddHead(CList* pNewList) {
    afx_detail::ListNode* pAt = NewListTail(pNewList);
    for (INT_PTR n = pNewList->m_nCount; n > 0; --n, pAt = pAt->pPrev) {
      AddHead(Data(pAt));
    }
  }
  void AddTail(CList* pNewList) {
    afx_detail::ListNode* pAt = NewListHead(pNewList);
    for (INT_PTR n = pNewList->m_nCount; n > 0; --n, pAt = pAt->pNext) {
      AddTail(Data(pAt));
    }
  }

  void RemoveAll() {
    afx_detail::ListNode* pNode = m_pNodeHead;
    while (pNode != nullptr) {
      afx_detail::ListNode* pNext = pNode->pNext;
      delete static_cast<CNode*>(pNode);
      pNode = pNext;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
  }

  // Returns the element at rPosition and moves rPosition on (to null after the last).
  TYPE& GetNext(POSITION& rPosition) { return Data(Step(rPosition, true)); }
  const TYPE& GetNext(POSITION& rPosition) const { return Data(Step(rPosition, true)); }
  TYPE& GetPrev(POSITION& rPosition) { return Data(Step(rPosition, false)); }
  const TYPE& GetPrev(POSITION& rPosition) const { return Data(Step(rPosition, false)); }

  TYPE& GetAt(POSITION position) { return Data(NodeAt(position)); }
  const TYPE& GetAt(POSITION position) const { return Data(NodeAt(position)); }
  void SetAt(POSITION pos, ARG_TYPE newElement) { Data(NodeAt(pos)) = newElement; }
  void RemoveAt(POSITION position) {
    afx_detail::ListNode* pNode = NodeAt(position);
    Unlink(pNode);
    delete static_cast<CNode*>(pNode);
  }

  // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) {
      return AddHead(newElement);
    }
    CNode* pNode = new CNode(newElement);
    LinkBefore(pNode, NodeAt(position));
    return PosOf(pNode);
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) {
      return AddTail(newElement);
    }
    CNode* pNode = new CNode(newElement);
    LinkAfter(pNode, NodeAt(position));
    return PosOf(pNode);
  }

  // The first match after startAfter (from the head when null), or null.
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
    afx_detail::ListNode* pNode = startAfter == nullptr ? m_pNodeHead : NodeAt(startAfter)->pNext;
    for (; pNode != nullptr; pNode = pNode->pNext) {
      if (CompareElements(&Data(pNode), &searchValue)) {
        return PosOf(pNode);
      }
    }
    return nullptr;
  }

 private:
  static TYPE& Data(afx_detail::ListNode* pNode) { return static_cast<CNode*>(pNode)->data; }
  static afx_detail::ListNode* Step(POSITION& rPosition, bool forward) {
    afx_detail::ListNode* pNode = NodeAt(rPosition);
    rPosition = PosOf(forward ? pNode->pNext : pNode->pPrev);
    return pNode;
  }
  TYPE Take(afx_detail::ListNode* pNode) {
    TYPE value(std::move(Data(pNode)));
    Unlink(pNode);
    delete static_cast<CNode*>(pNode);
    return value;
  }
};

extern template class CList<void*, void*>;
extern template class CList<CObject*, CObject*>;
extern template class CList<CString, const CString&>;

class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)

 public:
  explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CObList : public CList<CObject*, CObject*> {
  DECLARE_DYNAMIC(CObList)

 public:
  explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_DYNAMIC(CStringList)

 public:
  explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// A list of TYPE pointers kept in a CPtrList or CObList.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

  TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
  TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
  TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
  TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
  POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
  void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
  void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
  TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
  TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
  TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
  TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
  TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
  TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
  void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
  POSITION InsertBefore(POSITION position, TYPE newElement) { return BASE_CLASS::InsertBefore(position, newElement); }
  POSITION InsertAfter(POSITION position, TYPE newElement) { return BASE_CLASS::InsertAfter(position, newElement); }
};
