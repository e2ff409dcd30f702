// The styled static: colours through the reflected colour request, the font rebuilt on each change, and the
// hand cursor kept by an 80 ms timer.
#include "Common/Gui/StaticEx.h"

#include "platform/ui/AfxWin.h"

namespace {
// The same value as the system's CTLCOLOR_STATIC. For any other kind of request, CtlColor only
// hands back the brush and sets no font or colour.
constexpr UINT CTLCOLOR_STATIC_INDEX = 6;
}

BEGIN_MESSAGE_MAP(CStaticEx, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CStaticEx::CStaticEx() : m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_hHand(LoadCursorW(nullptr, IDC_HAND)) {
  ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_lf, &m_lf);
  // The brush and font exist before any window does. CtlColor returns the brush's handle, so the
  // brush must live as long as the control.
  m_brBk.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  m_font.CreateFontIndirect(&m_lf);
}

CStaticEx::~CStaticEx() {
  DestroyCursor(m_hHand);
  m_font.DeleteObject();
}

// Every font setter edits m_lf and then comes here. The old font is deleted first so the CFont can
// be created again, and the redraw waits until a window exists.
void CStaticEx::Rebuild() {
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&m_lf);
  if (m_hWnd != nullptr) RedrawWindow();
}

void CStaticEx::SetTextColor(COLORREF color) {
  m_crText = color;
  if (m_hWnd != nullptr) RedrawWindow();
}

void CStaticEx::SetBkColor(COLORREF color) {
  m_brBk.DeleteObject();
  m_brBk.CreateSolidBrush(color);
  if (m_hWnd != nullptr) RedrawWindow();
}

void CStaticEx::SetFontUnderline(BOOL underline) {
  m_lf.lfUnderline = underline ? 1 : 0;
  Rebuild();
}

void CStaticEx::SetFontItalic(BOOL italic) {
  m_lf.lfItalic = italic ? 1 : 0;
  Rebuild();
}

void CStaticEx::SetFontBold(BOOL bold) {
  if (bold == TRUE) {
    m_lf.lfWeight |= FW_BOLD;
  } else {
    m_lf.lfWeight ^= FW_BOLD;
  }
  Rebuild();
}

// One 80 ms timer, id 1, drives the hand cursor. m_bTimer stops a second enable from starting
// another one, and OnDestroy kills it.
void CStaticEx::EnableHandCursor(BOOL enable) {
  if (enable) {
    if (!m_bTimer) m_bTimer = SetTimer(1, 80, nullptr) != 0;
  } else if (m_bTimer) {
    KillTimer(1);
    m_bTimer = FALSE;
  }
}

HBRUSH CStaticEx::CtlColor(CDC* dc, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC_INDEX && dc != nullptr) {
    dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_crText);
  }
  // This brush paints the background for every kind of colour request, not just the static one.
  return static_cast<HBRUSH>(m_brBk.m_hObject);
}

// The pointer is polled rather than tracked through mouse messages, so the hand follows even when
// another window has the capture.
void CStaticEx::OnTimer(UINT_PTR id) {
  if (id != 1 || !IsWindowVisible()) return;
  POINT p;
  GetCursorPos(&p);
  CRect rect;
  GetClientRect(&rect);
  ClientToScreen(&rect);
  if (rect.PtInRect(p) && m_hHand != nullptr) {
    HCURSOR previous = ::SetCursor(m_hHand);
    // Only the first cursor replaced is kept, and never the hand itself, so leaving puts back the
    // cursor that was there before the hand.
    if (m_hPrev == nullptr && previous != m_hHand) m_hPrev = previous;
    m_bOver = TRUE;
  } else if (m_hPrev != nullptr || m_bOver) {
    if (m_hPrev != nullptr) ::SetCursor(m_hPrev);
    m_hPrev = nullptr;
    m_bOver = FALSE;  // a pointer that left no longer keeps the cursor
    RedrawWindow();
  }
}

// While the pointer is over the control, the default handler would restore the class cursor, so
// the message is swallowed to keep the hand.
BOOL CStaticEx::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (m_bOver) return TRUE;
  return CStatic::OnSetCursor(window, hitTest, message);
}

void CStaticEx::OnDestroy() {
  if (m_bTimer) {
    KillTimer(1);
    m_bTimer = FALSE;
  }
  CStatic::OnDestroy();
}
