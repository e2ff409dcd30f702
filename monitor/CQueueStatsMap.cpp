// The owned map of queue statistics and its archive form.
#include "monitor/CQueueStatsMap.h"

#include "platform/afx/CArchive.h"

IMPLEMENT_SERIAL(CQueueStatsMap, CObject, 1)

CQueueStatsMap::CQueueStatsMap() : CMapStringToOb(10) {}

CQueueStatsMap::~CQueueStatsMap() { RemoveAll(); }

BOOL CQueueStatsMap::Lookup(LPCWSTR name, CQueueStatistics*& value) const {
  CObject* held = nullptr;
  if (!CMapStringToOb::Lookup(name, held)) return FALSE;
  value = static_cast<CQueueStatistics*>(held);
  return TRUE;
}

void CQueueStatsMap::SetAt(LPCWSTR name, CQueueStatistics* value) {
  CObject* held = nullptr;
  if (CMapStringToOb::Lookup(name, held) && held != value) delete held;
  CMapStringToOb::SetAt(name, value);
}

void CQueueStatsMap::RemoveAll() {
  POSITION pos = GetStartPosition();
  while (pos != nullptr) {
    CString name;
    CObject* value = nullptr;
    GetNextAssoc(pos, name, value);
    delete value;
  }
  CMapStringToOb::RemoveAll();
}

void CQueueStatsMap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
    POSITION pos = GetStartPosition();
    while (pos != nullptr) {
      CString name;
      CObject* value = nullptr;
      GetNextAssoc(pos, name, value);
      ar << name;
      ar.WriteObject(value);
    }
    return;
  }
  RemoveAll();
  DWORD_PTR count = ar.ReadCount();
  for (DWORD_PTR i = 0; i < count; ++i) {
    CString name;
    ar >> name;
    CObject* value = ar.ReadObject(RUNTIME_CLASS(CQueueStatistics));
    SetAt(name, static_cast<CQueueStatistics*>(value));
  }
}
