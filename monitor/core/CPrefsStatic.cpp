// Painting of the settings dialog's banner.
#include "monitor/core/CPrefsStatic.h"

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"

BEGIN_MESSAGE_MAP(CPrefsStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

void CPrefsStatic::OnPaint() {
  // CPaintDC brackets the paint and validates the update region.
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  // The grey fill covers the whole client area, which is why OnEraseBkgnd skips erasing.
  dc.FillSolidRect(&client, RGB(132, 132, 132));
  // The font is made once, on the first paint that has a face name. Later changes to the name,
  // size or weight are not picked up.
  if (m_captionFont.GetSafeHandle() == nullptr && !m_csFontName.IsEmpty()) {
    m_captionFont.CreateFont(m_fontSize, 0, 0, 0, m_fontWeight, 0, 0, 0, 0, 0, 0, 0, 0x30, m_csFontName);
  }
  // Without a caption font, the parent's font is used. Without a parent, the DC's current font is
  // used.
  CFont* font = m_captionFont.GetSafeHandle() != nullptr ? &m_captionFont : (GetParent() != nullptr ? GetParent()->GetFont() : nullptr);
  CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
  dc.SetTextColor(m_textClr);
  dc.SetBkMode(TRANSPARENT);
  RECT text = client;
  text.left += 10;
  dc.DrawText(m_csTitle, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old != nullptr) dc.SelectObject(old);
}

BOOL CPrefsStatic::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CPrefsStatic::OnSetText(WPARAM, LPARAM lParam) {
  m_csTitle = lParam != 0 ? CString(reinterpret_cast<LPCTSTR>(lParam)) : CString();
  // Default lets the control store the text as well, so reading the window's text still works.
  Default();  // the window keeps its text too
  Invalidate();
  return TRUE;
}
