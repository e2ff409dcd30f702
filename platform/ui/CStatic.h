// CStatic: static text, icons and bitmaps.
#pragma once

#include "platform/ui/CWnd.h"

class CStatic : public CWnd {
 public:
  DECLARE_DYNAMIC(CStatic)
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  // OnChildNotify calls this with the item from a reflected WM_DRAWITEM; override it to paint,
  // since the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
