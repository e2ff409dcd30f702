// The console's list of a service's log objects.
#include "family/ordalogging/CLogInfoList.h"

#include "platform/afx/CArchive.h"

IMPLEMENT_SERIAL(CLogInfoList, CObject, 1)

CLogInfoList::~CLogInfoList() = default;

void CLogInfoList::RemoveAll() { m_entries.clear(); }

void CLogInfoList::AddTail(CLogInfo* pInfo) {
  if (pInfo != nullptr) m_entries.emplace_back(pInfo);
}

CLogInfo* CLogInfoList::GetAt(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
  return m_entries[static_cast<size_t>(nIndex)].get();
}

void CLogInfoList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(m_entries.size());
    for (const auto& entry : m_entries) ar.WriteObject(entry.get());
    return;
  }
  RemoveAll();
  // A corrupt count cannot make us allocate ahead: each entry is read before it is kept, and the data
  // runs out (CArchiveException) long before a wrong count does.
  const DWORD_PTR count = ar.ReadCount();
  for (DWORD_PTR i = 0; i < count; ++i) {
    CObject* pObject = ar.ReadObject(RUNTIME_CLASS(CLogInfo));
    if (pObject == nullptr) continue;
    // A back-reference to an entry already held would give us two owners of one object.
    for (const auto& held : m_entries) {
      if (held.get() == pObject) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    }
    m_entries.emplace_back(static_cast<CLogInfo*>(pObject));
  }
}
