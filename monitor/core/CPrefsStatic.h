// The settings dialog's caption banner: a grey band with the shown page's caption in a large white font,
// drawn on one line, 10 pixels in. Setting its text repaints it.
#pragma once

#include "platform/ui/CStatic.h"
#include "platform/ui/Gdi.h"

class CPrefsStatic : public CStatic {
 public:
  CPrefsStatic() = default;

  CString m_csFontName;  // empty: the parent's font
  int m_fontSize = 12;
  int m_fontWeight = 900;
  COLORREF m_textClr = RGB(255, 255, 255);
  CString m_csTitle;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_captionFont;  // made on the first paint that has a face name
  CBitmap m_bm;         // never loaded
};
