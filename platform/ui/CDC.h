// Device contexts: the class library's CDC over a drawing backend. The DC keeps the selected objects, colours,
// background mode and pen position; a backend draws primitives and measures text. DrawText's layout (prefix
// characters, word wrap, alignment, DT_CALCRECT) is worked out here, the same on every backend.
// Backends: a window system's (on screen), and SoftwareDc (memory bitmaps, and windows without a display),
// which draws into pixels and records every text run so tests can read what was drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/CString.h"
#include "platform/ui/Gdi.h"

namespace amui {

#define MM_TEXT 1
#define MM_ANISOTROPIC 8

class DcBackend {
 public:
  virtual ~DcBackend() = default;
  virtual void FillRect(const RECT& rect, COLORREF color) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, COLORREF color, int width) = 0;
  // Text with its top-left corner at (x, y); `opaque` fills the run's box with `background` first.
  virtual void Text(int x, int y, const std::wstring& text, const LOGFONTW& font, COLORREF color, bool opaque,
                    COLORREF background) = 0;
  virtual SIZE Measure(const LOGFONTW& font, const std::wstring& text) = 0;
  virtual TEXTMETRICW Metrics(const LOGFONTW& font) = 0;
  virtual void Image(const PixelImage& image, int x, int y, int width, int height, bool disabled) = 0;
  virtual void FocusRect(const RECT& rect) = 0;
  // The backend's pixels when it has some in memory (SoftwareDc); null otherwise.
  virtual PixelImage* Pixels() { return nullptr; }
  // Logical to device coordinates: device = (logical - logicalOrigin) * scale + deviceOrigin. A backend that
  // cannot scale draws in logical units.
  virtual void SetMapping(double, double, POINT, POINT) {}
};

// A LOGFONT's height in pixels, as the system reads it: a negative height is the characters' em height, a positive
// one the cell height (internal leading included), 0 the default 11-pixel characters. A cell is the em times
// 2384/2048, the ascent plus descent of the DejaVu faces every face is drawn with.
struct FontPixels {
  int em;
  int cell;
};
FontPixels FontPixelSizes(const LOGFONTW& font);

// Text measurement without a display: every character as wide as 6/11 of the em height (rounded), bold one
// pixel wider; the line as high as the font's cell.
SIZE FixedPitchExtent(const LOGFONTW& font, const std::wstring& text);
TEXTMETRICW FixedPitchMetrics(const LOGFONTW& font);

struct TextRun {
  int x;
  int y;
  std::wstring text;
  LOGFONTW font;
  COLORREF color;
  bool opaque;
  COLORREF background;
};

class SoftwareDc : public DcBackend {
 public:
  SoftwareDc(int width, int height);
  void FillRect(const RECT& rect, COLORREF color) override;
  void Line(int x1, int y1, int x2, int y2, COLORREF color, int width) override;
  void Text(int x, int y, const std::wstring& text, const LOGFONTW& font, COLORREF color, bool opaque,
            COLORREF background) override;
  SIZE Measure(const LOGFONTW& font, const std::wstring& text) override;
  TEXTMETRICW Metrics(const LOGFONTW& font) override;
  void Image(const PixelImage& image, int x, int y, int width, int height, bool disabled) override;
  void FocusRect(const RECT& rect) override;
  PixelImage* Pixels() override { return &m_pixels; }

  COLORREF PixelAt(int x, int y) const;
  const std::vector<TextRun>& Runs() const { return m_runs; }
  // All runs' texts joined in drawing order.
  std::wstring AllText() const;
  int FocusRects() const { return m_focusRects; }

 private:
  void Put(int x, int y, COLORREF color);
  PixelImage m_pixels;
  std::vector<TextRun> m_runs;
  int m_focusRects = 0;
};

}  // namespace amui

class CDC : public CObject {
 public:
  CDC();
  // Takes the backend; a DC without one measures with the fixed-pitch model and draws nothing.
  explicit CDC(std::unique_ptr<amui::DcBackend> backend);
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  static CDC* FromHandle(HDC dc) { return dc; }
  amui::DcBackend* Backend() const { return m_backend.get(); }
  void SetBackend(std::unique_ptr<amui::DcBackend> backend);

  // A memory DC drawing into the bitmap selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  CGdiObject* SelectObject(CGdiObject* object);
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CBitmap* SelectObject(CBitmap* bitmap);
  HGDIOBJ SelectObject(HGDIOBJ object);
  CGdiObject* SelectStockObject(int index);
  CFont* GetCurrentFont() const;
  HFONT GetCurrentFontHandle() const { return m_font; }
  const LOGFONTW& CurrentLogFont() const;

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }
  int SaveDC();
  BOOL RestoreDC(int saved);
  int GetDeviceCaps(int index) const;
  // Mapping modes: MM_TEXT (logical units are device units) and MM_ANISOTROPIC (the window's extent in logical
  // units mapped onto the viewport's in device units, each axis on its own).
  int SetMapMode(int mode);
  int GetMapMode() const { return m_mapMode; }
  CSize SetWindowExt(int cx, int cy);
  CSize SetViewportExt(int cx, int cy);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetViewportOrg(int x, int y);

  BOOL TextOut(int x, int y, const CString& text);
  BOOL TextOut(int x, int y, LPCTSTR text, int count);
  // DT_* layout; returns the text height (DT_CALCRECT: sets the rectangle's right and bottom, draws nothing).
  int DrawText(const CString& text, LPRECT rect, UINT format);
  int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format);
  CSize GetTextExtent(const CString& text) const;
  CSize GetTextExtent(LPCTSTR text, int count) const;
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(TEXTMETRICW* metrics) const;

  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FillRect(LPCRECT rect, CBrush* brush);
  void FrameRect(LPCRECT rect, CBrush* brush);
  void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  void DrawFocusRect(LPCRECT rect);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL DrawState(CPoint point, CSize size, HICON icon, UINT flags, CBrush* brush = nullptr);
  BOOL DrawState(CPoint point, CSize size, HBITMAP bitmap, UINT flags, CBrush* brush = nullptr);
  BOOL DrawState(CPoint point, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush = nullptr);
  // SRCCOPY, SRCAND, SRCPAINT, SRCINVERT between DCs that hold pixels; a screen source cannot be read.
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);

 protected:
  struct Saved {
    HFONT font;
    HPEN pen;
    HBRUSH brush;
    COLORREF textColor;
    COLORREF bkColor;
    int bkMode;
  };
  void DrawLine(const std::wstring& line, int x, int y, bool underlineAt, size_t underlineIndex);

  std::unique_ptr<amui::DcBackend> m_backend;
  HFONT m_font = nullptr;
  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
  HBITMAP m_bitmap = nullptr;
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = 0xFFFFFF;
  int m_bkMode = OPAQUE;
  POINT m_position{0, 0};
  std::vector<Saved> m_saved;
  bool m_memory = false;
  void ApplyMapping();
  int m_mapMode = 1;
  SIZE m_windowExt{1, 1};
  SIZE m_viewportExt{1, 1};
  POINT m_windowOrg{0, 0};
  POINT m_viewportOrg{0, 0};
};

class CWnd;

// The DC of a window's paint: the window system's paint surface, or a SoftwareDc of the window's size when
// there is no display (PaintHeadless gives it to tests).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  CWnd* m_pWnd;
  struct {
    RECT rcPaint;
    BOOL fErase;
  } m_ps{};
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  CWnd* m_pWnd;
};

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

namespace amui {
// Paints a window without a display into a SoftwareDc of its client size (WM_ERASEBKGND then WM_PAINT) and
// returns the backend; the caller owns it.
std::unique_ptr<SoftwareDc> PaintHeadless(HWND window);
// A backend that draws through another one it does not own.
std::unique_ptr<DcBackend> BorrowBackend(DcBackend* target);
}  // namespace amui
