// CTitleTip: a borderless pop-up ("ZTitleTip") showing the whole text of a grid cell over the cell while the
// pointer rests on it, when the text does not fit. The grid owns one. A key or a click hides it; a click on the
// tip reaches the grid as a click on the cell under it.
#pragma once

#include "platform/ui/AfxWin.h"

class CTitleTip : public CWnd {
 public:
  BOOL Create(CWnd* parent);
  // Shows `text` over `titleRect` (parent client coordinates) when it is wider than the rectangle; `hoverRect`
  // is where the pointer may move without hiding the tip.
  void Show(const RECT& titleRect, const CString& text, int offset, const RECT& hoverRect);
  void Hide();
  bool IsShown() const { return shown_; }
  const CString& GetShownText() const { return text_; }
  const RECT& GetHoverRect() const { return hover_; }

 protected:
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void PassToParent(UINT message, UINT flags, CPoint point);

  CWnd* parent_ = nullptr;
  CString text_;
  RECT hover_{};
  bool shown_ = false;
};
