// GDI objects of the class library: fonts, pens, brushes, bitmaps, icons and cursors as plain values that any
// DC can use; stock objects and system colours. A handle points to the object's data; objects made by the
// program are freed by DeleteObject (or their CGdiObject), stock ones never.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/afx/CObject.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WindowSystem.h"

struct GdiObjectData {
  enum Kind { Font, Pen, Brush, Bitmap } kind = Font;
  bool stock = false;
  LOGFONTW font{};
  COLORREF color = 0;
  int penStyle = 0;
  int width = 1;
  bool nullBrush = false;
  amui::PixelImage image;
};

struct ImageData {
  enum Kind { Icon, Cursor } kind = Icon;
  int stockId = 0;  // IDI_*/IDC_* number for system images, 0 for loaded ones
  bool stock = false;
  amui::PixelImage image;
  int hotX = 0;
  int hotY = 0;
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_INFORMATION IDI_ASTERISK
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif
#define LOGPIXELSX 88
#define LOGPIXELSY 90

COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
// Changes system colours for the process; every window then hears WM_SYSCOLORCHANGE (the layer passes it on to
// the children of each top-level window, as the class library's main window does).
BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colours);
HGDIOBJ GetStockObject(int object);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* font);
// System icons and cursors with a null module; otherwise the PNG ICON/<id> or CURSOR/<id> of the bundle.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
#define LoadIcon LoadIconW
#define LoadCursor LoadCursorW
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HICON CopyIcon(HICON icon);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// The cursor shown now; SetCursor returns the previous one and shows the new one over the window under the
// pointer.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(LPPOINT point);
// PNG BITMAP/<id> from a bundle; null when missing or undecodable (no window system, no decoder).
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const;
  static CGdiObject* FromHandle(HGDIOBJ object);
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTW* font);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR faceName);
  // Height in tenths of a point at 96 pixels per inch.
  BOOL CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* font) const;
  operator HFONT() const { return m_hObject; }
  static CFont* FromHandle(HFONT font);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  operator HPEN() const { return m_hObject; }
  static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateSysColorBrush(int index);
  static CBrush* FromHandle(HBRUSH brush);
};

class CDC;
class CBitmap : public CGdiObject {
 public:
  BOOL LoadBitmap(UINT id);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bitmap) const;
  operator HBITMAP() const { return m_hObject; }
  static CBitmap* FromHandle(HBITMAP bitmap);
};

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

namespace amui {
struct IconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
// An icon the program loaded, destroyed with its owner.
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

// A stock or system image's data (for window systems that draw it).
const ImageData* SystemImage(int stockId, bool cursor);
// The module whose bundle the class library loads resources from (AfxGetResourceHandle).
}  // namespace amui
