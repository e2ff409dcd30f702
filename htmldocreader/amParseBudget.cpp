// The parse's time budget.
#include "htmldocreader/amParseBudget.h"

bool amParseBudget::IsSpent() {
  if (!m_spent) m_spent = m_time.CheckHasTimedOut(m_limit);
  return m_spent;
}

void amParseBudget::Restart() {
  m_time.Reset();
  m_work = 0;
  m_spent = false;
}
