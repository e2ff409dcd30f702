// CURLLinkButton: an owner-drawn button that looks like a hyperlink. A click (or Enter) opens its target
// through the shell; when the shell cannot open it, the parent gets the registered message WM_LINK_CLICKED with
// the button's id, which the pages use to jump to another settings page.
#pragma once

#include "platform/ui/CButton.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/Gdi.h"

class CURLLinkButton : public CButton {
 public:
  CURLLinkButton();
  ~CURLLinkButton() override;

  void SetURL(LPCTSTR url) { m_strURL = url != nullptr ? url : L""; }
  void SetURLPrefix(LPCTSTR prefix);
  void SetDisplayText(LPCTSTR text);
  void SetLinkColor(COLORREF color) { m_clrLink = color; }
  void SetHoverColor(COLORREF color) { m_clrHover = color; }
  void SetVisitedColor(COLORREF color) { m_clrVisited = color; }
  void SetColors(COLORREF link, COLORREF hover, COLORREF visited);
  void SetUnderlineAlways(BOOL underline) { m_bUnderlineAlways = underline != FALSE; }
  void SetHandCursor(BOOL hand) { m_bHandCursor = hand != FALSE; }
  // Sent to the tool tip when it exists; nothing otherwise.
  void SetToolTipTextColor(COLORREF color);
  void SetToolTipBkColor(COLORREF color);
  void SetToolTipColors(COLORREF text, COLORREF background);
  CString GetFullURL() const;
  BOOL IsVisited() const { return m_bVisited; }
  BOOL IsHover() const { return m_bHover; }

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseHover(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnClicked();
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnKillFocus(CWnd* next);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_clrLink;
  COLORREF m_clrHover;
  COLORREF m_clrVisited;
  COLORREF m_clrDisabled;
  BOOL m_bHover = FALSE;
  BOOL m_bTracking = FALSE;
  BOOL m_bVisited = FALSE;
  bool m_bUnderlineAlways = false;
  bool m_bHandCursor = false;
  CString m_strURL;
  CString m_strPrefix;
  CFont m_UnderlineFont;
  CToolTipCtrl m_ToolTip;
  BOOL m_bKeyPressed = FALSE;
  static HCURSOR s_hHand;
};
