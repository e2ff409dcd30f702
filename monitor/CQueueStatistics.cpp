// One queue's counts and their archive form.
#include "monitor/CQueueStatistics.h"

#include "platform/afx/CArchive.h"

IMPLEMENT_SERIAL(CQueueStatistics, CObject, 1)

CQueueStatistics::CQueueStatistics() = default;

CQueueStatistics::CQueueStatistics(const CString& name, int second, int third)
    : m_strName(name), m_nSecond(second), m_nThird(third) {}

CQueueStatistics::~CQueueStatistics() = default;

void CQueueStatistics::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName << static_cast<LONG>(m_nSecond) << static_cast<LONG>(m_nThird) << static_cast<LONG>(m_nFirst);
    return;
  }
  LONG second = 0, third = 0, first = 0;
  ar >> m_strName >> second >> third >> first;
  m_nSecond = second;
  m_nThird = third;
  m_nFirst = first;
}
