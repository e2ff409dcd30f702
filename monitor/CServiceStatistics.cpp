// The service statistics and their archive form.
#include "monitor/CServiceStatistics.h"

#include <initializer_list>

#include "platform/afx/CArchive.h"

// Registers the class for archiving under schema number 1, the number written along with each
// stored object.
IMPLEMENT_SERIAL(CServiceStatistics, CObject, 1)

namespace {

// Each value is written as a LONG, so the archived width does not follow the size of int; the
// order of the list is the order in the archive.
void Store(CArchive& ar, std::initializer_list<const int*> values) {
  for (const int* value : values) ar << static_cast<LONG>(*value);
}

// Counterpart of Store: the pointers must come in the order Store was given them, or each value
// lands in the wrong field.
void Load(CArchive& ar, std::initializer_list<int*> values) {
  for (int* value : values) {
    LONG read = 0;
    ar >> read;
    *value = read;
  }
}

}  // namespace

CServiceStatistics::CServiceStatistics() = default;

CServiceStatistics::~CServiceStatistics() = default;

// Both branches walk the same fields in the same order and must stay in step; a field added to one
// must be added at the same place in the other.
void CServiceStatistics::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strTotalConnections << m_strDeniedConnections << m_strTotalMessages << m_strTotalMB;
    Store(ar, {&m_nTotal1, &m_nTotal2, &m_nTotal3});
    ar << m_strUpTime;
    Store(ar, {&m_nActiveThreads, &m_nTotalMsgs, &m_nTotalIsolated, &m_nTotalAllowed, &m_nTotalDiscarded,
               &m_nTotalMsgs60, &m_nTotalIsolated60, &m_nTotalAllowed60, &m_nTotalDiscarded60, &m_nTotalDelayed,
               &m_nTotalDelayed60, &m_nCurrentIsolated, &m_nCurrentDelayed, &m_nEnabledRules, &m_nTotalPending,
               &m_nPaused});
    // All 48 spare values are stored, zeros included, so this part of the layout always has the
    // same length.
    for (int value : m_nExtra) ar << static_cast<LONG>(value);
  } else {
    ar >> m_strTotalConnections >> m_strDeniedConnections >> m_strTotalMessages >> m_strTotalMB;
    Load(ar, {&m_nTotal1, &m_nTotal2, &m_nTotal3});
    ar >> m_strUpTime;
    Load(ar, {&m_nActiveThreads, &m_nTotalMsgs, &m_nTotalIsolated, &m_nTotalAllowed, &m_nTotalDiscarded,
              &m_nTotalMsgs60, &m_nTotalIsolated60, &m_nTotalAllowed60, &m_nTotalDiscarded60, &m_nTotalDelayed,
              &m_nTotalDelayed60, &m_nCurrentIsolated, &m_nCurrentDelayed, &m_nEnabledRules, &m_nTotalPending,
              &m_nPaused});
    for (int& value : m_nExtra) {
      LONG read = 0;
      ar >> read;
      value = read;
    }
  }
  // The queue map comes last in both directions and serialises itself.
  m_mapQueueStats.Serialize(ar);
}
