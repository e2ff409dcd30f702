// CTitleTip: a borderless pop-up ("ZTitleTip") showing the whole text of a grid cell over the cell while the
// pointer rests on it, when the text does not fit. The grid owns one. While it is up it holds the pointer: a
// key hides it and goes to the grid; a press, or a move off the cell, hides it and goes to the window under the
// pointer, so a click on the tip is a click on the cell beneath.
#pragma once

#include "platform/ui/AfxWin.h"

class CTitleTip : public CWnd {
 public:
  BOOL Create(CWnd* parent);
  // Shows `text` over `titleRect` (parent client coordinates) in `font` (the parent's when null) when it is
  // wider than the rectangle; `hoverRect` (the title rectangle when null) is where the pointer may move without
  // hiding the tip.
  void Show(const RECT& titleRect, const CString& text, int offset = 0, const RECT* hoverRect = nullptr,
            const LOGFONT* font = nullptr);
  void Hide();
  bool IsShown() const { return shown_; }
  const CString& GetShownText() const { return text_; }
  const RECT& GetHoverRect() const { return hover_; }
  // The tip's handling of pointer and key messages while it is up; TRUE when it took the message.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnPaint();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 private:
  void PassOn(UINT message, WPARAM flags, POINT screen);

  CWnd* parent_ = nullptr;
  CString text_;
  RECT hover_{};  // parent client coordinates, so that it holds wherever the tip is placed
  bool shown_ = false;
  CFont font_;    // the font the shown text was measured in
};
