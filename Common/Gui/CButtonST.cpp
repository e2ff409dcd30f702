// The bitmap button: setters, subclassing, hover tracking, the click (check box, menu, URL) and the drawing
// passes (background, border, image, caption, focus), with the masks and grey or darker image copies.
#include "Common/Gui/CButtonST.h"

#include <algorithm>
#include <cwchar>

#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WinUser.h"

namespace btnst {
namespace {
// Drops the alpha byte so that pixels compare on red, green and blue alone.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
// Packs a COLORREF into the 0xRRGGBB layout of the pixel words so it can be compared with Rgb(p);
// RGB(1, 2, 3) becomes 0x010203.
uint32_t ArgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Copies the image and passes each pixel through `channel`, except pixels whose RGB equals `keep`;
// those come through unchanged, alpha included. The source image is not touched.
template <typename Fn>
amui::PixelImage Mapped(const amui::PixelImage& image, COLORREF keep, Fn channel) {
  amui::PixelImage copy = image;
  uint32_t kept = ArgbOf(keep);
  for (uint32_t& p : copy.argb) {
    if (Rgb(p) == kept) continue;
    p = channel(p);
  }
  return copy;
}
}  // namespace

// Finds the largest step, no bigger in size than `offset`, that moves all three channels the same
// way without any leaving 0..255. For RGB(100, 230, 10) and +50 the step falls to 25 (255 - 230).
// For RGB(100, 30, 200) and -50 it becomes -30. A zero offset gives 0.
int ColorStep(COLORREF color, int offset) {
  int channels[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  int step = offset;
  for (int c : channels) {
    step = offset > 0 ? std::min(step, 255 - c) : std::max(step, -c);
  }
  return step;
}

amui::PixelImage GrayCopy(const amui::PixelImage& image, COLORREF keep) {
  return Mapped(image, keep, [](uint32_t p) {
    double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Luma weights, with the sum truncated. A pixel 0xFF806040 (128, 96, 64) gives 38.272 + 56.352
    // + 7.296 = 101.92, so y = 101 and the result is 0xFF656565 with alpha kept.
    auto y = static_cast<uint32_t>(0.299 * r + 0.587 * g + 0.114 * b);
    return (p & 0xFF000000u) | (y << 16) | (y << 8) | y;
  });
}

amui::PixelImage DarkerCopy(const amui::PixelImage& image, COLORREF keep) {
  return Mapped(image, keep, [](uint32_t p) {
    // Each channel loses a quarter, truncated: 200 becomes 150 and 3 becomes 2 (from 2.25).
    auto dark = [](uint32_t c) { return static_cast<uint32_t>(c - 0.25 * c); };
    return (p & 0xFF000000u) | (dark((p >> 16) & 0xFF) << 16) | (dark((p >> 8) & 0xFF) << 8) | dark(p & 0xFF);
  });
}
}  // namespace btnst

namespace {
// Wraps a pixel image in a new 32-bit bitmap handle; Detach passes ownership of that handle to the
// caller.
HBITMAP NewBitmap(const amui::PixelImage& image) {
  CBitmap bitmap;
  bitmap.CreateBitmap(image.width, image.height, 1, 32, nullptr);
  bitmap.m_hObject->image = image;
  return static_cast<HBITMAP>(bitmap.Detach());
}

// An icon copy at twice the hot-spot size; the icon's alpha (its mask) goes with it.
HICON IconCopy(HICON icon, bool darker) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return nullptr;
  ::DeleteObject(info.hbmColor);
  auto* copy = new ImageData;
  // Black is the kept colour, so pure black pixels stay as they are. The copy takes the source's
  // hot spot, which SetIcon doubles into the size.
  copy->image = darker ? btnst::DarkerCopy(icon->image, RGB(0, 0, 0)) : btnst::GrayCopy(icon->image, RGB(0, 0, 0));
  copy->hotX = icon->hotX;
  copy->hotY = icon->hotY;
  return copy;
}

// The monochrome mask (transparent colour white, the rest black); the image's transparent pixels turn black.
HBITMAP CreateBitmapMask(HBITMAP source, COLORREF transparent) {
  // A null or non-bitmap handle gives no mask, which SetBitmaps reports as BTNST_FAILEDMASK.
  if (source == nullptr || source->kind != GdiObjectData::Bitmap) return nullptr;
  amui::PixelImage& image = source->image;
  amui::PixelImage mask = image;
  uint32_t key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) | GetBValue(transparent);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    // Only RGB is compared, so a pixel of the transparent colour counts as clear at any alpha.
    // With RGB(255, 0, 255) as the transparent colour, a 0x80FF00FF pixel turns white in the mask
    // and opaque black in the source.
    bool clear = (image.argb[i] & 0xFFFFFFu) == key;
    mask.argb[i] = clear ? 0xFFFFFFFFu : 0xFF000000u;
    if (clear) image.argb[i] = 0xFF000000u;
  }
  return NewBitmap(mask);
}
}  // namespace

// BN_CLICKED is reflected in the _EX form. OnClicked returns FALSE, so the parent still receives
// the notification after the button has acted on it.
BEGIN_MESSAGE_MAP(CButtonST, CButton)
  ON_WM_SETCURSOR()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_WM_SYSCOLORCHANGE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_WM_CANCELMODE()
  ON_WM_GETDLGCODE()
  ON_WM_CTLCOLOR_REFLECT()
  ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(BM_SETCHECK, OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

CButtonST::CButtonST() { SetDefaultColors(FALSE); }

// The original bitmap goes back into m_dcBk before the background DC and bitmap members are
// destroyed. The button owns its images, cursor and menu, so it destroys them here.
CButtonST::~CButtonST() {
  if (m_dcBk.m_hDC != nullptr && m_pbmpOldBk != nullptr) m_dcBk.SelectObject(m_pbmpOldBk);
  FreeResources();
  if (m_hCursor != nullptr) ::DestroyCursor(m_hCursor);
  if (m_hMenu != nullptr) ::DestroyMenu(m_hMenu);
}

// Setters may run before the button is subclassed; with no window there is nothing to invalidate.
void CButtonST::Repaint(BOOL repaint) {
  if (repaint && m_hWnd != nullptr) Invalidate();
}

// Destroys both icon slots and both bitmap slots with their masks, then resets them to empty so
// drawing and SizeToContent see no image. The argument is unused. SetIcon and SetBitmaps both
// start here, so a button holds icons or bitmaps, never both.
void CButtonST::FreeResources(BOOL) {
  for (IconInfo& icon : m_csIcons) {
    if (icon.hIcon != nullptr) ::DestroyIcon(icon.hIcon);
    icon = IconInfo{};
  }
  for (BitmapInfo& bitmap : m_csBitmaps) {
    if (bitmap.hBitmap != nullptr) ::DeleteObject(bitmap.hBitmap);
    if (bitmap.hMask != nullptr) ::DeleteObject(bitmap.hMask);
    bitmap = BitmapInfo{};
  }
}

void CButtonST::PreSubclassWindow() {
  UINT style = GetStyle() & 0xFFFFu;
  // Only the low 16 style bits are read, and of those the low five bits are kept as the button
  // type.
  m_nTypeStyle = style & 0x1Fu;
  // Any type that shares the BS_CHECKBOX bit makes this a check box, which OnClicked then toggles.
  if ((m_nTypeStyle & BS_CHECKBOX) != 0) m_bIsCheckBox = TRUE;
  // A default push button is remembered as the default and then treated as a plain push button.
  // OnSetStyle and OnGetDlgCode keep this flag current afterwards.
  if (m_nTypeStyle == BS_DEFPUSHBUTTON) {
    m_bIsDefault = TRUE;
    m_nTypeStyle = BS_PUSHBUTTON;
  }
  QEL_ASSERT(m_nTypeStyle != BS_OWNERDRAW);
  // The type bits are replaced with BS_OWNERDRAW so that every paint goes through DrawItem.
  ModifyStyle(0x1Fu, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

DWORD CButtonST::SetIcon(HICON iconIn, HICON iconOut) {
  // The previous images are freed first, so a failed call leaves the button with no image.
  FreeResources();
  if (iconIn != nullptr) {
    ICONINFO info{};
    if (!GetIconInfo(iconIn, &info)) {
      FreeResources();
      return BTNST_INVALIDRESOURCE;
    }
    ::DeleteObject(info.hbmColor);
    // GetIconInfo hands out a colour bitmap that the caller must delete. The size is taken as
    // twice the hot spot, so a hot spot at (16, 16) gives a 32 by 32 icon.
    m_csIcons[0] = IconInfo{iconIn, info.xHotspot * 2, info.yHotspot * 2};
    auto out = reinterpret_cast<INT_PTR>(iconOut);
    // The two sentinel values are not handles. They ask for a grey or darker copy of the in icon,
    // built here.
    if (out == BTNST_AUTO_DARKER || out == BTNST_AUTO_GRAY) {
      iconOut = IconCopy(iconIn, out == BTNST_AUTO_DARKER);
    }
    if (iconOut != nullptr) {
      ICONINFO outInfo{};
      // On failure the out icon is destroyed, and FreeResources destroys the in icon already
      // stored in slot 0, so both handles are gone.
      if (!GetIconInfo(iconOut, &outInfo)) {
        ::DestroyIcon(iconOut);
        FreeResources();
        return BTNST_INVALIDRESOURCE;
      }
      ::DeleteObject(outInfo.hbmColor);
      m_csIcons[1] = IconInfo{iconOut, outInfo.xHotspot * 2, outInfo.yHotspot * 2};
    }
  }
  Repaint(TRUE);
  return BTNST_OK;
}

// The button takes ownership of both bitmaps. A null in bitmap only clears the images. The out
// argument may be a real handle, null for none, or an auto value; an auto value is replaced by a
// generated copy that uses the in transparent colour.
DWORD CButtonST::SetBitmaps(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut, COLORREF transparentOut) {
  FreeResources();
  if (bitmapIn == nullptr) {
    Repaint(TRUE);
    return BTNST_OK;
  }
  BITMAP size{};
  if (::GetObject(bitmapIn, sizeof size, &size) == 0) {
    // Slot 0 is still empty here, so this FreeResources does not delete bitmapIn.
    FreeResources();
    return BTNST_INVALIDRESOURCE;
  }
  m_csBitmaps[0] = BitmapInfo{bitmapIn, static_cast<DWORD>(size.bmWidth), static_cast<DWORD>(size.bmHeight), nullptr,
                              transparentIn};
  auto out = reinterpret_cast<INT_PTR>(bitmapOut);
  if (out == BTNST_AUTO_DARKER || out == BTNST_AUTO_GRAY) {
    const amui::PixelImage& in = bitmapIn->image;
    bitmapOut = NewBitmap(out == BTNST_AUTO_DARKER ? btnst::DarkerCopy(in, transparentIn)
                                                   : btnst::GrayCopy(in, transparentIn));
    transparentOut = transparentIn;
  }
  // The in mask is made after any copy so that the copy still sees the transparent colour.
  m_csBitmaps[0].hMask = CreateBitmapMask(bitmapIn, transparentIn);
  if (m_csBitmaps[0].hMask == nullptr) {
    // The out bitmap is parked in slot 1 so that FreeResources deletes it together with the in
    // bitmap.
    if (bitmapOut != nullptr) m_csBitmaps[1].hBitmap = bitmapOut;
    FreeResources();
    return BTNST_FAILEDMASK;
  }
  if (bitmapOut != nullptr) {
    BITMAP outSize{};
    if (::GetObject(bitmapOut, sizeof outSize, &outSize) == 0) {
      FreeResources();
      return BTNST_INVALIDRESOURCE;
    }
    m_csBitmaps[1] = BitmapInfo{bitmapOut, static_cast<DWORD>(outSize.bmWidth),
                                static_cast<DWORD>(outSize.bmHeight), nullptr, transparentOut};
    // Building this mask also paints the out bitmap's transparent pixels black, just as for the in
    // bitmap.
    m_csBitmaps[1].hMask = CreateBitmapMask(bitmapOut, transparentOut);
    if (m_csBitmaps[1].hMask == nullptr) {
      FreeResources();
      return BTNST_FAILEDMASK;
    }
  }
  Repaint(TRUE);
  return BTNST_OK;
}

// Loads from the resource module. An out id of 0 means no out image. The two auto values travel as
// fake handles to the handle overload, which turns them into copies.
DWORD CButtonST::SetBitmaps(int bitmapIn, COLORREF transparentIn, int bitmapOut, COLORREF transparentOut) {
  HINSTANCE module = AfxGetResourceHandle();
  HBITMAP in = ::LoadBitmapW(module, MAKEINTRESOURCEW(bitmapIn));
  HBITMAP out = nullptr;
  if (bitmapOut == BTNST_AUTO_GRAY || bitmapOut == BTNST_AUTO_DARKER) {
    out = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(bitmapOut));
  } else if (bitmapOut != 0) {
    out = ::LoadBitmapW(module, MAKEINTRESOURCEW(bitmapOut));
  }
  // The call fails if the in bitmap is missing, or if a positive out id did not load. Only bitmaps
  // actually loaded here are deleted.
  if (in == nullptr || (bitmapOut > 0 && out == nullptr)) {
    if (in != nullptr) ::DeleteObject(in);
    if (bitmapOut > 0 && out != nullptr) ::DeleteObject(out);
    FreeResources();
    return BTNST_INVALIDRESOURCE;
  }
  return SetBitmaps(in, transparentIn, out, transparentOut);
}

DWORD CButtonST::SetColor(BYTE index, COLORREF color, BOOL repaint) {
  // Indexes follow the colour enumeration; an out-of-range index changes nothing.
  if (index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  m_crColors[index] = color;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::GetColor(BYTE index, COLORREF* color) const {
  if (index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  // A null output pointer is allowed; the call then only checks the index.
  if (color != nullptr) *color = m_crColors[index];
  return BTNST_OK;
}

DWORD CButtonST::OffsetColor(BYTE index, short offset, BOOL repaint) {
  if (index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  // Offsets beyond one full channel range are rejected.
  if (offset < -255 || offset > 255) return BTNST_BADPARAM;
  COLORREF c = m_crColors[index];
  // One common step keeps the differences between channels. With RGB(100, 230, 10) and +50, every
  // channel gains 25, giving RGB(125, 255, 35). The clamp never changes a value, because the step
  // already fits.
  int step = btnst::ColorStep(c, offset);
  auto shift = [step](int channel) { return static_cast<BYTE>(std::clamp(channel + step, 0, 255)); };
  m_crColors[index] = RGB(shift(GetRValue(c)), shift(GetGValue(c)), shift(GetBValue(c)));
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetDefaultColors(BOOL repaint) {
  for (int i = 0; i < BTNST_MAX_COLORS; ++i) {
    // Even indexes are backgrounds and take the button face colour; odd indexes are text and take
    // the button text colour.
    m_crColors[i] = ::GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
  }
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetFlat(BOOL flat, BOOL repaint) {
  m_bIsFlat = flat;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::DrawBorder(BOOL enable, BOOL repaint) {
  m_bDrawBorder = enable;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::DrawFlatFocus(BOOL enable, BOOL repaint) {
  m_bDrawFlatFocus = enable;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetAlwaysTrack(BOOL track) {
  m_bAlwaysTrack = track;
  return BTNST_OK;
}

DWORD CButtonST::EnableBalloonTooltip() {
  // The style is read only when InitToolTip creates the control, so this call must come before the
  // first tool tip text or relayed message.
  m_dwToolTipStyle |= TTS_BALLOON;
  return BTNST_OK;
}

DWORD CButtonST::SetAlign(BYTE align, BOOL repaint) {
  // Accepts 0 to 3. Any value above the overlap alignment is refused, and the old alignment stays.
  if (align > ST_ALIGN_OVERLAP) return BTNST_INVALIDALIGN;
  m_byAlign = align;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetCheck(int check, BOOL repaint) {
  // Ignored on a push button. Any nonzero value checks the box, so it reads back as 1.
  if (m_bIsCheckBox) {
    m_nCheck = check != 0 ? 1 : 0;
    Repaint(repaint);
  }
  return BTNST_OK;
}

DWORD CButtonST::SetURL(LPCTSTR url) {
  // The buffer is cleared first and at most kMaxUrl - 1 characters are copied, so the string
  // always ends in a zero. Longer URLs are cut to 259 characters. A null URL clears it, and
  // OnClicked then skips the URL step.
  std::wmemset(m_szURL, 0, kMaxUrl);
  if (url != nullptr) std::wcsncpy(m_szURL, url, kMaxUrl - 1);
  return BTNST_OK;
}

DWORD CButtonST::SetMenu(UINT menuId, HWND owner, BOOL repaint) {
  // The previous menu is dropped even if the new id fails to load. In that case no menu remains
  // and no repaint follows.
  if (m_hMenu != nullptr) {
    ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    m_hParentWndMenu = nullptr;
    m_bMenuDisplayed = FALSE;
  }
  if (menuId != 0) {
    m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menuId));
    if (m_hMenu == nullptr) return BTNST_INVALIDRESOURCE;
    m_hParentWndMenu = owner;
  }
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetMenuCallback(HWND window, UINT message, LPARAM lParam) {
  // The stored wParam stays 0; OnClicked sends the submenu handle as wParam instead.
  m_csCallbacks = MenuCallback{window, message, 0, lParam};
  return BTNST_OK;
}

DWORD CButtonST::SetBtnCursor(int cursorId, BOOL repaint) {
  // The old cursor is destroyed before the load, so a failed load leaves the default cursor in
  // use.
  if (m_hCursor != nullptr) ::DestroyCursor(m_hCursor);
  m_hCursor = nullptr;
  if (cursorId != 0) {
    m_hCursor = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(cursorId));
    if (m_hCursor == nullptr) return BTNST_INVALIDRESOURCE;
  }
  Repaint(repaint);
  return BTNST_OK;
}

void CButtonST::InitToolTip() {
  // Created once, left inactive until SetTooltipText activates it, and limited to a width of 400
  // so that long texts wrap.
  if (m_ToolTip.m_hWnd != nullptr) return;
  m_ToolTip.Create(this, m_dwToolTipStyle);
  m_ToolTip.Activate(FALSE);
  m_ToolTip.SetMaxTipWidth(400);
}

void CButtonST::SetTooltipText(LPCTSTR text, BOOL activate) {
  if (text == nullptr) return;
  InitToolTip();
  // Tool id 1, covering the client rectangle, is added only on the first call; later calls only
  // replace its text.
  if (m_ToolTip.GetToolCount() == 0) {
    CRect client;
    GetClientRect(&client);
    m_ToolTip.AddTool(this, text, &client, 1);
  }
  m_ToolTip.UpdateTipText(text, this, 1);
  m_ToolTip.Activate(activate);
}

void CButtonST::SetTooltipText(int textId, BOOL activate) {
  CString text = LoadResString(static_cast<UINT>(textId));
  // An id whose string is empty or missing does nothing.
  if (!text.IsEmpty()) SetTooltipText(text, activate);
}

void CButtonST::ActivateTooltip(BOOL activate) {
  // With no tool added there is nothing to show or hide.
  if (m_ToolTip.GetToolCount() == 0) return;
  m_ToolTip.Activate(activate);
}

DWORD CButtonST::DrawTransparent(BOOL repaint) {
  // Turning transparency on drops any cached background. The next paint then captures it again in
  // PaintBk, unless SetBk supplies one first.
  m_bDrawTransparent = TRUE;
  if (m_dcBk.m_hDC != nullptr && m_pbmpOldBk != nullptr) m_dcBk.SelectObject(m_pbmpOldBk);
  m_bmpBk.DeleteObject();
  m_dcBk.DeleteDC();
  m_pbmpOldBk = nullptr;
  Repaint(repaint);
  return BTNST_OK;
}

DWORD CButtonST::SetBk(CDC* dc) {
  // Works only in transparent mode, and expects a DC in the parent's client coordinates. The
  // button's window rectangle, mapped into the parent, picks the area that is copied.
  if (!m_bDrawTransparent || dc == nullptr) return BTNST_BADPARAM;
  CRect rect, rect1;
  GetClientRect(&rect);
  GetWindowRect(&rect1);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect1);
  // The original bitmap goes back into the cache DC before the cached bitmap is deleted, as in the
  // destructor.
  if (m_dcBk.m_hDC != nullptr && m_pbmpOldBk != nullptr) m_dcBk.SelectObject(m_pbmpOldBk);
  m_bmpBk.DeleteObject();
  m_dcBk.DeleteDC();
  m_dcBk.CreateCompatibleDC(dc);
  m_bmpBk.CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
  m_pbmpOldBk = m_dcBk.SelectObject(&m_bmpBk);
  // The parent area under the button is copied once; PaintBk finds m_dcBk set and reuses this copy
  // on every paint.
  m_dcBk.BitBlt(0, 0, rect.Width(), rect.Height(), dc, rect1.left, rect1.top, SRCCOPY);
  return BTNST_OK;
}

// Resizes the window to the in image, preferring an icon when there is one. The image origin is
// reset so the image fills the button from its corner. With no image the size is left alone.
DWORD CButtonST::SizeToContent() {
  const DWORD* size = nullptr;
  if (m_csIcons[0].hIcon != nullptr) {
    m_ptImageOrg = POINT{0, 0};
    size = &m_csIcons[0].dwWidth;
  } else if (m_csBitmaps[0].hBitmap != nullptr) {
    m_ptImageOrg = POINT{0, 0};
    size = &m_csBitmaps[0].dwWidth;
  }
  if (size != nullptr) {
    // In each slot the width is followed by the height, so size[1] reads dwHeight.
    DWORD width = size[0], height = size[1];
    SetWindowPos(nullptr, -1, -1, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
  return BTNST_OK;
}

LRESULT CButtonST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A double click is handled as a second press, so each quick click raises its own BN_CLICKED.
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  return CButton::WindowProc(message, wParam, lParam);
}

BOOL CButtonST::PreTranslateMessage(MSG* msg) {
  // The tool tip is created here if needed, because it must see every mouse message to know when
  // to appear.
  InitToolTip();
  m_ToolTip.RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

BOOL CButtonST::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (m_hCursor != nullptr) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return CButton::OnSetCursor(window, hitTest, message);
}

void CButtonST::CancelHover() {
  // Repaints only when the state changes, so the many callers can call it freely.
  if (m_bMouseOnButton) {
    m_bMouseOnButton = FALSE;
    Invalidate();
  }
}

void CButtonST::OnKillFocus(CWnd* next) {
  CButton::OnKillFocus(next);
  CancelHover();
}

void CButtonST::OnMouseMove(UINT flags, CPoint point) {
  CButton::OnMouseMove(flags, point);
  CPoint screen = point;
  ClientToScreen(&screen);
  CWnd* under = CWnd::WindowFromPoint(screen);
  // A drag that began outside the button does not light it up while the left mouse button is held.
  if ((flags & MK_LBUTTON) != 0 && !m_bMouseOnButton) return;
  // Only flat buttons track the pointer; a normal button's look does not depend on hover.
  if (!m_bIsFlat) return;
  // Hover stays on while the window under the pointer is this button and either tracking is always
  // on or the thread has an active window. A window covering the button counts as the pointer
  // being elsewhere.
  if (under != nullptr && under->m_hWnd == m_hWnd && (m_bAlwaysTrack || CWnd::GetActiveWindow() != nullptr)) {
    if (!m_bMouseOnButton) {
      m_bMouseOnButton = TRUE;
      Invalidate();
      // TME_LEAVE asks for one WM_MOUSELEAVE, which OnMouseLeave turns into CancelHover. The
      // request is made on each entry, because the message ends it.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
      ::_TrackMouseEvent(&track);
    }
  } else {
    CancelHover();
  }
}

void CButtonST::OnMouseLeave() { CancelHover(); }

void CButtonST::OnSysColorChange() {
  CButton::OnSysColorChange();
  // The cached background is dropped so that it is captured again. All colours then return to the
  // system ones, discarding any set with SetColor.
  if (m_dcBk.m_hDC != nullptr && m_pbmpOldBk != nullptr) m_dcBk.SelectObject(m_pbmpOldBk);
  m_bmpBk.DeleteObject();
  m_dcBk.DeleteDC();
  m_pbmpOldBk = nullptr;
  SetDefaultColors();
}

BOOL CButtonST::OnClicked() {
  // Focus moves to the button so it draws its focused look. A check box toggles; otherwise a menu
  // drops down if one is set; otherwise a URL opens if one is set.
  SetFocus();
  if (m_bIsCheckBox) {
    m_nCheck = m_nCheck == 0 ? 1 : 0;
    Invalidate();
    return FALSE;
  }
  if (m_hMenu != nullptr) {
    // While the menu is open the button draws as pressed, because DrawItem reads m_bMenuDisplayed.
    m_bMenuDisplayed = TRUE;
    Invalidate();
    HMENU sub = ::GetSubMenu(m_hMenu, 0);
    // The callback runs before the menu appears, so its receiver can change the submenu passed in
    // wParam.
    if (m_csCallbacks.hWnd != nullptr) {
      ::SendMessageW(m_csCallbacks.hWnd, m_csCallbacks.nMessage, reinterpret_cast<WPARAM>(sub),
                     m_csCallbacks.lParam);
    }
    CRect rect;
    GetWindowRect(&rect);
    // With TPM_RETURNCMD the call returns the chosen id, or 0 when the menu is cancelled, and
    // sends no WM_COMMAND itself. The menu opens at the button's bottom-left corner.
    auto command = static_cast<UINT>(::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD |
                                                               TPM_NONOTIFY,
                                                      rect.left, rect.bottom, 0, m_hWnd, nullptr));
    m_bMenuDisplayed = FALSE;
    Invalidate();
    // The choice reaches the owner as a posted WM_COMMAND carrying the item id and notification
    // code 0.
    if (command != 0 && m_hParentWndMenu != nullptr) {
      ::PostMessageW(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
    return FALSE;
  }
  // Hands the URL to the shell's default handler and shows the result maximised.
  if (m_szURL[0] != L'\0') {
    ::ShellExecuteW(nullptr, L"open", m_szURL, nullptr, nullptr, SW_SHOWMAXIMIZED);
  }
  return FALSE;
}

void CButtonST::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CButton::OnActivate(state, other, minimized);
  // Losing activation ends hover, since no leave message may follow.
  if (state == WA_INACTIVE) CancelHover();
}

void CButtonST::OnEnable(BOOL enable) {
  CButton::OnEnable(enable);
  // A disabled button hands its focus to the next tab stop in the parent, or to the parent itself
  // when there is none.
  if (!enable) {
    if (CWnd* parent = GetParent()) {
      CWnd* next = parent->GetNextDlgTabItem(this);
      (next != nullptr ? next : parent)->SetFocus();
    }
    CancelHover();
  }
}

void CButtonST::OnCancelMode() {
  CButton::OnCancelMode();
  CancelHover();
}

UINT CButtonST::OnGetDlgCode() {
  // The base answers for a plain push button; only one of the two push-button codes may stand.
  UINT code = CButton::OnGetDlgCode() & ~(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  // m_bIsDefault, set from the style or by BM_SETSTYLE, decides which of the two codes the dialog
  // manager sees.
  code |= m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
  return code;
}

// A null brush stops the system from painting a background under the owner-drawn face.
HBRUSH CButtonST::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)); }

LRESULT CButtonST::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  // The dialog manager moves the default look by sending BM_SETSTYLE. The type is recorded here
  // and then replaced with BS_OWNERDRAW, so drawing stays with DrawItem.
  UINT requested = static_cast<UINT>(wParam) & 0x1Fu;
  if (requested == BS_DEFPUSHBUTTON) m_bIsDefault = TRUE;
  else if (requested == BS_PUSHBUTTON) m_bIsDefault = FALSE;
  return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(0x1Fu)) | BS_OWNERDRAW, lParam);
}

LRESULT CButtonST::OnSetCheck(WPARAM wParam, LPARAM) {
  QEL_ASSERT(m_bIsCheckBox);
  // Indeterminate counts as checked, because the state here has only two values.
  if (m_bIsCheckBox) m_nCheck = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
  Invalidate();
  return 0;
}

LRESULT CButtonST::OnGetCheck(WPARAM, LPARAM) {
  QEL_ASSERT(m_bIsCheckBox);
  // Returns the stored 0 or 1; on a push button this stays 0.
  return m_nCheck;
}

// Drawing

void CButtonST::PaintBk(CDC* dc) {
  CRect rect;
  GetClientRect(&rect);
  // On the first paint the cache is built: filled with the face colour, then covered with the
  // parent's client area under the button. It is reused until DrawTransparent, SetBk or a colour
  // change drops it.
  if (m_dcBk.m_hDC == nullptr || m_dcBk.Backend() == nullptr) {
    CRect inParent;
    GetWindowRect(&inParent);
    CWnd* parent = GetParent();
    if (parent != nullptr) parent->ScreenToClient(&inParent);
    m_dcBk.CreateCompatibleDC(dc);
    m_bmpBk.CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
    m_pbmpOldBk = m_dcBk.SelectObject(&m_bmpBk);
    // A screen cannot be read back: the parent's face colour stands in for what it shows.
    m_dcBk.FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    if (parent != nullptr) {
      CClientDC parentDc(parent);
      m_dcBk.BitBlt(0, 0, rect.Width(), rect.Height(), &parentDc, inParent.left, inParent.top, SRCCOPY);
    }
  }
  dc->BitBlt(0, 0, rect.Width(), rect.Height(), &m_dcBk, 0, 0, SRCCOPY);
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  if (m_bIsCheckBox) {
    // A checked check box draws as pressed. A push button draws as pressed while it is clicked or
    // while its menu is open.
    m_bIsPressed = (item->itemState & ODS_SELECTED) != 0 || m_nCheck != 0;
  } else {
    m_bIsPressed = (item->itemState & ODS_SELECTED) != 0 || m_bMenuDisplayed;
  }
  m_bIsFocused = (item->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (item->itemState & ODS_DISABLED) != 0;
  CRect itemRect(item->rcItem);
  dc->SetBkMode(TRANSPARENT);
  // The passes run in a fixed order: background, border, image, caption, focus. OnDrawBackground
  // may shrink itemRect, and the border is then drawn inside it.
  if (m_bDrawTransparent) PaintBk(dc);
  else OnDrawBackground(dc, &itemRect);
  OnDrawBorder(dc, &itemRect);

  CString title;
  GetWindowText(title);
  // The image passes move captionRect out of the image's way; DrawTheText then centres the caption
  // in the space that is left.
  CRect captionRect(item->rcItem);
  BOOL hasTitle = title.IsEmpty() ? FALSE : TRUE;
  // FreeResources clears icons and bitmaps together, so at most one of these two kinds is drawn.
  if (m_csIcons[0].hIcon != nullptr) {
    DrawTheIcon(dc, hasTitle, &item->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  }
  if (m_csBitmaps[0].hBitmap != nullptr) {
    dc->SetBkColor(RGB(255, 255, 255));
    DrawTheBitmap(dc, hasTitle, &item->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  }
  if (hasTitle) DrawTheText(dc, title, &item->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  // The focus rectangle is drawn 3 pixels in from the edge. Flat buttons show it only when
  // DrawFlatFocus is on.
  if (m_bIsFocused && (!m_bIsFlat || m_bDrawFlatFocus)) {
    CRect focus(item->rcItem);
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(&focus);
  }
}

// The black frame shrinks the caller's rectangle, so that the border drawn next lies inside it.
DWORD CButtonST::OnDrawBackground(CDC* dc, CRect* rect) {
  if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(rect, &black);
    rect->DeflateRect(1, 1);
  }
  COLORREF color = m_crColors[BTNST_COLOR_BK_OUT];
  // Hover or pressed takes priority over focus, so a focused button under the pointer fills with
  // BK_IN.
  if (m_bMouseOnButton || m_bIsPressed) color = m_crColors[BTNST_COLOR_BK_IN];
  else if (m_bIsFocused) color = m_crColors[BTNST_COLOR_BK_FOCUS];
  dc->FillSolidRect(rect, color);
  return BTNST_OK;
}

DWORD CButtonST::OnDrawBorder(CDC* dc, CRect* rect) {
  const CRect& r = *rect;
  // When pressed, a flat button shows a sunken edge if borders are on, and a normal button shows a
  // plain shadow frame.
  if (m_bIsPressed) {
    if (m_bIsFlat) {
      if (m_bDrawBorder) dc->Draw3dRect(rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHILIGHT));
    } else {
      CBrush shadow(::GetSysColor(COLOR_BTNSHADOW));
      dc->FrameRect(rect, &shadow);
    }
    return BTNST_OK;
  }
  // A flat button shows a raised edge only under the pointer, and only when borders are on.
  if (m_bIsFlat) {
    if (m_bMouseOnButton && m_bDrawBorder) {
      dc->Draw3dRect(rect, ::GetSysColor(COLOR_BTNHILIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
    return BTNST_OK;
  }
  // Draws two joined lines in one colour from (x1, y1) through (x2, y2) to (x3, y3), then restores
  // the previous pen.
  auto line = [dc](COLORREF color, int x1, int y1, int x2, int y2, int x3, int y3) {
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    dc->LineTo(x3, y3);
    dc->SelectObject(old);
  };
  // Raised 3D edge: highlight and then light along the left and top, outer line first; dark shadow
  // and then shadow along the bottom and right, outer line first.
  line(::GetSysColor(COLOR_BTNHILIGHT), r.left, r.bottom - 1, r.left, r.top, r.right, r.top);
  line(::GetSysColor(COLOR_3DLIGHT), r.left + 1, r.bottom - 2, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
  line(::GetSysColor(COLOR_3DDKSHADOW), r.left, r.bottom - 1, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1);
  line(::GetSysColor(COLOR_BTNSHADOW), r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, r.right - 2, r.top);
  return BTNST_OK;
}

void CButtonST::PrepareImageRect(BOOL hasTitle, const RECT& item, CRect& caption, BOOL pressed, DWORD width,
                                 DWORD height, CRect& image) const {
  // Starts from the item rectangle. With ST_ALIGN_HORIZ, a title, an item of (0, 0, 100, 30), a 16
  // by 16 image and an origin of (3, 3): image.left = 3, caption.left = 19, image.top = (30 - 16)
  // / 2 = 7.
  CRect btn(item);
  image = btn;
  auto w = static_cast<int>(width), h = static_cast<int>(height);
  switch (m_byAlign) {
    case ST_ALIGN_HORIZ:
      if (hasTitle) {
        image.left += m_ptImageOrg.x;
        caption.left += w + m_ptImageOrg.x;
      } else {
        image.left += (btn.Width() - w) / 2;
      }
      image.top += (btn.Height() - h) / 2;
      break;
    case ST_ALIGN_HORIZ_RIGHT: {
      CRect client;
      GetClientRect(&client);
      if (hasTitle) {
        // The caption runs from the origin to the image's left edge minus the origin, and the
        // image sits against the client's right edge. caption.Width() is read before caption.right
        // changes.
        caption.right = caption.Width() - w - m_ptImageOrg.x;
        caption.left = m_ptImageOrg.x;
        image.left = client.Width() - w - m_ptImageOrg.x;
      } else {
        image.left += (btn.Width() - w) / 2;
      }
      image.top += (btn.Height() - h) / 2;
      break;
    }
    case ST_ALIGN_VERT:
      image.left += (btn.Width() - w) / 2;
      if (hasTitle) {
        // With a title the image sits at the top origin and the caption starts below the image's
        // height; without one the image is centred both ways.
        image.top = m_ptImageOrg.y;
        caption.top += h;
      } else {
        image.top += (btn.Height() - h) / 2;
      }
      break;
    default:  // overlap: the image stays at the top-left corner
      break;
  }
  // On a pressed push button the image shifts by m_ptPressedOffset; a check box is never shifted.
  if (pressed && !m_bIsCheckBox) image.OffsetRect(m_ptPressedOffset.x, m_ptPressedOffset.y);
}

int CButtonST::ChosenImage(BOOL pressed, bool hasOut) const {
  // An out image that is not pressed, with the pointer elsewhere, gives 1. A push button under the
  // pointer gives 0. An unchecked check box under the pointer gives 1. A pressed or checked button
  // gives 0. No out image gives 0.
  return (hasOut && !pressed && (m_bIsCheckBox || !m_bMouseOnButton)) ? 1 : 0;
}

void CButtonST::DrawTheIcon(CDC* dc, BOOL hasTitle, RECT* item, CRect* caption, BOOL pressed, BOOL disabled) {
  int index = ChosenImage(pressed, m_csIcons[1].hIcon != nullptr);
  const IconInfo& icon = m_csIcons[index];
  CRect image;
  // The position uses the in icon's size, while the drawn size is the chosen icon's. DSS_DISABLED
  // draws the icon embossed.
  PrepareImageRect(hasTitle, *item, *caption, pressed, m_csIcons[0].dwWidth, m_csIcons[0].dwHeight, image);
  dc->DrawState(image.TopLeft(), CSize(static_cast<int>(icon.dwWidth), static_cast<int>(icon.dwHeight)),
                icon.hIcon, (disabled ? DSS_DISABLED : DSS_NORMAL) | DST_ICON, nullptr);
}

void CButtonST::DrawTheBitmap(CDC* dc, BOOL hasTitle, RECT* item, CRect* caption, BOOL pressed, BOOL disabled) {
  int index = ChosenImage(pressed, m_csBitmaps[1].hBitmap != nullptr);
  const BitmapInfo& bitmap = m_csBitmaps[index];
  CRect image;
  PrepareImageRect(hasTitle, *item, *caption, pressed, m_csBitmaps[0].dwWidth, m_csBitmaps[0].dwHeight, image);
  // The mask ANDed, then the image ORed: pixels the mask keeps (white) show what is under the button. A
  // screen cannot be read back, so the composed result is drawn as an image whose kept pixels are clear;
  // disabled, that image is drawn in the embossed style (white under an emboss shows as the background).
  amui::PixelImage composed = bitmap.hBitmap->image;
  const amui::PixelImage& mask = bitmap.hMask->image;
  // Wherever the mask is white (any RGB bit set), the pixel becomes a fully transparent zero. The
  // loop stops at the shorter of the two images.
  for (size_t i = 0; i < composed.argb.size() && i < mask.argb.size(); ++i) {
    if ((mask.argb[i] & 0xFFFFFFu) != 0) composed.argb[i] = 0;
  }
  CBitmap drawn;
  drawn.Attach(NewBitmap(composed));
  // With m_bShowDisabledBitmap set to FALSE, a disabled button's bitmap is drawn normally.
  UINT flags = (disabled && m_bShowDisabledBitmap ? DSS_DISABLED : DSS_NORMAL) | DST_BITMAP;
  dc->DrawState(image.TopLeft(), CSize(static_cast<int>(bitmap.dwWidth), static_cast<int>(bitmap.dwHeight)),
                &drawn, flags, nullptr);
}

void CButtonST::DrawTheText(CDC* dc, LPCTSTR title, RECT*, CRect* caption, BOOL pressed, BOOL disabled) {
  // On a pressed push button the caption moves with the image.
  if (pressed && !m_bIsCheckBox) caption->OffsetRect(m_ptPressedOffset.x, m_ptPressedOffset.y);
  CRect centre(*caption);
  CString text(title);
  // DT_CALCRECT only measures the text. centre takes the wrapped text's size and is then moved to
  // the middle of caption. For an 80 by 30 caption and 40 by 14 text, the offset is (20, 8).
  dc->DrawText(text, &centre, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  centre.OffsetRect((caption->Width() - centre.Width()) / 2, (caption->Height() - centre.Height()) / 2);
  dc->SetBkMode(TRANSPARENT);
  // Disabled text is drawn twice, for an etched look: highlight one pixel down and to the right,
  // then shadow on top in the true place.
  if (disabled) {
    centre.OffsetRect(1, 1);
    dc->SetTextColor(::GetSysColor(COLOR_3DHILIGHT));
    dc->DrawText(text, &centre, DT_WORDBREAK | DT_CENTER);
    centre.OffsetRect(-1, -1);
    dc->SetTextColor(::GetSysColor(COLOR_3DSHADOW));
    dc->DrawText(text, &centre, DT_WORDBREAK | DT_CENTER);
    return;
  }
  // Colours follow the same choice as the background: hover or pressed first, then focus, else the
  // out colours.
  int fg = BTNST_COLOR_FG_OUT, bg = BTNST_COLOR_BK_OUT;
  if (m_bMouseOnButton || pressed) {
    fg = BTNST_COLOR_FG_IN;
    bg = BTNST_COLOR_BK_IN;
  } else if (m_bIsFocused) {
    fg = BTNST_COLOR_FG_FOCUS;
    bg = BTNST_COLOR_BK_FOCUS;
  }
  dc->SetTextColor(m_crColors[fg]);
  dc->SetBkColor(m_crColors[bg]);
  dc->DrawText(text, &centre, DT_WORDBREAK | DT_CENTER);
}
