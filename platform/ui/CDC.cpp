// Device contexts, DrawText's layout and the software backend.
#include "platform/ui/CDC.h"

#include <algorithm>
#include <utility>
#include <cstdlib>

#include "platform/ui/CWnd.h"
#include "platform/ui/WindowClasses.h"

namespace amui {

// An lfHeight above zero is a cell height and one below zero an em height, both in pixels, with an
// em of 2048 units inside a 2384-unit cell. E.g. 16 gives em (32768+1192)/2384 = 14 and cell 16,
// while -13 gives em 13 and cell (30992+1024)/2048 = 15. Zero means the default em of 11, with
// cell 13.
FontPixels FontPixelSizes(const LOGFONTW& font) {
  constexpr int kUnitsPerEm = 2048, kCellUnits = 2384;
  int height = std::abs(static_cast<int>(font.lfHeight));
  if (font.lfHeight > 0) {
    return FontPixels{std::max(1, (height * kUnitsPerEm + kCellUnits / 2) / kCellUnits), height};
  }
  int em = height == 0 ? 11 : height;
  return FontPixels{em, (em * kCellUnits + kUnitsPerEm / 2) / kUnitsPerEm};
}

// Every character gets the same width, 6/11 of the em rounded, plus one when bold. Em 11 gives
// (66+5)/11 = 6, so Hello measures 30 by 13 in the default font.
SIZE FixedPitchExtent(const LOGFONTW& font, const std::wstring& text) {
  FontPixels size = FontPixelSizes(font);
  int width = (size.em * 6 + 5) / 11 + (font.lfWeight >= FW_BOLD ? 1 : 0);
  return SIZE{static_cast<LONG>(width * static_cast<int>(text.size())), size.cell};
}

// Metrics come from the one-character extent. For the default em 11, cell 13 gives ascent 13*4/5 =
// 10, descent 3, internal leading 13-11 = 2, and average and maximum widths both 6.
TEXTMETRICW FixedPitchMetrics(const LOGFONTW& font) {
  SIZE one = FixedPitchExtent(font, L"x");
  TEXTMETRICW tm{};
  tm.tmHeight = one.cy;
  tm.tmAscent = one.cy * 4 / 5;
  tm.tmDescent = one.cy - tm.tmAscent;
  tm.tmInternalLeading = one.cy - FontPixelSizes(font).em;
  tm.tmAveCharWidth = one.cx;
  tm.tmMaxCharWidth = one.cx;
  tm.tmWeight = font.lfWeight;
  return tm;
}

// Negative sizes clamp to zero, and every pixel starts opaque white.
SoftwareDc::SoftwareDc(int width, int height) {
  m_pixels.width = std::max(width, 0);
  m_pixels.height = std::max(height, 0);
  m_pixels.argb.assign(static_cast<size_t>(m_pixels.width) * m_pixels.height, 0xFFFFFFFFu);
}

// Writes outside the surface are dropped. COLORREF keeps red in its low byte, while the stored
// pixel is 0xAARRGGBB with alpha forced to 0xFF.
void SoftwareDc::Put(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height) {
    return;
  }
  m_pixels.argb[static_cast<size_t>(y) * m_pixels.width + x] =
      0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// Reads outside the surface give black.
COLORREF SoftwareDc::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height) {
    return 0;
  }
  uint32_t p = m_pixels.argb[static_cast<size_t>(y) * m_pixels.width + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// right and bottom are exclusive, so an empty or inverted rectangle paints nothing.
void SoftwareDc::FillRect(const RECT& rect, COLORREF color) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      Put(x, y, color);
    }
  }
}

// Steps run along the longer axis with integer interpolation, so (0,0) to (4,2) paints x 0..3 with
// y 0,0,1,1, and a zero-length line paints nothing. Extra width adds rows below a mostly
// horizontal line and columns right of a mostly vertical one.
void SoftwareDc::Line(int x1, int y1, int x2, int y2, COLORREF color, int width) {
  int dx = std::abs(x2 - x1);
  int dy = std::abs(y2 - y1);
  int steps = std::max(dx, dy);
  for (int i = 0; i < steps; ++i) {  // the end point is not drawn, as with LineTo
    int x = x1 + (steps == 0 ? 0 : (x2 - x1) * i / steps);
    int y = y1 + (steps == 0 ? 0 : (y2 - y1) * i / steps);
    for (int w = 0; w < width; ++w) {
      Put(dx >= dy ? x : x + w, dx >= dy ? y + w : y, color);
    }
  }
}

// Text is not rasterized. Only the opaque background box of the measured size is painted, and the
// run is kept in m_runs, which AllText reads.
void SoftwareDc::Text(int x, int y, const std::wstring& text, const LOGFONTW& font, COLORREF color, bool opaque,
                      COLORREF background) {
  SIZE size = Measure(font, text);
  if (opaque) {
    FillRect(RECT{x, y, x + size.cx, y + size.cy}, background);
  }
  m_runs.push_back(TextRun{x, y, text, font, color, opaque, background});
}

SIZE SoftwareDc::Measure(const LOGFONTW& font, const std::wstring& text) { return FixedPitchExtent(font, text); }
TEXTMETRICW SoftwareDc::Metrics(const LOGFONTW& font) { return FixedPitchMetrics(font); }

// The image is skipped whole when its pixel count differs from width times height. Drawing is
// clipped to both the requested size and the image size, and pixels with alpha under 128 are left
// out. A disabled image paints each remaining pixel in COLOR_BTNSHADOW, giving a flat silhouette.
void SoftwareDc::Image(const PixelImage& image, int x, int y, int width, int height, bool disabled) {
  if (image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(std::max(image.height, 0))) {
    return;
  }
  for (int row = 0; row < height && row < image.height; ++row) {
    for (int col = 0; col < width && col < image.width; ++col) {
      uint32_t p = image.argb[static_cast<size_t>(row) * image.width + col];
      if ((p >> 24) < 128) {
        continue;
      }
      COLORREF c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      Put(x + col, y + row, disabled ? GetSysColor(COLOR_BTNSHADOW) : c);
    }
  }
}

// Counts each call in m_focusRects and dots every second pixel of the four edges in black, with
// the right and bottom edges one pixel inside the exclusive bounds.
void SoftwareDc::FocusRect(const RECT& rect) {
  ++m_focusRects;
  for (int x = rect.left; x < rect.right; x += 2) {
    Put(x, rect.top, 0);
    Put(x, rect.bottom - 1, 0);
  }
  for (int y = rect.top; y < rect.bottom; y += 2) {
    Put(rect.left, y, 0);
    Put(rect.right - 1, y, 0);
  }
}

// Joins the runs in drawing order with no separator.
std::wstring SoftwareDc::AllText() const {
  std::wstring all;
  for (const TextRun& run : m_runs) {
    all += run.text;
  }
  return all;
}

// Forwards to a DC owned by someone else (a window system's paint surface).
class BorrowedDc : public DcBackend {
 public:
  // The target is not owned and must outlive this wrapper.
  explicit BorrowedDc(DcBackend* target) : m_target(target) {}
  void FillRect(const RECT& r, COLORREF c) override { m_target->FillRect(r, c); }
  void Line(int a, int b, int c, int d, COLORREF col, int w) override { m_target->Line(a, b, c, d, col, w); }
  void Text(int x, int y, const std::wstring& t, const LOGFONTW& f, COLORREF c, bool o, COLORREF b) override {
    m_target->Text(x, y, t, f, c, o, b);
  }
  SIZE Measure(const LOGFONTW& f, const std::wstring& t) override { return m_target->Measure(f, t); }
  TEXTMETRICW Metrics(const LOGFONTW& f) override { return m_target->Metrics(f); }
  void Image(const PixelImage& i, int x, int y, int w, int h, bool d) override { m_target->Image(i, x, y, w, h, d); }
  void FocusRect(const RECT& r) override { m_target->FocusRect(r); }
  // Forwarding Pixels lets BitBlt and bitmap selection reach the target's pixel buffer.
  PixelImage* Pixels() override { return m_target->Pixels(); }

 private:
  DcBackend* m_target;
};

// Paints a window into a new surface the size of its client area. A CDC borrowing that surface is
// set as the window's paintDC, so a CPaintDC built during WM_PAINT draws into it. Then
// WM_ERASEBKGND, carrying the DC, and WM_PAINT are sent in that order.
std::unique_ptr<SoftwareDc> PaintHeadless(HWND window) {
  CRect client;
  CWnd::FromHandle(window)->GetClientRect(&client);
  auto surface = std::make_unique<SoftwareDc>(client.Width(), client.Height());
  CDC dc(std::make_unique<BorrowedDc>(surface.get()));
  CDC* previous = window->paintDC;
  window->paintDC = &dc;
  Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  Send(window, WM_PAINT, 0, 0);
  // The handlers may destroy the window, so its previous paintDC is put back only while it is
  // still live.
  if (IsLiveWindow(window)) {
    window->paintDC = previous;
  }
  return surface;
}

std::unique_ptr<DcBackend> BorrowBackend(DcBackend* target) { return std::make_unique<BorrowedDc>(target); }

}  // namespace amui

// m_hDC is this object's own address, and the stock system font, black pen and white brush start
// selected. With no backend, drawing calls do nothing while measuring falls back to the
// fixed-pitch rule.
CDC::CDC() : m_hDC(this) {
  m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  m_pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  m_brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// The delegating call selects the stock objects before the backend is installed.
CDC::CDC(std::unique_ptr<amui::DcBackend> backend) : CDC() { m_backend = std::move(backend); }

CDC::~CDC() = default;

void CDC::SetBackend(std::unique_ptr<amui::DcBackend> backend) { m_backend = std::move(backend); }

// A memory DC starts as a 1 by 1 surface until a bitmap is selected; the reference DC is not used.
BOOL CDC::CreateCompatibleDC(CDC*) {
  m_memory = true;
  m_backend = std::make_unique<amui::SoftwareDc>(1, 1);
  return TRUE;
}

// Without a backend, later drawing is ignored.
BOOL CDC::DeleteDC() {
  m_backend.reset();
  return TRUE;
}

// Each kind replaces the selection of that kind and returns the previous one, null if there was
// none. A null object changes nothing and returns null.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  if (object == nullptr) {
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  switch (object->kind) {
    case GdiObjectData::Font: previous = m_font; m_font = object; break;
    case GdiObjectData::Pen: previous = m_pen; m_pen = object; break;
    case GdiObjectData::Brush: previous = m_brush; m_brush = object; break;
    case GdiObjectData::Bitmap: {
      previous = m_bitmap;
      if (m_memory && m_bitmap != nullptr) {  // the drawing so far belongs to the bitmap leaving the DC
        if (amui::PixelImage* pixels = m_backend->Pixels()) {
          m_bitmap->image = *pixels;
        }
      }
      m_bitmap = object;
      // In a memory DC the surface is rebuilt at the new bitmap's size and seeded with its pixels
      // when it has any. Drawing reaches a bitmap's own image only when that bitmap is replaced,
      // as above.
      if (m_memory) {
        auto surface = std::make_unique<amui::SoftwareDc>(object->image.width, object->image.height);
        if (!object->image.argb.empty()) {
          *surface->Pixels() = object->image;
        }
        m_backend = std::move(surface);
      }
      break;
    }
  }
  return previous;
}

// Each wrapper returns the object FromHandle gives for the previous handle.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return object == nullptr ? nullptr : CGdiObject::FromHandle(SelectObject(object->m_hObject));
}
CFont* CDC::SelectObject(CFont* font) {
  return font == nullptr ? nullptr : CFont::FromHandle(SelectObject(font->m_hObject));
}
CPen* CDC::SelectObject(CPen* pen) {
  return pen == nullptr ? nullptr : CPen::FromHandle(SelectObject(pen->m_hObject));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return brush == nullptr ? nullptr : CBrush::FromHandle(SelectObject(brush->m_hObject));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (bitmap == nullptr) {
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(bitmap->m_hObject);
  return CBitmap::FromHandle(previous);
}
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(SelectObject(GetStockObject(index))); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(m_font); }
const LOGFONTW& CDC::CurrentLogFont() const { return m_font->font; }

// Each setter returns the previous value.
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }

// Only MM_ANISOTROPIC is kept; any other mode is stored as MM_TEXT, and the previous mode is
// returned.
int CDC::SetMapMode(int mode) {
  int previous = m_mapMode;
  m_mapMode = mode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT;
  ApplyMapping();
  return previous;
}

CSize CDC::SetWindowExt(int cx, int cy) {
  CSize previous(m_windowExt.cx, m_windowExt.cy);
  // An extent with a zero in either direction is ignored whole, and the previous extent is
  // returned either way.
  if (cx != 0 && cy != 0) m_windowExt = SIZE{cx, cy};
  ApplyMapping();
  return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
  CSize previous(m_viewportExt.cx, m_viewportExt.cy);
  if (cx != 0 && cy != 0) m_viewportExt = SIZE{cx, cy};
  ApplyMapping();
  return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  CPoint previous(m_windowOrg.x, m_windowOrg.y);
  m_windowOrg = POINT{x, y};
  ApplyMapping();
  return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint previous(m_viewportOrg.x, m_viewportOrg.y);
  m_viewportOrg = POINT{x, y};
  ApplyMapping();
  return previous;
}

// MM_TEXT keeps the origins but no scale, as the system does.
void CDC::ApplyMapping() {
  // The mapping reaches the backend only from here. A backend installed later gets it at the next
  // mapping call, since SetBackend, the constructor and CreateCompatibleDC do not call this.
  if (!m_backend) return;
  bool scaled = m_mapMode == MM_ANISOTROPIC;
  // The scale is viewport extent over window extent: a window extent of 100 and a viewport extent
  // of 250 give 2.5.
  double sx = scaled ? static_cast<double>(m_viewportExt.cx) / m_windowExt.cx : 1.0;
  double sy = scaled ? static_cast<double>(m_viewportExt.cy) / m_windowExt.cy : 1.0;
  m_backend->SetMapping(sx, sy, m_viewportOrg, m_windowOrg);
}

// Only font, pen, brush, the two colors and background mode are saved, not the mapping, pen
// position or bitmap. The return is the new depth, counted from 1.
int CDC::SaveDC() {
  m_saved.push_back(Saved{m_font, m_pen, m_brush, m_textColor, m_bkColor, m_bkMode});
  return static_cast<int>(m_saved.size());
}

BOOL CDC::RestoreDC(int saved) {
  // A positive value is a depth from SaveDC and a negative one counts back from the latest, so
  // after three saves both 2 and -2 pick the second. That entry and all later ones are dropped.
  // Out-of-range values return FALSE and change nothing.
  int index = saved < 0 ? static_cast<int>(m_saved.size()) + saved : saved - 1;
  if (index < 0 || index >= static_cast<int>(m_saved.size())) {
    return FALSE;
  }
  const Saved& s = m_saved[static_cast<size_t>(index)];
  m_font = s.font;
  m_pen = s.pen;
  m_brush = s.brush;
  m_textColor = s.textColor;
  m_bkColor = s.bkColor;
  m_bkMode = s.bkMode;
  m_saved.resize(static_cast<size_t>(index));
  return TRUE;
}

// Every DC reports 96 pixels per logical inch and 0 for any other capability.
int CDC::GetDeviceCaps(int index) const { return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0; }

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  // A negative count measures nothing. The backend measures when present, otherwise the
  // fixed-pitch rule does, so layout works on a DC with no backend.
  std::wstring s(text, static_cast<size_t>(std::max(count, 0)));
  if (m_backend) {
    return CSize(m_backend->Measure(m_font->font, s));
  }
  return CSize(amui::FixedPitchExtent(m_font->font, s));
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

BOOL CDC::GetTextMetrics(TEXTMETRICW* metrics) const {
  // A null pointer returns FALSE; otherwise metrics follow the same backend-or-fixed-pitch choice
  // as GetTextExtent.
  if (metrics == nullptr) {
    return FALSE;
  }
  *metrics = m_backend ? m_backend->Metrics(m_font->font) : amui::FixedPitchMetrics(m_font->font);
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) {
  // A negative count draws an empty run, and OPAQUE mode fills the background behind the text.
  // TRUE is returned even without a backend.
  if (m_backend) {
    m_backend->Text(x, y, std::wstring(text, static_cast<size_t>(std::max(count, 0))), m_font->font, m_textColor,
                    m_bkMode == OPAQUE, m_bkColor);
  }
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }

namespace {

// Removes '&' prefixes ("&&" stays one '&'); `underline` gets the index of the character that follows a single
// '&', or npos.
std::wstring StripPrefix(const std::wstring& text, size_t& underline) {
  // E.g. "&File && Save" gives "File & Save" with underline 0. Only the first single '&' sets
  // underline, though later ones are still removed, and a '&' in the last position stays as
  // written.
  std::wstring out;
  underline = std::wstring::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != L'&' && underline == std::wstring::npos) {
        underline = out.size();
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// The underline is one pixel high on the cell's last row, in the text color. It starts after the
// width of the text before the marked character and is as wide as that character.
void CDC::DrawLine(const std::wstring& line, int x, int y, bool underlineAt, size_t underlineIndex) {
  if (!m_backend) {
    return;
  }
  m_backend->Text(x, y, line, m_font->font, m_textColor, m_bkMode == OPAQUE, m_bkColor);
  if (underlineAt && underlineIndex < line.size()) {
    int left = m_backend->Measure(m_font->font, line.substr(0, underlineIndex)).cx;
    SIZE ch = m_backend->Measure(m_font->font, line.substr(underlineIndex, 1));
    m_backend->Line(x + left, y + ch.cy - 1, x + left + ch.cx, y + ch.cy - 1, m_textColor, 1);
  }
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
  // Null text or rect draws nothing and returns 0, and a negative count means the text runs to its
  // terminator.
  if (text == nullptr || rect == nullptr) {
    return 0;
  }
  std::wstring raw = count < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(count));
  size_t underline = std::wstring::npos;
  // The underline index refers to the stripped text, which is what gets laid out.
  std::wstring all = (format & DT_NOPREFIX) ? raw : StripPrefix(raw, underline);
  int width = rect->right - rect->left;
  TEXTMETRICW tm{};
  GetTextMetrics(&tm);
  int lineHeight = tm.tmHeight;

  // Break into lines: at line feeds (unless single-line), then at blanks where a word would pass the width.
  struct Line { std::wstring text; size_t start; };
  std::vector<Line> lines;
  // Trailing CRs are dropped so CR LF breaks leave none in a line. start is the line's offset in
  // the stripped text, used to place the underline.
  auto addLine = [&](std::wstring s, size_t start) {
    while (!s.empty() && s.back() == L'\r') s.pop_back();
    lines.push_back(Line{std::move(s), start});
  };
  size_t pos = 0;
  // The loop also runs when pos equals the size, so a final line feed yields one more, empty,
  // line, and empty text yields a single empty line.
  while (pos <= all.size()) {
    size_t end = (format & DT_SINGLELINE) ? std::wstring::npos : all.find(L'\n', pos);
    std::wstring para = all.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
    // Word breaking grows the candidate from the line start to each next blank and breaks before
    // the word that makes it wider than the rectangle; a line always keeps its first word, however
    // wide. With 6-pixel characters and width 30, "aa bb cc" gives "aa bb" (30 is not wider) and
    // "cc".
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      size_t i = 0;
      // The i == 0 test lets an empty paragraph still produce one empty line, after which the
      // break below ends it.
      while (i < para.size() || (i == 0 && para.empty())) {
        size_t lineStart = i;
        size_t lastBreak = std::wstring::npos;
        size_t j = i;
        while (j < para.size()) {
          size_t wordEnd = para.find(L' ', j);
          if (wordEnd == std::wstring::npos) wordEnd = para.size();
          std::wstring candidate = para.substr(lineStart, wordEnd - lineStart);
          if (GetTextExtent(candidate.c_str(), static_cast<int>(candidate.size())).cx > width &&
              lastBreak != std::wstring::npos) {
            break;
          }
          lastBreak = wordEnd;
          j = wordEnd + 1;
        }
        // lastBreak can equal the paragraph size after its last word, hence the min. The blank at
        // the break is skipped by i = lineEnd + 1.
        size_t lineEnd = lastBreak == std::wstring::npos ? para.size() : std::min(lastBreak, para.size());
        addLine(para.substr(lineStart, lineEnd - lineStart), pos + lineStart);
        i = lineEnd + 1;
        if (para.empty()) break;
      }
    } else {
      addLine(para, pos);
    }
    if (end == std::wstring::npos) break;
    pos = end + 1;
  }

  int maxWidth = 0;
  for (const Line& line : lines) {
    maxWidth = std::max(maxWidth, static_cast<int>(GetTextExtent(line.text.c_str(), static_cast<int>(line.text.size())).cx));
  }
  // The height is the line count times tmHeight, whether the text is drawn or only measured.
  int height = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + ((format & DT_WORDBREAK) ? std::min(std::max(maxWidth, 0), std::max(width, maxWidth)) : maxWidth);
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // Vertical placement applies to single-line text only. A 13-pixel line in a 40-pixel rectangle
  // starts (40 - 13) / 2 = 13 below the top with DT_VCENTER, or 13 above the bottom with
  // DT_BOTTOM.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
    y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
    y = rect->bottom - lineHeight;
  }
  for (const Line& line : lines) {
    int lineWidth = GetTextExtent(line.text.c_str(), static_cast<int>(line.text.size())).cx;
    int x = rect->left;
    // Each line is placed on its own. A 30-pixel line in 100 pixels starts 35 in with DT_CENTER
    // and 70 in with DT_RIGHT, and a line wider than the rectangle starts left of it.
    if (format & DT_CENTER) {
      x = rect->left + (width - lineWidth) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - lineWidth;
    }
    // Only the line whose range holds the underline index draws it, at that index minus the line's
    // start.
    bool here = underline != std::wstring::npos && underline >= line.start && underline < line.start + line.text.size();
    DrawLine(line.text, x, y, here, here ? underline - line.start : 0);
    y += lineHeight;
  }
  return height;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return DrawText(text.GetString(), text.GetLength(), rect, format);
}

// The background color stays set to color afterwards, even when nothing was painted, so later
// opaque text uses it.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  if (m_backend && rect != nullptr) {
    m_backend->FillRect(*rect, color);
  }
  m_bkColor = color;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  // A null brush paints nothing.
  if (m_backend && rect != nullptr && brush != nullptr && brush->m_hObject != nullptr && !brush->m_hObject->nullBrush) {
    m_backend->FillRect(*rect, brush->m_hObject->color);
  }
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
  if (rect == nullptr || brush == nullptr || brush->m_hObject == nullptr) {
    return;
  }
  // The frame is one pixel wide in the brush's color on every edge.
  COLORREF c = brush->m_hObject->color;
  Draw3dRect(rect, c, c);
}

// Top and left edges take topLeft and stop one short of the far corner; right and bottom take
// bottomRight and span the full size. For 10 by 10 at 0,0 the top row covers x 0..8 and the right
// column x 9 over rows 0..9.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  if (!m_backend) {
    return;
  }
  m_backend->FillRect(RECT{x, y, x + cx - 1, y + 1}, topLeft);
  m_backend->FillRect(RECT{x, y, x + 1, y + cy - 1}, topLeft);
  m_backend->FillRect(RECT{x + cx - 1, y, x + cx, y + cy}, bottomRight);
  m_backend->FillRect(RECT{x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::DrawFocusRect(LPCRECT rect) {
  if (m_backend && rect != nullptr) {
    m_backend->FocusRect(*rect);
  }
}

// Fills with the selected brush unless it is a null brush, then outlines one pixel wide in the
// pen's color unless the pen is PS_NULL. right and bottom are exclusive.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!m_backend) {
    return TRUE;
  }
  if (m_brush != nullptr && !m_brush->nullBrush) {
    m_backend->FillRect(RECT{left, top, right, bottom}, m_brush->color);
  }
  if (m_pen != nullptr && m_pen->penStyle != PS_NULL) {
    Draw3dRect(left, top, right - left, bottom - top, m_pen->color, m_pen->color);
  }
  return TRUE;
}

CPoint CDC::MoveTo(int x, int y) {
  CPoint previous(m_position);
  m_position = POINT{x, y};
  return previous;
}

// Draws from the current position with the pen's color and width, end point excluded as in
// SoftwareDc::Line. The position moves even when nothing is drawn.
BOOL CDC::LineTo(int x, int y) {
  if (m_backend && m_pen != nullptr && m_pen->penStyle != PS_NULL) {
    m_backend->Line(m_position.x, m_position.y, x, y, m_pen->color, m_pen->width);
  }
  m_position = POINT{x, y};
  return TRUE;
}

// An icon is drawn at its own size.
BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (icon == nullptr) {
    return FALSE;
  }
  if (m_backend) {
    m_backend->Image(icon->image, x, y, icon->image.width, icon->image.height, false);
  }
  return TRUE;
}

// The image is clipped to size, not scaled. DSS_DISABLED draws the shadow silhouette, and the
// brush is not used.
BOOL CDC::DrawState(CPoint point, CSize size, HICON icon, UINT flags, CBrush*) {
  if (icon == nullptr) {
    return FALSE;
  }
  if (m_backend) {
    m_backend->Image(icon->image, point.x, point.y, size.cx, size.cy, (flags & DSS_DISABLED) != 0);
  }
  return TRUE;
}

BOOL CDC::DrawState(CPoint point, CSize size, HBITMAP bitmap, UINT flags, CBrush*) {
  if (bitmap == nullptr) {
    return FALSE;
  }
  if (m_backend) {
    m_backend->Image(bitmap->image, point.x, point.y, size.cx, size.cy, (flags & DSS_DISABLED) != 0);
  }
  return TRUE;
}

BOOL CDC::DrawState(CPoint point, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush) {
  return bitmap == nullptr ? FALSE : DrawState(point, size, static_cast<HBITMAP>(bitmap->m_hObject), flags, brush);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
  if (!m_backend) {
    return FALSE;
  }
  amui::PixelImage* target = m_backend->Pixels();
  amui::PixelImage* from = source != nullptr && source->m_backend ? source->m_backend->Pixels() : nullptr;
  // BLACKNESS and WHITENESS fill without a source; every other code needs a source with a pixel
  // buffer or returns FALSE.
  if (rop == BLACKNESS || rop == WHITENESS) {
    m_backend->FillRect(RECT{x, y, x + width, y + height}, rop == BLACKNESS ? 0 : RGB(255, 255, 255));
    return TRUE;
  }
  if (from == nullptr) {
    return FALSE;
  }
  if (target == nullptr) {  // a screen target: draw the source's pixels as an image
    // Source pixels outside its bounds become 0, whose zero alpha makes Image skip them.
    amui::PixelImage part;
    part.width = width;
    part.height = height;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        int sx = xSrc + col, sy = ySrc + row;
        bool inside = sx >= 0 && sy >= 0 && sx < from->width && sy < from->height;
        part.argb.push_back(inside ? from->argb[static_cast<size_t>(sy) * from->width + sx] : 0);
      }
    }
    m_backend->Image(part, x, y, width, height, false);
    return TRUE;
  }
  // Into a pixel buffer each pixel is combined on RGB alone: SRCAND ands, SRCPAINT ors, SRCINVERT
  // xors and any other code copies, with alpha set opaque. Pixels outside either image are
  // skipped.
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      int sx = xSrc + col, sy = ySrc + row, tx = x + col, ty = y + row;
      if (sx < 0 || sy < 0 || sx >= from->width || sy >= from->height || tx < 0 || ty < 0 || tx >= target->width ||
          ty >= target->height) {
        continue;
      }
      uint32_t s = from->argb[static_cast<size_t>(sy) * from->width + sx] & 0xFFFFFFu;
      uint32_t& t = target->argb[static_cast<size_t>(ty) * target->width + tx];
      uint32_t d = t & 0xFFFFFFu;
      uint32_t r = rop == SRCAND ? (s & d) : rop == SRCPAINT ? (s | d) : rop == SRCINVERT ? (s ^ d) : s;
      t = 0xFF000000u | r;
    }
  }
  return TRUE;
}

// Borrows the backend of the paint DC set on the window, as PaintHeadless does; with none, drawing
// is dropped while measuring still works. The window's font is selected and rcPaint covers the
// whole client area.
CPaintDC::CPaintDC(CWnd* window) : m_pWnd(window) {
  HWND h = window != nullptr ? window->m_hWnd : nullptr;
  if (amui::IsLiveWindow(h) && h->paintDC != nullptr && h->paintDC->Backend() != nullptr) {
    SetBackend(amui::BorrowBackend(h->paintDC->Backend()));
  }
  if (amui::IsLiveWindow(h) && h->font != nullptr) {
    SelectObject(h->font);
  }
  if (window != nullptr) {
    window->GetClientRect(&m_ps.rcPaint);
  }
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* window) : m_pWnd(window) {
  HWND h = window != nullptr ? window->m_hWnd : nullptr;
  // The client DC comes from the window's peer; with no peer, or a DC without a backend, this DC
  // draws nothing.
  if (amui::IsLiveWindow(h) && h->peer != nullptr) {
    std::unique_ptr<CDC> client(h->peer->CreateClientDC());
    if (client && client->Backend() != nullptr) {
      // Keep the window system's DC alive with this one.
      struct Owning : amui::DcBackend {
        std::unique_ptr<CDC> dc;
        amui::DcBackend* b;
        void FillRect(const RECT& r, COLORREF c) override { b->FillRect(r, c); }
        void Line(int a, int bb, int c, int d, COLORREF col, int w) override { b->Line(a, bb, c, d, col, w); }
        void Text(int x, int y, const std::wstring& t, const LOGFONTW& f, COLORREF c, bool o, COLORREF bg) override {
          b->Text(x, y, t, f, c, o, bg);
        }
        SIZE Measure(const LOGFONTW& f, const std::wstring& t) override { return b->Measure(f, t); }
        TEXTMETRICW Metrics(const LOGFONTW& f) override { return b->Metrics(f); }
        void Image(const amui::PixelImage& i, int x, int y, int w, int hh, bool d) override { b->Image(i, x, y, w, hh, d); }
        void FocusRect(const RECT& r) override { b->FocusRect(r); }
      };
      auto owning = std::make_unique<Owning>();
      // b must be read before the move below empties client.
      owning->b = client->Backend();
      owning->dc = std::move(client);
      SetBackend(std::move(owning));
    }
  }
  // The window's font is selected so text drawn or measured here uses it.
  if (amui::IsLiveWindow(h) && h->font != nullptr) {
    SelectObject(h->font);
  }
}
