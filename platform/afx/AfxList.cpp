// The untyped linking of the list family and the fixed-type lists' class data.
#include "platform/afx/AfxList.h"

namespace afx_detail {

ListCore::ListCore(INT_PTR nBlockSize) : m_nBlockSize(nBlockSize) {}

// The typed list has freed its nodes by now.
ListCore::~ListCore() = default;

// Walks from the head nIndex steps, so the cost grows with the index. For example, index 2 of a
// three-node list returns the tail. Out-of-range indexes return null instead of throwing.
POSITION ListCore::FindIndex(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) {
    return nullptr;
  }
  ListNode* pNode = m_pNodeHead;
  while (nIndex-- > 0) {
    pNode = pNode->pNext;
  }
  return PosOf(pNode);
}

// On an empty list the new node also becomes the tail. The node must not already be linked, since
// its old neighbours are not updated.
void ListCore::LinkHead(ListNode* pNode) {
  pNode->pPrev = nullptr;
  pNode->pNext = m_pNodeHead;
  if (m_pNodeHead != nullptr) {
    m_pNodeHead->pPrev = pNode;
  } else {
    m_pNodeTail = pNode;
  }
  m_pNodeHead = pNode;
  ++m_nCount;
}

void ListCore::LinkTail(ListNode* pNode) {
  pNode->pNext = nullptr;
  pNode->pPrev = m_pNodeTail;
  if (m_pNodeTail != nullptr) {
    m_pNodeTail->pNext = pNode;
  } else {
    m_pNodeHead = pNode;
  }
  m_pNodeTail = pNode;
  ++m_nCount;
}

// pAt must be a node of this list. When pAt is the head, the new node becomes the head.
void ListCore::LinkBefore(ListNode* pNode, ListNode* pAt) {
  pNode->pNext = pAt;
  pNode->pPrev = pAt->pPrev;
  if (pAt->pPrev != nullptr) {
    pAt->pPrev->pNext = pNode;
  } else {
    m_pNodeHead = pNode;
  }
  pAt->pPrev = pNode;
  ++m_nCount;
}

void ListCore::LinkAfter(ListNode* pNode, ListNode* pAt) {
  pNode->pPrev = pAt;
  pNode->pNext = pAt->pNext;
  if (pAt->pNext != nullptr) {
    pAt->pNext->pPrev = pNode;
  } else {
    m_pNodeTail = pNode;
  }
  pAt->pNext = pNode;
  ++m_nCount;
}

// Fixes up the neighbours or the head and tail, then clears the node's own links. The node is not
// freed; that is the caller's job.
void ListCore::Unlink(ListNode* pNode) {
  if (pNode->pPrev != nullptr) {
    pNode->pPrev->pNext = pNode->pNext;
  } else {
    m_pNodeHead = pNode->pNext;
  }
  if (pNode->pNext != nullptr) {
    pNode->pNext->pPrev = pNode->pPrev;
  } else {
    m_pNodeTail = pNode->pPrev;
  }
  pNode->pNext = pNode->pPrev = nullptr;
  --m_nCount;
}

// An empty list throws instead of returning null, so callers never dereference a missing head.
ListNode* ListCore::HeadNode() const {
  if (m_pNodeHead == nullptr) {
    AfxThrowInvalidArgException();
  }
  return m_pNodeHead;
}

ListNode* ListCore::TailNode() const {
  if (m_pNodeTail == nullptr) {
    AfxThrowInvalidArgException();
  }
  return m_pNodeTail;
}

// A POSITION is the node's own address. Only null is rejected; any other value is trusted as a
// node of this list.
ListNode* ListCore::NodeAt(POSITION position) {
  if (position == nullptr) {
    AfxThrowInvalidArgException();
  }
  return reinterpret_cast<ListNode*>(position);
}

// A null source list throws. An empty source yields a null head, which callers must handle.
ListNode* ListCore::NewListHead(const ListCore* pNewList) {
  if (pNewList == nullptr) {
    AfxThrowInvalidArgException();
  }
  return pNewList->m_pNodeHead;
}

ListNode* ListCore::NewListTail(const ListCore* pNewList) {
  if (pNewList == nullptr) {
    AfxThrowInvalidArgException();
  }
  return pNewList->m_pNodeTail;
}

}  // namespace afx_detail

template class CList<void*, void*>;
template class CList<CObject*, CObject*>;
template class CList<CString, const CString&>;

IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CObList, CObject)
IMPLEMENT_DYNAMIC(CStringList, CObject)
