// One current value for a line of the console's status view (CServiceStatusItem.h describes the lines).
#pragma once

#include "platform/afx/CString.h"

struct ServiceStatusItem {
  // Where the value is: the text, the integer, or the service line's state (0 running, 1 paused,
  // 3 not running, 4 always for the Exchange sink).
  enum Form { kText = 1, kInteger = 2, kServiceLine = 4 };

  int m_nID = -1;
  CString m_strValue;
  int m_nValue = 0;
  int m_nForm = kText;
  int m_nDisplayKind = 0;
};
