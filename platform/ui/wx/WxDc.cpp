// The wx drawing backend and conversions.
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxUi.h"
#include "platform/win/NameChars.h"

#include <gtk/gtk.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/brush.h>


namespace amui {

// The comparison ignores ASCII case, so the four monospaced names map to DejaVu Sans Mono; every
// other face, and a null face, maps to DejaVu Sans.
const wchar_t* MapFaceName(const wchar_t* face) {
  std::wstring f = face != nullptr ? face : L"";
  for (auto& c : f) c = namechars::ToLowerAscii(c);
  if (f == L"courier new" || f == L"courier" || f == L"lucida console" || f == L"consolas") {
    return L"DejaVu Sans Mono";
  }
  return L"DejaVu Sans";
}

// Pango sizes fonts in points at the screen's resolution (96 unless the X resources say otherwise); wx's pixel
// sizes are line heights and whole points, which made an 8-point template font 6 points.
namespace {
double ScreenResolution() {
  // Computed once; a missing screen or a non-positive resolution falls back to 96.
  static const double resolution = [] {
    double dpi = gdk_screen_get_default() != nullptr ? gdk_screen_get_resolution(gdk_screen_get_default()) : -1;
    return dpi > 0 ? dpi : 96.0;
  }();
  return resolution;
}
}  // namespace

wxFont ToWxFont(const LOGFONTW& lf) {
  // The em in pixels becomes points at the screen's resolution, so an em of 12 pixels at 96 gives
  // 9 points; a weight of 0 counts as normal (400).
  wxFontInfo info(static_cast<float>(FontPixelSizes(lf).em * 72.0 / ScreenResolution()));
  info.FaceName(MapFaceName(lf.lfFaceName));
  info.Weight(lf.lfWeight == 0 ? 400 : static_cast<int>(lf.lfWeight));
  info.Italic(lf.lfItalic != 0).Underlined(lf.lfUnderline != 0).Strikethrough(lf.lfStrikeOut != 0);
  return wxFont(info);
}

LOGFONTW FromWxFont(const wxFont& font) {
  LOGFONTW lf{};
  // Points go back to a negative em height, which is the LOGFONT convention for an em size rather
  // than a cell size: 9 points at 96 gives 12.5, truncated to 12, stored as -12.
  lf.lfHeight = -static_cast<LONG>(font.GetFractionalPointSize() * ScreenResolution() / 72.0 + 0.5);
  lf.lfWeight = font.GetNumericWeight();
  lf.lfItalic = font.GetStyle() == wxFONTSTYLE_NORMAL ? 0 : 1;
  std::wstring face = font.GetFaceName().ToStdWstring();
  // Copies at most LF_FACESIZE - 1 characters, so the zeroed last element still ends the name.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return lf;
}

wxColour ToWxColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

wxImage ToWxImage(const PixelImage& image) {
  // A zero-sized image still yields a 1x1 wx image, because wx needs a valid size.
  wxImage out(std::max(image.width, 1), std::max(image.height, 1));
  out.InitAlpha();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Each pixel is 0xAARRGGBB; the index is computed in size_t so that large images do not
      // overflow int.
      uint32_t p = image.argb[static_cast<size_t>(y) * image.width + x];
      out.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      out.SetAlpha(x, y, (p >> 24) & 0xFF);
    }
  }
  return out;
}

void WxDc::SetMapping(double scaleX, double scaleY, POINT deviceOrigin, POINT logicalOrigin) {
  m_dc->SetUserScale(scaleX, scaleY);
  m_dc->SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
  m_dc->SetLogicalOrigin(logicalOrigin.x, logicalOrigin.y);
}

void WxDc::FillRect(const RECT& r, COLORREF color) {
  m_dc->SetPen(*wxTRANSPARENT_PEN);
  m_dc->SetBrush(wxBrush(ToWxColour(color)));
  m_dc->DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void WxDc::Line(int x1, int y1, int x2, int y2, COLORREF color, int width) {
  m_dc->SetPen(wxPen(ToWxColour(color), width));
  m_dc->DrawLine(x1, y1, x2, y2);
}

void WxDc::Text(int x, int y, const std::wstring& text, const LOGFONTW& font, COLORREF color, bool opaque,
                COLORREF background) {
  m_dc->SetFont(ToWxFont(font));
  m_dc->SetTextForeground(ToWxColour(color));
  if (opaque) {
    // The background is filled over the text's extent, and the text is then drawn transparently,
    // so that wx does not paint a second background.
    wxSize size = m_dc->GetTextExtent(text);
    FillRect(RECT{x, y, x + size.x, y + size.y}, background);
  }
  m_dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  m_dc->DrawText(text, x, y);
}

SIZE WxDc::Measure(const LOGFONTW& font, const std::wstring& text) {
  wxCoord w = 0, h = 0;
  wxFont f = ToWxFont(font);
  // Empty text is measured as a space so that its height is still a line height, while its width
  // is reported as 0.
  m_dc->GetTextExtent(text.empty() ? wxString(L" ") : wxString(text), &w, &h, nullptr, nullptr, &f);
  return SIZE{text.empty() ? 0 : w, h};
}

TEXTMETRICW WxDc::Metrics(const LOGFONTW& font) {
  wxCoord w = 0, h = 0, descent = 0, leading = 0;
  wxFont f = ToWxFont(font);
  m_dc->GetTextExtent(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h, &descent, &leading, &f);
  TEXTMETRICW tm{};
  tm.tmHeight = h;
  tm.tmDescent = descent;
  tm.tmAscent = h - descent;
  tm.tmInternalLeading = std::max(0, static_cast<int>(h) - FontPixelSizes(font).em);
  tm.tmExternalLeading = leading;
  // The sample holds 52 letters, so w/26 is twice the average; adding 1 and halving rounds it, for
  // example 390 gives 15 and then 8.
  tm.tmAveCharWidth = (w / 26 + 1) / 2;
  tm.tmMaxCharWidth = tm.tmAveCharWidth * 2;
  tm.tmWeight = font.lfWeight;
  return tm;
}

void WxDc::Image(const PixelImage& image, int x, int y, int width, int height, bool disabled) {
  // Nothing is drawn when the pixel count does not match width times height, so ToWxImage never
  // reads past the vector.
  if (image.width <= 0 || image.height <= 0 ||
      image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    return;
  }
  wxImage img = ToWxImage(image);
  if (width != image.width || height != image.height) {
    img.Rescale(std::max(width, 1), std::max(height, 1));
  }
  if (disabled) {
    img = img.ConvertToDisabled();
  }
  // The last argument draws with the image's alpha instead of over an opaque rectangle.
  m_dc->DrawBitmap(wxBitmap(img), x, y, true);
}

void WxDc::FocusRect(const RECT& r) {
  // Drawn with a dotted one-pixel black pen and a transparent brush, so only the outline shows.
  m_dc->SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
  m_dc->SetBrush(*wxTRANSPARENT_BRUSH);
  m_dc->DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace amui
