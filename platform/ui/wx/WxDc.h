// Drawing through a wxDC, and LOGFONT/colour/image conversions (wx headers: .cpp files of this folder only).
#pragma once

// Our headers first: wx leaves an existing _T alone.
#include "platform/ui/CDC.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

namespace amui {

wxFont ToWxFont(const LOGFONTW& font);
// A wx font as a LOGFONT: its face, and its size as the em in pixels at the screen's resolution.
LOGFONTW FromWxFont(const wxFont& font);
wxColour ToWxColour(COLORREF color);
wxImage ToWxImage(const PixelImage& image);

class WxDc : public DcBackend {
 public:
  explicit WxDc(wxDC* dc) : m_dc(dc) {}
  void FillRect(const RECT& rect, COLORREF color) override;
  void Line(int x1, int y1, int x2, int y2, COLORREF color, int width) override;
  void Text(int x, int y, const std::wstring& text, const LOGFONTW& font, COLORREF color, bool opaque,
            COLORREF background) override;
  SIZE Measure(const LOGFONTW& font, const std::wstring& text) override;
  TEXTMETRICW Metrics(const LOGFONTW& font) override;
  void Image(const PixelImage& image, int x, int y, int width, int height, bool disabled) override;
  void FocusRect(const RECT& rect) override;
  void SetMapping(double scaleX, double scaleY, POINT deviceOrigin, POINT logicalOrigin) override;

 private:
  wxDC* m_dc;
};

}  // namespace amui
