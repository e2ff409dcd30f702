// The grid's title tip.
#include "Common/Gui/GridCtrl/TitleTip.h"

#include "family/qelplatform/Tracer.h"

BEGIN_MESSAGE_MAP(CTitleTip, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CTitleTip::Create(CWnd* parent) {
  parent_ = parent;
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"ZTitleTip", L"", WS_POPUP | WS_BORDER, RECT{0, 0, 1, 1},
                  nullptr, 0);
}

void CTitleTip::Show(const RECT& titleRect, const CString& text, int offset, const RECT& hoverRect) {
  if (!m_hWnd) {
    Tracer::Assert("::IsWindow( GetSafeHwnd() )", "TitleTip", __LINE__);
    return;
  }
  if (titleRect.right <= titleRect.left || titleRect.bottom <= titleRect.top) return;
  if (shown_) return;
  hover_ = hoverRect;
  CString padded = L" " + text + L" ";
  CClientDC dc(parent_);
  if (CFont* font = parent_->GetFont()) dc.SelectObject(font->GetSafeHandle());
  long width = dc.GetTextExtent(padded).cx;
  if (width + 2 * offset <= (titleRect.right - titleRect.left) - offset) return;
  RECT screen = titleRect;
  parent_->ClientToScreen(&screen);
  text_ = padded;
  SetWindowPos(nullptr, screen.left + offset, screen.top, width + offset, screen.bottom - screen.top,
               SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNOACTIVATE);
  shown_ = true;
  Invalidate();
}

void CTitleTip::Hide() {
  if (!shown_) return;
  shown_ = false;
  ShowWindow(SW_HIDE);
}

void CTitleTip::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
  if (parent_ && parent_->GetFont()) dc.SelectObject(parent_->GetFont()->GetSafeHandle());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
  dc.DrawText(text_, &client, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// A click on the tip is a click on the cell beneath it.
void CTitleTip::PassToParent(UINT message, UINT flags, CPoint point) {
  Hide();
  if (!parent_) return;
  POINT p = point;
  ClientToScreen(&p);
  parent_->ScreenToClient(&p);
  parent_->PostMessage(message, flags, MAKELPARAM(p.x, p.y));
}

void CTitleTip::OnLButtonDown(UINT flags, CPoint point) { PassToParent(WM_LBUTTONDOWN, flags, point); }
void CTitleTip::OnRButtonDown(UINT flags, CPoint point) { PassToParent(WM_RBUTTONDOWN, flags, point); }

void CTitleTip::OnMouseMove(UINT flags, CPoint point) {
  POINT p = point;
  ClientToScreen(&p);
  parent_->ScreenToClient(&p);
  if (p.x >= hover_.left && p.x < hover_.right && p.y >= hover_.top && p.y < hover_.bottom) return;
  PassToParent(WM_MOUSEMOVE, flags, point);
}
