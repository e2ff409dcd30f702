// One line of the console's status view: label, identifier, how and in which group the console shows it,
// its alarm threshold (ServiceStatusItem.h carries a line's current value). Identifiers: the service's own
// line has the service type, the lines below it type times 100 plus their number, queue lines 9001 upwards,
// separators -1. Display kinds, groups and the further codes mean something to the console only; the
// parameter classes hand them over as they stand.
#pragma once

#include "platform/afx/CString.h"

struct CServiceStatusItem {
  static constexpr int kNoThreshold = 99999999;

  CString m_strLabel;
  int m_nID = -1;
  int m_nDisplayKind = 999;
  int m_nGroup = 0;
  int m_nThreshold = kNoThreshold;
  CString m_strValue;
  int m_nCode1 = 0;
  int m_nCode2 = 0;
};
