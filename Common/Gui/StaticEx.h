// CStaticEx: a static text with its own colours and font attributes, and an optional hand cursor while the
// pointer is over it (the "More Info" labels of the pages).
#pragma once

#include "platform/ui/CStatic.h"
#include "platform/ui/Gdi.h"

class CStaticEx : public CStatic {
 public:
  CStaticEx();
  ~CStaticEx() override;

  void SetTextColor(COLORREF color);
  void SetBkColor(COLORREF color);
  void SetFontUnderline(BOOL underline);
  void SetFontItalic(BOOL italic);
  // TRUE ORs 700 into the weight, anything else XORs it (400 gives 956, then 256; 400 alone gives 812).
  void SetFontBold(BOOL bold);
  void EnableHandCursor(BOOL enable);
  const LOGFONTW& GetLogFont() const { return m_lf; }
  COLORREF GetTextColor() const { return m_crText; }
  BOOL IsPointerOver() const { return m_bOver; }

 protected:
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  void OnTimer(UINT_PTR id);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnDestroy();
  void Rebuild();
  DECLARE_MESSAGE_MAP()

 private:
  LOGFONTW m_lf{};
  COLORREF m_crText;
  CBrush m_brBk;
  CFont m_font;
  BOOL m_bTimer = FALSE;
  BOOL m_bOver = FALSE;
  HCURSOR m_hHand;
  HCURSOR m_hPrev = nullptr;
};
