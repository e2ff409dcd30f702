// CXNamedColors: a colour from text: "r,g,b" (each modulo 256, a missing blue is 0), "#RRGGBB", or one of the
// 140 colour names of the HTML static (the program's own values, searched in table order, any letter case).
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"

class CXNamedColors {
 public:
  CXNamedColors() = default;
  explicit CXNamedColors(LPCTSTR text);
  void SetColorByName(LPCTSTR text);
  // Only "#" and six hexadecimal digits; anything else gives 0.
  void SetHexColor(LPCTSTR text);
  void SetRGB(COLORREF color) { m_color = color; }
  COLORREF GetRGB() const { return m_color; }
  // "#%02X%02X%02X" of red, green and blue.
  CString GetRGBString() const;
  // The table name of exactly this colour, or "not defined".
  CString GetColorName() const;
  static int GetColorCount();

 private:
  COLORREF m_color = 0;
};
