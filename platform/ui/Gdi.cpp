// GDI objects, stock objects, system colours, icons and cursors.
#include "platform/ui/Gdi.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"

namespace {

// Colours changed with SetSysColors, over the scheme below.
std::map<int, COLORREF>& ChangedSysColors() {
  // Overrides set by SetSysColors, held for the process lifetime and consulted first by
  // SysColorValue.
  static std::map<int, COLORREF> changed;
  return changed;
}

// The classic colour scheme of the dialogs the pages were designed on.
COLORREF SysColorValue(int index) {
  auto changed = ChangedSysColors().find(index);
  // An override wins; an index that is neither overridden nor listed gives black.
  if (changed != ChangedSysColors().end()) return changed->second;
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    default: return RGB(0, 0, 0);
  }
}

// The caller owns the allocation. DeleteObject frees it unless it is marked stock.
GdiObjectData* NewObject(GdiObjectData::Kind kind) {
  auto* data = new GdiObjectData;
  data->kind = kind;
  return data;
}

GdiObjectData* StockFont(int which) {
  auto* data = NewObject(GdiObjectData::Font);
  data->stock = true;
  LOGFONTW& lf = data->font;
  // A negative height is a character height in pixels: 16 for the system font and 11 otherwise.
  // The system font is also bold with the "System" face.
  lf.lfHeight = which == SYSTEM_FONT ? -16 : -11;
  lf.lfWeight = which == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
  wcscpy(lf.lfFaceName, which == SYSTEM_FONT ? L"System" : L"MS Shell Dlg");
  return data;
}

// Stock objects live as long as the process; the table owns them.
class StockMap {
 public:
  GdiObjectData*& operator[](int key) {
    // An unknown key creates a null slot, which the caller fills.
    auto& slot = m_pointers[key];
    return slot;
  }
  ~StockMap() {
    // Frees every object still held when the static table is destroyed at exit.
    for (auto& [key, object] : m_pointers) delete object;
  }

 private:
  std::map<int, GdiObjectData*> m_pointers;
};

StockMap& StockTable() {
  static StockMap table;
  return table;
}

// The cursor last given to SetCursor. DestroyIcon clears it when it destroys that cursor.
HCURSOR g_cursor = nullptr;

// The system icons as 32x32 pictures: a yellow triangle with "!" for the exclamation, round badges for the
// others (red error, blue information and question), and an arrow for cursors.
amui::PixelImage SystemPicture(int id, bool cursor) {
  amui::PixelImage p;
  p.width = p.height = 32;
  // The picture starts fully transparent (alpha 0), and put drops any pixel outside 32x32.
  p.argb.assign(32 * 32, 0);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < 32 && y < 32) p.argb[static_cast<size_t>(y) * 32 + x] = c;
  };
  const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
  if (cursor) {
    // Row y spans x from 0 to y/2, with the left edge and the diagonal black and the inside white.
    // That gives 20 rows, the widest being 10 pixels.
    for (int y = 0; y < 20; ++y) for (int x = 0; x <= y / 2; ++x) put(x, y, x == y / 2 || x == 0 ? black : white);
    return p;
  }
  if (id == 32515) {  // exclamation
    for (int y = 2; y < 30; ++y) {
      // The half width grows by one every two rows, from 1 at y = 2 to 14 at y = 29. The sides and
      // the bottom row are black and the inside amber.
      int half = (y - 2) / 2 + 1;
      for (int x = 16 - half; x <= 16 + half; ++x) put(x, y, (x == 16 - half || x == 16 + half || y == 29) ? black : 0xFFFFCC00u);
    }
    // The bar of the '!' and, after a two-row gap, its dot.
    for (int y = 10; y < 22; ++y) { put(15, y, black); put(16, y, black); }
    for (int y = 24; y < 27; ++y) { put(15, y, black); put(16, y, black); }
    return p;
  }
  // 32513 is red and every other id blue. The disc has radius 15 (225 = 15²) around (16,16).
  uint32_t fill = id == 32513 ? 0xFFD32F2Fu : 0xFF1E6FD9u;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int dx = x - 16, dy = y - 16;
      if (dx * dx + dy * dy <= 225) put(x, y, fill);
    }
  }
  if (id == 32513) {
    // Two two-pixel-wide diagonals forming a white X from row 9 to row 22.
    for (int i = 9; i < 23; ++i) { put(i, i, white); put(i + 1, i, white); put(31 - i, i, white); put(30 - i, i, white); }
  } else {
    // Any other id gets a white vertical bar with a dot above it.
    for (int y = 13; y < 25; ++y) { put(15, y, white); put(16, y, white); }
    for (int y = 7; y < 10; ++y) { put(15, y, white); put(16, y, white); }
  }
  return p;
}

ImageData* NewStockImage(int id, bool cursor) {
  auto* image = new ImageData;
  image->kind = cursor ? ImageData::Cursor : ImageData::Icon;
  image->stockId = id;
  image->stock = true;
  image->image = SystemPicture(id, cursor);
  // An icon's hotspot is at its centre; a cursor's is at the arrow tip (0,0).
  image->hotX = cursor ? 0 : 16;
  image->hotY = cursor ? 0 : 16;
  return image;
}

bool LoadPng(HINSTANCE module, LPCWSTR name, LPCWSTR type, amui::PixelImage& out) {
  amui::WindowSystem* system = amui::GetWindowSystem();
  // Fails when the resource is missing or there is no window system to decode it. The type string
  // picks the resource kind.
  HRSRC resource = FindResourceW(module, name, type);
  if (resource == nullptr || system == nullptr) {
    return false;
  }
  HGLOBAL data = LoadResource(module, resource);
  return system->DecodeImage(LockResource(data), SizeofResource(module, resource), out);
}

}  // namespace

namespace amui {
const ImageData* SystemImage(int stockId, bool cursor) {
  // One image per (id, cursor) pair, made on first request and kept for the process. Its stock
  // flag makes DestroyIcon leave it alone.
  static std::map<std::pair<int, bool>, std::unique_ptr<ImageData>> images;
  auto& slot = images[{stockId, cursor}];
  if (!slot) {
    slot.reset(NewStockImage(stockId, cursor));
  }
  return slot.get();
}
}  // namespace amui

COLORREF GetSysColor(int index) { return SysColorValue(index); }

HBRUSH GetSysColorBrush(int index) {
  auto& table = StockTable();
  // System-colour brushes sit at keys 1000 + index, away from the stock object ids.
  auto& slot = table[1000 + index];
  if (slot == nullptr) {
    slot = NewObject(GdiObjectData::Brush);
    slot->stock = true;
  }
  slot->color = SysColorValue(index);  // the brush follows the colour, as the system's does
  return slot;
}

namespace {
void SendToWindowAndChildren(HWND window, UINT message) {
  if (!amui::IsLiveWindow(window)) return;
  // The child list is copied first because a handler may add or remove children while the message
  // is delivered.
  std::vector<HWND> children = window->children;
  amui::Send(window, message, 0, 0);
  for (HWND child : children) SendToWindowAndChildren(child, message);
}
}  // namespace

BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colours) {
  if (count <= 0 || indexes == nullptr || colours == nullptr) return FALSE;
  // For a duplicated index the later colour wins. Every window then gets WM_SYSCOLORCHANGE, each
  // parent before its children.
  for (int i = 0; i < count; ++i) ChangedSysColors()[indexes[i]] = colours[i];
  for (HWND top : amui::TopLevelWindows()) SendToWindowAndChildren(top, WM_SYSCOLORCHANGE);
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  auto& slot = StockTable()[object];
  if (slot != nullptr) {
    return slot;
  }
  switch (object) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH: {
      // Indexed by the stock id, which relies on WHITE_BRUSH through NULL_BRUSH being 0 through 5
      // in this order.
      static const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64), RGB(0, 0, 0), 0};
      slot = NewObject(GdiObjectData::Brush);
      slot->color = colors[object];
      slot->nullBrush = object == NULL_BRUSH;
      break;
    }
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN:
      slot = NewObject(GdiObjectData::Pen);
      slot->color = object == WHITE_PEN ? RGB(255, 255, 255) : 0;
      slot->penStyle = object == NULL_PEN ? PS_NULL : PS_SOLID;
      break;
    case SYSTEM_FONT: case DEFAULT_GUI_FONT:
      slot = StockFont(object);
      break;
    default:
      // An unknown id returns null and leaves an empty slot in the table.
      return nullptr;
  }
  slot->stock = true;
  return slot;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Null and stock objects are refused with FALSE, so shared objects survive callers that delete
  // them.
  if (object == nullptr || object->stock) {
    return FALSE;
  }
  delete object;
  return TRUE;
}

// For fonts and bitmaps the structure size is returned even when the buffer is null or too small;
// data is copied only when it fits. Other kinds give 0. A bitmap reports 4 bytes per pixel per
// row, 1 plane and 32 bits.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  if (object == nullptr) {
    return 0;
  }
  if (object->kind == GdiObjectData::Font) {
    if (buffer != nullptr && size >= static_cast<int>(sizeof(LOGFONTW))) {
      std::memcpy(buffer, &object->font, sizeof(LOGFONTW));
    }
    return sizeof(LOGFONTW);
  }
  if (object->kind == GdiObjectData::Bitmap) {
    if (buffer != nullptr && size >= static_cast<int>(sizeof(BITMAP))) {
      BITMAP bm{0, object->image.width, object->image.height, object->image.width * 4, 1, 32, nullptr};
      std::memcpy(buffer, &bm, sizeof(BITMAP));
    }
    return sizeof(BITMAP);
  }
  return 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  GdiObjectData* data = NewObject(GdiObjectData::Brush);
  data->color = color;
  return data;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) {
    return nullptr;
  }
  GdiObjectData* data = NewObject(GdiObjectData::Font);
  data->font = *font;
  return data;
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  if (module == nullptr) {
    if (!IS_INTRESOURCE(name)) {
      return nullptr;
    }
    // Without a module, the name must be an integer id, and the result is the shared system
    // picture.
    return const_cast<ImageData*>(amui::SystemImage(LOWORD(reinterpret_cast<ULONG_PTR>(name)), false));
  }
  auto* icon = new ImageData;
  if (!LoadPng(module, name, L"ICON", icon->image)) {
    delete icon;
    return nullptr;
  }
  // The hotspot goes at the centre; a 48x48 icon gets (24,24).
  icon->hotX = icon->image.width / 2;
  icon->hotY = icon->image.height / 2;
  return icon;
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) {
  if (module == nullptr) {
    if (!IS_INTRESOURCE(name)) {
      return nullptr;
    }
    return const_cast<ImageData*>(amui::SystemImage(LOWORD(reinterpret_cast<ULONG_PTR>(name)), true));
  }
  auto* cursor = new ImageData;
  cursor->kind = ImageData::Cursor;
  if (!LoadPng(module, name, L"CURSOR", cursor->image)) {
    delete cursor;
    return nullptr;
  }
  return cursor;
}

BOOL DestroyIcon(HICON icon) {
  if (icon == nullptr || icon->stock) {
    // Stock images are not freed but report success; null gives FALSE.
    return icon != nullptr;
  }
  // Clears the current cursor so GetCursor cannot return a freed image.
  if (g_cursor == icon) {
    g_cursor = nullptr;
  }
  delete icon;
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

HICON CopyIcon(HICON icon) {
  if (icon == nullptr) {
    return nullptr;
  }
  // The copy belongs to the caller even when the source was stock.
  auto* copy = new ImageData(*icon);
  copy->stock = false;
  return copy;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  if (icon == nullptr || info == nullptr) {
    return FALSE;
  }
  info->fIcon = icon->kind == ImageData::Icon;
  info->xHotspot = static_cast<DWORD>(icon->hotX);
  info->yHotspot = static_cast<DWORD>(icon->hotY);
  // A new bitmap holds a copy of the pixels; the caller deletes it with DeleteObject. No mask is
  // given.
  GdiObjectData* color = NewObject(GdiObjectData::Bitmap);
  color->image = icon->image;
  info->hbmColor = color;
  info->hbmMask = nullptr;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  amui::WindowSystem* system = amui::GetWindowSystem();
  if (system != nullptr) {
    // Only the peer of the window under the pointer at this moment is updated.
    HWND under = system->WindowFromPoint(system->CursorPos());
    if (amui::IsLiveWindow(under) && under->peer != nullptr) {
      under->peer->SetCursor(cursor);
    }
  }
  return previous;
}

HCURSOR GetCursor() { return g_cursor; }

BOOL GetCursorPos(LPPOINT point) {
  amui::WindowSystem* system = amui::GetWindowSystem();
  if (point == nullptr) {
    return FALSE;
  }
  *point = system != nullptr ? system->CursorPos() : POINT{0, 0};
  return TRUE;
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  GdiObjectData* data = NewObject(GdiObjectData::Bitmap);
  if (!LoadPng(module, name, L"BITMAP", data->image)) {
    delete data;
    return nullptr;
  }
  return data;
}

// CGdiObject and friends

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr) {
    return FALSE;
  }
  // The handle becomes owned: the destructor deletes it unless Detach is called first.
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) {
    return FALSE;
  }
  BOOL result = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return result;
}

int CGdiObject::GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }

namespace {
// Temporary wrappers handed out by FromHandle: one per handle, never owning it.
template <class T>
T* Wrapper(HGDIOBJ object) {
  if (object == nullptr) {
    return nullptr;
  }
  struct Release {
    void operator()(T* wrapper) const {
      // Detaching first means that destroying the wrapper at exit leaves the borrowed handle
      // intact.
      wrapper->Detach();  // the handle was only borrowed
      delete wrapper;
    }
  };
  // One wrapper per handle value, kept for the process. m_hObject is refreshed on each call, so a
  // handle value reused later gets the same wrapper.
  static std::map<HGDIOBJ, std::unique_ptr<T, Release>> wrappers;
  auto& slot = wrappers[object];
  if (!slot) {
    slot.reset(new T);
  }
  slot->m_hObject = object;
  return slot.get();
}
}  // namespace

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return Wrapper<CGdiObject>(object); }
CFont* CFont::FromHandle(HFONT font) { return Wrapper<CFont>(font); }
CPen* CPen::FromHandle(HPEN pen) { return Wrapper<CPen>(pen); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return Wrapper<CBrush>(brush); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return Wrapper<CBitmap>(bitmap); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
  DeleteObject();
  m_hObject = CreateFontIndirectW(font);
  return m_hObject != nullptr;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName) {
  // The remaining fields follow LOGFONTW order, and the face name starts zeroed. Copying at most
  // LF_FACESIZE - 1 characters keeps the terminator.
  LOGFONTW lf{height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
              outPrecision, clipPrecision, quality, pitchAndFamily, {}};
  if (faceName != nullptr) {
    wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  }
  return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC*) {
  LOGFONTW lf{};
  // pointSize is in tenths of a point at 96 dpi. For 80 (8 pt), MulDiv(80, 96, 720) rounds 10.67
  // up to 11, giving a height of -11.
  lf.lfHeight = -MulDiv(pointSize, 96, 720);
  lf.lfWeight = FW_NORMAL;
  if (faceName != nullptr) {
    wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  }
  return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTW* font) const { return ::GetObject(m_hObject, sizeof(LOGFONTW), font); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  DeleteObject();
  GdiObjectData* data = NewObject(GdiObjectData::Pen);
  data->penStyle = style;
  // A width below 1 is raised to 1.
  data->width = width < 1 ? 1 : width;
  data->color = color;
  m_hObject = data;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  DeleteObject();
  m_hObject = ::CreateSolidBrush(color);
  return TRUE;
}

// Makes an owned brush with the colour as it is now. The shared brush from GetSysColorBrush, by
// contrast, follows later colour changes.
BOOL CBrush::CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }

BOOL CBitmap::LoadBitmap(UINT id) {
  DeleteObject();
  m_hObject = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT, const void* bits) {
  DeleteObject();
  GdiObjectData* data = NewObject(GdiObjectData::Bitmap);
  data->image.width = width;
  data->image.height = height;
  // Pixels start opaque black. Given bits are copied at 4 bytes per pixel for width × height
  // pixels; the plane and bit-count arguments are ignored.
  data->image.argb.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  if (bits != nullptr) {
    std::memcpy(data->image.argb.data(), bits, data->image.argb.size() * 4);
  }
  m_hObject = data;
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
  // Always a 32-bit opaque black bitmap; the device context is ignored.
  return CreateBitmap(width, height, 1, 32, nullptr);
}

int CBitmap::GetBitmap(BITMAP* bitmap) const { return ::GetObject(m_hObject, sizeof(BITMAP), bitmap); }
