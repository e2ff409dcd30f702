// CEdit over the Edit window class.
#include "platform/ui/CEdit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"Edit", L"", style, rect, parent, id);
}
// The noScroll flag is ignored. Start goes in wParam and end in lParam.
void CEdit::SetSel(int start, int end, BOOL) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
// Start and end come from the low and high 16-bit words of the result.
void CEdit::GetSel(int& start, int& end) const {
  LRESULT r = SendMessage(EM_GETSEL);
  start = LOWORD(r);
  end = HIWORD(r);
}
void CEdit::SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
BOOL CEdit::SetReadOnly(BOOL readOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
