// CButtonST: an owner-drawn push button for the settings pages. It shows an icon or a transparent bitmap
// beside, above, right of or behind its caption, has its own colours for the normal, pointed-at and focused
// looks, can be flat (a border only under the pointer), act as a check box, drop down a menu or open a URL
// when clicked, and show a tool tip. It subclasses a button of a dialog template. The images given to it
// belong to the button from then on; it frees them. GUI thread only.
#pragma once

#include "platform/ui/CButton.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/Gdi.h"

class CButtonST : public CButton {
 public:
  // Setter results.
  enum { BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_FAILEDMASK = 2, BTNST_INVALIDINDEX = 3,
         BTNST_INVALIDALIGN = 4, BTNST_BADPARAM = 5 };
  // Colour indexes.
  enum { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT, BTNST_COLOR_BK_FOCUS,
         BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };
  // Image alignments.
  enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2, ST_ALIGN_OVERLAP = 3 };
  // Out-image values asking for a copy of the in image.
  static constexpr INT_PTR BTNST_AUTO_GRAY = -2;
  static constexpr INT_PTR BTNST_AUTO_DARKER = -3;
  static constexpr int kMaxUrl = 260;

  CButtonST();
  ~CButtonST() override;
  CButtonST(const CButtonST&) = delete;
  CButtonST& operator=(const CButtonST&) = delete;

  DWORD SetIcon(HICON iconIn, HICON iconOut = nullptr);
  DWORD SetBitmaps(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut = nullptr,
                   COLORREF transparentOut = 0);
  DWORD SetBitmaps(int bitmapIn, COLORREF transparentIn, int bitmapOut = 0, COLORREF transparentOut = 0);
  DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
  DWORD GetColor(BYTE index, COLORREF* color) const;
  DWORD OffsetColor(BYTE index, short offset, BOOL repaint = TRUE);
  DWORD SetDefaultColors(BOOL repaint = TRUE);
  DWORD SetFlat(BOOL flat = TRUE, BOOL repaint = TRUE);
  DWORD DrawBorder(BOOL enable = TRUE, BOOL repaint = TRUE);
  DWORD DrawFlatFocus(BOOL enable, BOOL repaint = TRUE);
  DWORD SetAlwaysTrack(BOOL track = TRUE);
  DWORD EnableBalloonTooltip();
  DWORD SetAlign(BYTE align, BOOL repaint = TRUE);
  DWORD SetCheck(int check, BOOL repaint = TRUE);
  int GetCheck() const { return m_nCheck; }
  DWORD SetURL(LPCTSTR url);
  DWORD SetMenu(UINT menuId, HWND owner, BOOL repaint = TRUE);
  DWORD SetMenuCallback(HWND window, UINT message, LPARAM lParam = 0);
  DWORD SetBtnCursor(int cursorId, BOOL repaint = TRUE);
  void SetTooltipText(LPCTSTR text, BOOL activate = TRUE);
  void SetTooltipText(int textId, BOOL activate = TRUE);
  void ActivateTooltip(BOOL activate = TRUE);
  DWORD DrawTransparent(BOOL repaint = FALSE);
  DWORD SetBk(CDC* dc);
  DWORD SizeToContent();
  BOOL GetDefault() const { return m_bIsDefault; }

  // State a test or a page may read.
  BOOL IsCheckBox() const { return m_bIsCheckBox; }
  BOOL IsPointerOver() const { return m_bMouseOnButton; }
  BYTE GetAlign() const { return m_byAlign; }
  CString GetURL() const { return CString(m_szURL); }
  HICON IconIn() const { return m_csIcons[0].hIcon; }
  HICON IconOut() const { return m_csIcons[1].hIcon; }
  HBITMAP BitmapIn() const { return m_csBitmaps[0].hBitmap; }
  HBITMAP BitmapOut() const { return m_csBitmaps[1].hBitmap; }
  HBITMAP MaskIn() const { return m_csBitmaps[0].hMask; }
  HBITMAP MaskOut() const { return m_csBitmaps[1].hMask; }
  // Where the image goes in the item rectangle, and how the caption rectangle moves for it.
  void PrepareImageRect(BOOL hasTitle, const RECT& item, CRect& caption, BOOL pressed, DWORD width, DWORD height,
                        CRect& image) const;

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  virtual DWORD OnDrawBackground(CDC* dc, CRect* rect);
  virtual DWORD OnDrawBorder(CDC* dc, CRect* rect);
  virtual void DrawTheIcon(CDC* dc, BOOL hasTitle, RECT* item, CRect* caption, BOOL pressed, BOOL disabled);
  virtual void DrawTheBitmap(CDC* dc, BOOL hasTitle, RECT* item, CRect* caption, BOOL pressed, BOOL disabled);
  virtual void DrawTheText(CDC* dc, LPCTSTR title, RECT* item, CRect* caption, BOOL pressed, BOOL disabled);

  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnKillFocus(CWnd* next);
  void OnMouseMove(UINT flags, CPoint point);
  void OnSysColorChange();
  BOOL OnClicked();
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnEnable(BOOL enable);
  void OnCancelMode();
  UINT OnGetDlgCode();
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  void OnMouseLeave();
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  struct IconInfo {
    HICON hIcon = nullptr;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
  };
  struct BitmapInfo {
    HBITMAP hBitmap = nullptr;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    HBITMAP hMask = nullptr;
    COLORREF crTransparent = 0;
  };
  struct MenuCallback {
    HWND hWnd = nullptr;
    UINT nMessage = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  void FreeResources(BOOL checkForNull = TRUE);
  void CancelHover();
  void InitToolTip();
  void PaintBk(CDC* dc);
  void Repaint(BOOL repaint);
  // The image to draw: the out image when there is one, the button is not pressed and (check box, or the
  // pointer is elsewhere); else the in image.
  int ChosenImage(BOOL pressed, bool hasOut) const;

 public:
  BOOL m_bShowDisabledBitmap = TRUE;
  POINT m_ptImageOrg{3, 3};
  POINT m_ptPressedOffset{1, 1};

 protected:
  BOOL m_bIsFlat = TRUE;
  BOOL m_bMouseOnButton = FALSE;
  BOOL m_bDrawTransparent = FALSE;
  BOOL m_bIsPressed = FALSE;
  BOOL m_bIsFocused = FALSE;
  BOOL m_bIsDisabled = FALSE;
  BOOL m_bIsDefault = FALSE;
  BOOL m_bIsCheckBox = FALSE;
  BYTE m_byAlign = ST_ALIGN_HORIZ;
  BOOL m_bDrawBorder = TRUE;
  BOOL m_bDrawFlatFocus = FALSE;
  COLORREF m_crColors[BTNST_MAX_COLORS]{};
  HWND m_hParentWndMenu = nullptr;
  BOOL m_bMenuDisplayed = FALSE;
  HMENU m_hMenu = nullptr;

 private:
  HCURSOR m_hCursor = nullptr;
  CToolTipCtrl m_ToolTip;
  CDC m_dcBk;
  CBitmap m_bmpBk;
  CBitmap* m_pbmpOldBk = nullptr;
  BOOL m_bAlwaysTrack = TRUE;
  int m_nCheck = 0;
  UINT m_nTypeStyle = 0x1F;
  DWORD m_dwToolTipStyle = 0;
  wchar_t m_szURL[kMaxUrl]{};
  IconInfo m_csIcons[2];
  BitmapInfo m_csBitmaps[2];
  MenuCallback m_csCallbacks;
};

namespace btnst {
// The pixel work behind the images, on their own so it can be checked without a window.
// The common step OffsetColor adds to red, green and blue.
int ColorStep(COLORREF color, int offset);
// A grey or darker copy of an image; pixels equal to `keep` (RGB, alpha ignored) stay as they are.
amui::PixelImage GrayCopy(const amui::PixelImage& image, COLORREF keep);
amui::PixelImage DarkerCopy(const amui::PixelImage& image, COLORREF keep);
}  // namespace btnst
