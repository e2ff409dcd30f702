// CEdit: single- and multi-line text fields.
#pragma once

#include "platform/ui/CWnd.h"

class CEdit : public CWnd {
 public:
  DECLARE_DYNAMIC(CEdit)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  void SetLimitText(UINT max);
  // Forwards the count cast to UINT; the default 0 is passed through unchanged.
  void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE);
};
