// The grid's title tip.
#include "Common/Gui/GridCtrl/TitleTip.h"

#include "family/qelplatform/Tracer.h"
#include "platform/ui/WndRecord.h"

BEGIN_MESSAGE_MAP(CTitleTip, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CTitleTip::Create(CWnd* parent) {
  parent_ = parent;
  if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"ZTitleTip", L"", WS_POPUP | WS_BORDER, RECT{0, 0, 1, 1},
                nullptr, 0))
    return FALSE;
  amui::CreatePeers(m_hWnd);  // a window of its own, shown over the others
  return TRUE;
}

void CTitleTip::Show(const RECT& titleRect, const CString& text, int offset, const RECT* hoverRect,
                     const LOGFONT* font) {
  if (!m_hWnd) {
    Tracer::Assert("::IsWindow( GetSafeHwnd() )", "TitleTip", __LINE__);
    return;
  }
  if (titleRect.right <= titleRect.left || titleRect.bottom <= titleRect.top) return;
  hover_ = hoverRect ? *hoverRect : titleRect;
  // Only for an application that has the focus: a tip over another program's window would take its pointer.
  if (shown_ || ::GetFocus() == nullptr) return;
  LOGFONT measured{};
  if (font)
    measured = *font;
  else if (CFont* own = parent_->GetFont())
    own->GetLogFont(&measured);
  font_.DeleteObject();
  font_.CreateFontIndirect(&measured);
  CString padded = L" " + text + L" ";
  CClientDC dc(parent_);
  dc.SelectObject(&font_);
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
  SetCapture();
}

void CTitleTip::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  ShowWindow(SW_HIDE);
}

void CTitleTip::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
  dc.SelectObject(&font_);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
  dc.DrawText(text_, &client, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

namespace {
UINT NonClientForm(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE: return WM_NCMOUSEMOVE;
    case WM_LBUTTONDOWN: return WM_NCLBUTTONDOWN;
    case WM_RBUTTONDOWN: return WM_NCRBUTTONDOWN;
    default: return WM_NCMBUTTONDOWN;
  }
}
}  // namespace

// Hides the tip and posts the pointer message to the window under the pointer (the parent when that is the tip
// or none of ours): in its client coordinates over its client area, else in non-client form with the hit-test
// code and the screen point.
void CTitleTip::PassOn(UINT message, WPARAM flags, POINT screen) {
  Hide();
  CWnd* target = CWnd::WindowFromPoint(screen);
  if (!target || target->GetSafeHwnd() == m_hWnd) target = parent_;
  if (!target || !target->GetSafeHwnd()) return;
  LRESULT hit = target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  if (hit == HTCLIENT) {
    POINT client = screen;
    target->ScreenToClient(&client);
    target->PostMessage(message, flags, MAKELPARAM(client.x, client.y));
  } else {
    target->PostMessage(NonClientForm(message), static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

BOOL CTitleTip::PreTranslateMessage(MSG* msg) {
  if (!shown_ || !parent_) return CWnd::PreTranslateMessage(msg);
  switch (msg->message) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: {
      POINT screen{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      ::ClientToScreen(msg->hwnd, &screen);
      POINT over = screen;
      parent_->ScreenToClient(&over);
      if (msg->message == WM_MOUSEMOVE && PtInRect(&hover_, over)) return TRUE;
      PassOn(msg->message, msg->wParam, screen);
      return TRUE;
    }
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      Hide();
      parent_->PostMessage(msg->message, msg->wParam, msg->lParam);
      return TRUE;
    default:
      if (::GetFocus() != nullptr) return CWnd::PreTranslateMessage(msg);
      // The application lost the focus while the tip was up: the tip goes and the message with it.
      Hide();
      return TRUE;
  }
}

// Input reaches the tip only while it is up (the pointer through its capture); it handles it as it would before
// dispatch.
LRESULT CTitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message >= WM_MOUSEMOVE && message <= WM_MOUSELAST) || (message >= WM_KEYDOWN && message <= WM_KEYLAST)) {
    MSG msg{m_hWnd, message, wParam, lParam, 0, {0, 0}};
    if (PreTranslateMessage(&msg)) return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
