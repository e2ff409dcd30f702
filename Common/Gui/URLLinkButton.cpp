// The link button: hover tracking, keys, the click action and its two-part drawing.
#include "Common/Gui/URLLinkButton.h"

#include "Common/Gui/RegisteredMessages.h"
#include "family/qelplatform/Tracer.h"
#include "platform/ui/AfxWin.h"

// One hand cursor is shared by every instance. The first constructor loads it.
HCURSOR CURLLinkButton::s_hHand = nullptr;

BEGIN_MESSAGE_MAP(CURLLinkButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_WM_SETCURSOR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CURLLinkButton::CURLLinkButton()
    : m_clrLink(RGB(0, 0, 0)),
      m_clrHover(GetSysColor(COLOR_HOTLIGHT)),
      m_clrVisited(RGB(128, 0, 128)),
      m_clrDisabled(GetSysColor(COLOR_GRAYTEXT)) {
  if (s_hHand == nullptr) {
    s_hHand = LoadCursorW(nullptr, IDC_HAND);
  }
}

CURLLinkButton::~CURLLinkButton() { m_UnderlineFont.DeleteObject(); }

// Owner draw replaces whatever button type the template gave, so DrawItem paints the whole button.
void CURLLinkButton::PreSubclassWindow() {
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CURLLinkButton::SetURLPrefix(LPCTSTR prefix) {
  if (prefix == nullptr) Tracer::Assert("lpszPrefix != NULL", __FILE__, __LINE__);
  m_strPrefix = prefix != nullptr ? prefix : L"";
}

void CURLLinkButton::SetDisplayText(LPCTSTR text) {
  if (text == nullptr) Tracer::Assert("lpszDisplayText != NULL", __FILE__, __LINE__);
  if (text == nullptr) return;
  SetWindowText(text);
  // The window is resized to the text's extent in its current font, so hover and clicks count only
  // over the text. Without a set font, the DC's default font is measured.
  CClientDC dc(this);
  if (CFont* font = GetFont(); font != nullptr && font->m_hObject != nullptr) dc.SelectObject(font);
  CSize size = dc.GetTextExtent(CString(text));
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
}

void CURLLinkButton::SetColors(COLORREF link, COLORREF hover, COLORREF visited) {
  m_clrLink = link;
  m_clrHover = hover;
  m_clrVisited = visited;
}

void CURLLinkButton::SetToolTipTextColor(COLORREF color) {
  if (m_ToolTip.m_hWnd != nullptr) m_ToolTip.SetTipTextColor(color);
}

void CURLLinkButton::SetToolTipBkColor(COLORREF color) {
  if (m_ToolTip.m_hWnd != nullptr) m_ToolTip.SetTipBkColor(color);
}

void CURLLinkButton::SetToolTipColors(COLORREF text, COLORREF background) {
  SetToolTipTextColor(text);
  SetToolTipBkColor(background);
}

// A URL given by SetURL wins, and when it is empty the window text is the target. The prefix goes
// in front of either: prefix P with text T gives PT.
CString CURLLinkButton::GetFullURL() const {
  CString target = m_strURL;
  if (target.IsEmpty()) GetWindowText(target);
  return m_strPrefix + target;
}

void CURLLinkButton::OnMouseMove(UINT flags, CPoint point) {
  // Tracking is requested once per entry. OnMouseLeave clears m_bTracking, so the next move after
  // a leave requests it again. A hover time of 1 ms makes hover arrive almost at once.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_bTracking = _TrackMouseEvent(&track);
  }
  CButton::OnMouseMove(flags, point);
}

void CURLLinkButton::OnMouseHover(UINT, CPoint) {
  m_bHover = TRUE;
  Invalidate();
  if (m_ToolTip.m_hWnd != nullptr && m_ToolTip.GetToolCount() > 0) m_ToolTip.Activate(TRUE);
}

void CURLLinkButton::OnMouseLeave() {
  // The system ends tracking when it sends the leave, so the flag must drop here for tracking to
  // restart.
  m_bTracking = FALSE;
  m_bHover = FALSE;
  Invalidate();
  if (m_ToolTip.m_hWnd != nullptr && m_ToolTip.GetToolCount() > 0) m_ToolTip.Activate(FALSE);
}

BOOL CURLLinkButton::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // The hand appears only over the client area, only when SetHandCursor asked for it, and only
  // once the shared cursor is loaded. Otherwise the base class chooses.
  if (hitTest == HTCLIENT && m_bHandCursor && s_hHand != nullptr) {
    ::SetCursor(s_hHand);
    return TRUE;
  }
  return CButton::OnSetCursor(window, hitTest, message);
}

void CURLLinkButton::OnKillFocus(CWnd* next) {
  // Repainting removes the focus rectangle, which DrawItem draws only while the button has focus.
  CButton::OnKillFocus(next);
  Invalidate();
}

BOOL CURLLinkButton::PreTranslateMessage(MSG* msg) {
  // Space and Enter presses are eaten and remembered. Only Enter's release clicks, and only after
  // its own press came here first, so an Enter pressed elsewhere and released here does nothing.
  // Space's release is also eaten, so Space never clicks.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_SPACE || msg->wParam == VK_RETURN)) {
    m_bKeyPressed = TRUE;
    return TRUE;
  }
  if (msg->message == WM_KEYUP && msg->wParam == VK_SPACE) {
    return TRUE;
  }
  if (msg->message == WM_KEYUP && msg->wParam == VK_RETURN && m_bKeyPressed) {
    m_bKeyPressed = FALSE;
    OnClicked();
    return TRUE;
  }
  // Any other message clears a remembered press before going to the tool tip and the base class.
  m_bKeyPressed = FALSE;
  if (m_ToolTip.m_hWnd != nullptr) m_ToolTip.RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

void CURLLinkButton::OnClicked() {
  if (!IsWindowEnabled()) return;
  // The wait cursor covers the shell call. The previous cursor is put back at the end, unless the
  // window is gone by then.
  HCURSOR previous = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  CString target = GetFullURL();
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, 0));
  // A result below 32 counts as failure. The parent then gets the button's id as wParam and can
  // act, for example by showing another page.
  if (result < 32) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_LINK_CLICKED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  }
  if (m_hWnd == nullptr) return;  // the page may have closed
  m_bVisited = TRUE;
  m_bHover = FALSE;
  Invalidate();
  ::SetCursor(previous);
}

void CURLLinkButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  CRect rect(item->rcItem);
  // An icon set with BM_SETIMAGE is drawn at the top left, and the text starts 34 pixels to its
  // right.
  HICON icon = reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON));
  if (icon != nullptr) {
    dc->DrawIcon(rect.left, rect.top, icon);
    rect.left += 34;
  }
  if (GetFocus() == this) dc->DrawFocusRect(&rect);
  CFont* windowFont = GetFont();
  LOGFONTW lf{};
  if (windowFont != nullptr && windowFont->m_hObject != nullptr) windowFont->GetLogFont(&lf);
  else ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The underline font is built once, from the font in use at the first paint, and is kept for
  // later paints even if the window font changes.
  if (m_UnderlineFont.m_hObject == nullptr) {
    LOGFONTW underline = lf;
    underline.lfUnderline = TRUE;
    m_UnderlineFont.CreateFontIndirect(&underline);
  }
  // SaveDC and RestoreDC put back the DC's original font and colours. This lets the local fonts be
  // destroyed at the end of the function without any of them still selected.
  int saved = dc->SaveDC();
  bool enabled = (item->itemState & ODS_DISABLED) == 0;
  CFont normal;
  normal.CreateFontIndirect(&lf);
  if (!enabled) {
    dc->SetTextColor(m_clrDisabled);
    dc->SelectObject(&normal);
  } else {
    // When enabled, the text is underlined while hovered, or always if SetUnderlineAlways was set.
    dc->SelectObject((m_bHover || m_bUnderlineAlways) ? &m_UnderlineFont : &normal);
    dc->SetTextColor(m_clrLink);
  }
  dc->SetBkMode(TRANSPARENT);
  CString text;
  GetWindowText(text);
  // Text with a line feed is drawn in two parts. The first line is a bold title, underlined only
  // while hovered, and the rest sits one title height lower with word wrap. For example,
  // "Title\nbody" puts "body" below "Title".
  int lineFeed = text.Find(L'\n');
  if (lineFeed >= 0) {
    LOGFONTW bold = lf;
    bold.lfWeight = FW_BOLD;
    bold.lfUnderline = m_bHover ? TRUE : FALSE;
    CFont boldFont;
    boldFont.CreateFontIndirect(&bold);
    // The previous font goes back before boldFont is destroyed at the end of this block.
    CFont* previous = dc->SelectObject(&boldFont);
    CString title = text.Left(lineFeed);
    CRect titleRect(rect);
    int height = dc->DrawText(title, &titleRect, DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(previous);
    CRect rest(rect);
    rest.top += height;
    dc->DrawText(text.Mid(lineFeed + 1), &rest, DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
  } else {
    dc->DrawText(text, &rect, DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->RestoreDC(saved);
}
