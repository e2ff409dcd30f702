// Writes a text to the system's message log through the running service object.
#pragma once

#include "platform/win/WinTypes.h"

class amServiceEventLog {
 public:
  // Without a running service object the text goes to the trace log instead; FALSE then.
  static BOOL AddToMessageLog(LPCTSTR lpszText, WORD wType, DWORD dwId);
};
