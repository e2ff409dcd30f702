// The parse's time budget.
#include "htmldocreader/amParseBudget.h"

void amParseBudget::Restart() {
  m_time.Reset();
  m_work = 0;
  m_spent = false;
}
