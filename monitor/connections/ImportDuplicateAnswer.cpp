// The duplicate answer kept through one import.
#include "monitor/connections/ImportDuplicateAnswer.h"

bool ImportDuplicateAnswer::Replace(const CString& question) {
  if (m_choice == NO_TO_ALL) {
    return false;
  }
  if (m_choice != YES_TO_ALL) {
    m_choice = m_ask ? m_ask(question) : NONE;
  }
  return m_choice == YES || m_choice == YES_TO_ALL;
}
