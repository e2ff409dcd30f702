// The tool-tip window class (tools, the pointer's relay, the shown tip and its drawing) and the tool tips of
// windows that enabled them.
#include "platform/ui/CToolTipCtrl.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace amui {
namespace {

// The timer ID that delays the showing of a tip.
const UINT_PTR kShowTimer = 1;
// Pixels between the tip's frame and its text on each side.
const int kPadding = 4;

// One tool: with TTF_IDISHWND, id is the tool window's handle; otherwise rect, in the owner's
// client coordinates, marks the tool. callback means the text is asked of the owner each time.
struct Tool {
  UINT flags = 0;
  HWND owner = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  bool callback = true;
  std::wstring text;
  LPARAM data = 0;
};

struct TipState : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  COLORREF textColor = GetSysColor(COLOR_INFOTEXT);
  COLORREF bkColor = GetSysColor(COLOR_INFOBK);
  int maxWidth = -1;
  UINT initialDelay = 500;
  // current indexes tools, and TTM_DELTOOLW keeps it pointing at the same tool; shownText is the
  // text Show captured, which Paint draws.
  int current = -1;  // the tool under the pointer
  bool shown = false;
  std::wstring shownText;
};

// Every tool-tip window made by CToolTipCtrl::Create; WM_DESTROY removes it.
std::set<HWND>& Tips() {
  static std::set<HWND> tips;
  return tips;
}

// Any state that is not a TipState, including none, is replaced by a fresh TipState, so a tip
// starts active with the system info colors and a 500 ms delay.
TipState& TipOf(HWND h) {
  auto* state = dynamic_cast<TipState*>(h->state.get());
  if (state == nullptr) {
    h->state = std::make_unique<TipState>();
    state = static_cast<TipState*>(h->state.get());
  }
  return *state;
}

bool Same(const Tool& tool, HWND owner, UINT_PTR id, UINT flags) {
  // Both must agree on TTF_IDISHWND and on the ID; owners are compared only for rectangle tools,
  // since a window tool's ID already names its window.
  return (tool.flags & TTF_IDISHWND) == (flags & TTF_IDISHWND) && tool.id == id &&
         ((flags & TTF_IDISHWND) || tool.owner == owner);
}

int FindTool(const TipState& tip, const TOOLINFOW* info) {
  for (size_t i = 0; i < tip.tools.size(); ++i) {
    if (Same(tip.tools[i], info->hwnd, info->uId, info->uFlags)) return static_cast<int>(i);
  }
  return -1;
}

void SetText(Tool& tool, const TOOLINFOW* info) {
  tool.hinst = info->hinst;
  // LPSTR_TEXTCALLBACKW makes a callback tool; a null pointer leaves empty text, and an integer
  // resource ID loads the string from hinst.
  tool.callback = info->lpszText == LPSTR_TEXTCALLBACKW;
  tool.text.clear();
  if (tool.callback || info->lpszText == nullptr) return;
  if (IS_INTRESOURCE(info->lpszText)) {
    amres::LoadStringText(info->hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info->lpszText)), tool.text);
  } else {
    tool.text = info->lpszText;
  }
}

// The tool under the pointer: a window tool for the window or one of its children, a rectangle tool of the
// window holding the point.
int HitTool(const TipState& tip, const MSG& msg) {
  // Client coordinates come from lParam through short, so negative values keep their sign.
  POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  // Tools are tried in the order they were added, and the first match wins.
  for (size_t i = 0; i < tip.tools.size(); ++i) {
    const Tool& tool = tip.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      HWND window = reinterpret_cast<HWND>(tool.id);
      // A window tool covers its window and every descendant; IsLiveWindow guards the stored
      // handle before IsChild uses it.
      if (window == msg.hwnd || (IsLiveWindow(window) && ::IsChild(window, msg.hwnd))) return static_cast<int>(i);
    } else if (tool.owner == msg.hwnd && PtInRect(&tool.rect, p)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::wstring ToolText(HWND h, const Tool& tool) {
  if (!tool.callback) return tool.text;
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = h;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  info.uFlags = tool.flags;
  info.lParam = tool.data;
  // The owner gets TTN_GETDISPINFOW in WM_NOTIFY with the tool ID in wParam; a dead owner is not
  // asked, leaving szText empty, so no tip shows.
  if (IsLiveWindow(tool.owner)) Send(tool.owner, WM_NOTIFY, static_cast<WPARAM>(tool.id), reinterpret_cast<LPARAM>(&info));
  std::wstring text;
  // An owner that sets no pointer, or returns the callback marker, has its answer read from
  // szText.
  if (info.lpszText == nullptr || info.lpszText == LPSTR_TEXTCALLBACKW) {
    text = info.szText;
  } else if (IS_INTRESOURCE(info.lpszText)) {
    amres::LoadStringText(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)), text);
  } else {
    text = info.lpszText;
  }
  return text;
}

LOGFONTW TipFont(HWND h) {
  // Without a window font the tip uses the stock DEFAULT_GUI_FONT; either way the object's LOGFONT
  // is read directly.
  HGDIOBJ font = h->font != nullptr ? h->font : GetStockObject(DEFAULT_GUI_FONT);
  return static_cast<GdiObjectData*>(font)->font;
}

// Splits on \n and drops one trailing \r per line, so it always yields at least one line:
// "a\r\nb\n" gives "a", "b" and "".
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(L'\n', start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

SIZE Measure(HWND h, const std::wstring& text) {
  WindowSystem* system = GetWindowSystem();
  LOGFONTW font = TipFont(h);
  return system != nullptr ? system->MeasureText(font, text) : FixedPitchExtent(font, text);
}

void Hide(HWND h) {
  TipState& tip = TipOf(h);
  // The timer is killed even when no tip is shown, so a pending show is cancelled.
  CWnd::FromHandle(h)->KillTimer(kShowTimer);
  if (!tip.shown) return;
  tip.shown = false;
  tip.shownText.clear();
  h->style &= ~WS_VISIBLE;
  NotifyPeer(h, Change::Visible);
}

// Shows the current tool's tip below the pointer, sized to its lines.
void Show(HWND h) {
  TipState& tip = TipOf(h);
  // Nothing shows while the tip is inactive or no tool is under the pointer.
  if (!tip.active || tip.current < 0 || tip.current >= static_cast<int>(tip.tools.size())) return;
  std::wstring text = ToolText(h, tip.tools[static_cast<size_t>(tip.current)]);
  // ToolText may have sent a notification that destroyed this window, so liveness is checked
  // again; empty text shows nothing.
  if (!IsLiveWindow(h) || text.empty()) return;
  int width = 0;
  int height = 0;
  for (const std::wstring& line : Lines(text)) {
    // Empty lines are measured as a space so they still take a line's height; lines of 60x13 and
    // 90x13 give a 90x26 text block.
    SIZE size = Measure(h, line.empty() ? L" " : line);
    width = std::max<int>(width, size.cx);
    height += size.cy;
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // The tip sits 20 pixels below the screen cursor, padded on all sides: the 90x26 block becomes a
  // 98x34 window.
  h->rect = RECT{cursor.x, cursor.y + 20, cursor.x + width + 2 * kPadding, cursor.y + 20 + height + 2 * kPadding};
  tip.shown = true;
  tip.shownText = text;
  h->style |= WS_VISIBLE;
  NotifyPeer(h, Change::Rect);
  NotifyPeer(h, Change::Visible);
  NotifyPeer(h, Change::Redraw);
}

void Relay(HWND h, const MSG& msg) {
  TipState& tip = TipOf(h);
  // Only mouse moves pick tools; a button press or the pointer leaving hides the tip and clears
  // current, so the next move restarts the delay.
  if (msg.message != WM_MOUSEMOVE) {
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
        msg.message == WM_MOUSELEAVE) {
      Hide(h);
      tip.current = -1;
    }
    return;
  }
  int hit = HitTool(tip, msg);
  // Moving within the same tool neither hides the tip nor restarts the timer.
  if (hit == tip.current) return;
  Hide(h);
  tip.current = hit;
  // The tip appears when this timer fires; leaving the tool first hides it and cancels the timer.
  if (hit >= 0 && tip.active) CWnd::FromHandle(h)->SetTimer(kShowTimer, tip.initialDelay, nullptr);
}

void Paint(HWND h) {
  CDC* dc = h->paintDC;
  if (dc == nullptr) return;
  const TipState& tip = TipOf(h);
  RECT client{};
  GetClientRect(h, &client);
  dc->FillSolidRect(&client, tip.bkColor);
  // The frame is drawn in the text color.
  dc->Draw3dRect(&client, tip.textColor, tip.textColor);
  CFont font;
  LOGFONTW lf = TipFont(h);
  // The font is created on each paint and deselected before the CFont is destroyed.
  font.CreateFontIndirect(&lf);
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(tip.textColor);
  int y = kPadding;
  for (const std::wstring& line : Lines(tip.shownText)) {
    dc->TextOut(kPadding, y, CString(line.c_str()));
    // Lines advance by the same measurement Show used, so the text fits the window Show sized.
    y += Measure(h, line.empty() ? L" " : line).cy;
  }
  dc->SelectObject(old);
}

LRESULT TipProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  TipState& tip = TipOf(h);
  // lParam is read as a TOOLINFOW for every message, but only the tool messages use it.
  auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
  switch (message) {
    case TTM_ADDTOOLW: {
      // A tool matching one already added is refused, so a tool is never listed twice.
      if (info == nullptr || FindTool(tip, info) >= 0) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.owner = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.data = info->lParam;
      SetText(tool, info);
      tip.tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      int index = info != nullptr ? FindTool(tip, info) : -1;
      if (index < 0) return 0;
      // Deleting the tool under the pointer hides its tip; deleting an earlier tool shifts current
      // down so it still names the same tool.
      if (index == tip.current) {
        Hide(h);
        tip.current = -1;
      } else if (index < tip.current) {
        --tip.current;
      }
      tip.tools.erase(tip.tools.begin() + index);
      return 0;
    }
    case TTM_UPDATETIPTEXTW:
    case TTM_NEWTOOLRECTW: {
      int index = info != nullptr ? FindTool(tip, info) : -1;
      if (index < 0) return 0;
      if (message == TTM_NEWTOOLRECTW) {
        tip.tools[static_cast<size_t>(index)].rect = info->rect;
        return 0;
      }
      SetText(tip.tools[static_cast<size_t>(index)], info);
      // If the changed tool's tip is showing, Show runs again, so the new text is shown and the
      // window re-sized.
      if (index == tip.current && tip.shown) Show(h);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tip.tools.size());
    case TTM_ACTIVATE:
      tip.active = wParam != 0;
      // Deactivating hides at once; after reactivation a tip shows only once the pointer moves
      // onto a different tool.
      if (!tip.active) Hide(h);
      return 0;
    case TTM_RELAYEVENT:
      if (lParam != 0) Relay(h, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_POP:
      Hide(h);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      tip.textColor = static_cast<COLORREF>(wParam);
      NotifyPeer(h, Change::Redraw);
      return 0;
    case TTM_SETTIPBKCOLOR:
      tip.bkColor = static_cast<COLORREF>(wParam);
      NotifyPeer(h, Change::Redraw);
      return 0;
    case TTM_GETTIPTEXTCOLOR:
      return tip.textColor;
    case TTM_GETTIPBKCOLOR:
      return tip.bkColor;
    case TTM_SETMAXTIPWIDTH: {
      int previous = tip.maxWidth;
      tip.maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH:
      return tip.maxWidth;
    case TTM_SETDELAYTIME:
      if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC) {
        // Only the initial and automatic delays are kept: a negative lParam restores 500 ms,
        // otherwise the low word is used, so 300 sets 300 ms.
        tip.initialDelay = lParam < 0 ? 500u : static_cast<UINT>(LOWORD(lParam));
      }
      return 0;
    case TTM_GETDELAYTIME:
      return tip.initialDelay;
    case TTM_GETTEXTW: {
      int index = info != nullptr ? FindTool(tip, info) : -1;
      // The stored text is copied, which is empty for callback tools; the caller's buffer must
      // hold the text plus its terminator.
      if (index >= 0 && info->lpszText != nullptr) {
        const std::wstring& text = tip.tools[static_cast<size_t>(index)].text;
        std::copy(text.begin(), text.end(), info->lpszText);
        info->lpszText[text.size()] = L'\0';
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam == kShowTimer) {
        // The show timer is one-shot: it is killed before Show runs.
        CWnd::FromHandle(h)->KillTimer(kShowTimer);
        Show(h);
      }
      return 0;
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      // The tip leaves Tips here, and handled stays false so default destruction continues.
      Tips().erase(h);
      handled = false;
      return 0;
    default:
      handled = false;
      return 0;
  }
}

struct Registration {
  // The file-scope object registers the tool-tip class procedure during static initialization.
  Registration() { RegisterClassProcedure(L"tooltips_class32", TipProc); }
} registration;

// The windows that enabled tool tips, each with its tip control.
std::map<HWND, std::unique_ptr<CToolTipCtrl>>& WindowTips() {
  // Keyed by owner window, so there is at most one tip control per window.
  static std::map<HWND, std::unique_ptr<CToolTipCtrl>> tips;
  return tips;
}

}  // namespace

void EnableWindowToolTips(HWND window, bool enable) {
  if (!enable) {
    ForgetToolTips(window);
    return;
  }
  // Enabling a dead window, or one that already has a tip, does nothing.
  if (!IsLiveWindow(window) || WindowTips().count(window) != 0) return;
  auto tip = std::make_unique<CToolTipCtrl>();
  // Create makes the tip a top-level popup owned by this window's top-level parent.
  tip->Create(CWnd::FromHandle(window));
  WindowTips()[window] = std::move(tip);
}

void ForgetToolTips(HWND window) {
  auto it = WindowTips().find(window);
  if (it == WindowTips().end()) return;
  // The entry is taken out of the map before DestroyWindow, and the control is deleted when the
  // unique_ptr leaves scope.
  std::unique_ptr<CToolTipCtrl> tip = std::move(it->second);
  WindowTips().erase(it);
  tip->DestroyWindow();
}

void ToolTipPointer(HWND window, UINT message, POINT client) {
  if (!IsLiveWindow(window)) return;
  for (auto& [owner, tip] : WindowTips()) {
    if (tip->m_hWnd == nullptr) continue;
    // The tool is the owner's direct child that holds the window.
    HWND child = window;
    while (IsLiveWindow(child) && child->parent != nullptr && child->parent != owner) child = child->parent;
    bool inside = IsLiveWindow(child) && child->parent == owner;
    MSG msg{window, message, 0, MAKELPARAM(client.x, client.y), 0, {0, 0}};
    if (inside && message == WM_MOUSEMOVE) {
      TOOLINFOW info{};
      info.cbSize = sizeof(info);
      info.uFlags = TTF_IDISHWND;
      info.hwnd = owner;
      info.uId = reinterpret_cast<UINT_PTR>(child);
      info.lpszText = LPSTR_TEXTCALLBACKW;
      // Each child the pointer enters becomes a callback window tool of the owner, so its text
      // comes from TTN_GETDISPINFOW sent to the owner.
      if (tip->SendMessage(TTM_GETTOOLCOUNT) == 0 || FindTool(TipOf(tip->m_hWnd), &info) < 0) {
        tip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
      }
    } else if (message == WM_MOUSEMOVE) {
      // A move outside the owner's children is relayed as a leave, which hides the tip.
      msg.message = WM_MOUSELEAVE;  // the pointer is over none of the owner's children
    }
    tip->RelayEvent(&msg);
  }
  // Other tool-tip controls see the pointer as if they had subclassed their tools' windows.
  std::vector<HWND> others;
  // Tips can change while messages are sent, so the other tips are copied out first and each is
  // checked live before sending.
  for (HWND tip : Tips()) {
    bool windowTip = std::any_of(WindowTips().begin(), WindowTips().end(),
                                 [tip](const auto& entry) { return entry.second->m_hWnd == tip; });
    if (!windowTip) others.push_back(tip);
  }
  for (HWND tip : others) {
    MSG msg{window, message, 0, MAKELPARAM(client.x, client.y), 0, {0, 0}};
    if (IsLiveWindow(tip)) Send(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
}

HWND WindowToolTip(HWND window) {
  auto it = WindowTips().find(window);
  // Returns nullptr for a window that has not enabled tool tips.
  return it == WindowTips().end() ? nullptr : it->second->m_hWnd;
}

std::wstring ShownToolTipText() {
  // Reports the first shown tip in the set's handle order, or empty text if none is shown.
  for (HWND tip : Tips()) {
    if (IsLiveWindow(tip) && TipOf(tip).shown) return TipOf(tip).shownText;
  }
  return std::wstring();
}

}  // namespace amui

CToolTipCtrl::~CToolTipCtrl() {
  // A control still attached to a window destroys it when the object goes away.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A topmost tool-window popup with an empty rectangle and no parent; Show later sets its size
  // and position.
  HWND h = amui::CreateRecord(L"tooltips_class32", L"", WS_POPUP | style, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                              RECT{0, 0, 0, 0}, nullptr, 0);
  h->owner = parent != nullptr ? parent->GetTopLevelParent()->m_hWnd : nullptr;
  Attach(h);
  // The window is attached and listed in Tips before its peers are made; Create always reports
  // TRUE.
  amui::Tips().insert(h);
  amui::CreatePeers(h);
  return TRUE;
}

namespace {
// A toolId of 0 makes the window itself the tool (TTF_IDISHWND, ID = its handle); any other ID
// names a rectangle tool owned by the window.
TOOLINFOW ToolInfo(CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = window != nullptr ? window->m_hWnd : nullptr;
  info.uFlags = toolId == 0 ? TTF_IDISHWND : 0;
  info.uId = toolId == 0 ? reinterpret_cast<UINT_PTR>(info.hwnd) : toolId;
  return info;
}
}  // namespace

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCTSTR text, LPCRECT toolRect, UINT_PTR toolId) {
  TOOLINFOW info = ToolInfo(window, toolId);
  // A null text makes a callback tool whose text is asked of the owner at show time.
  info.lpszText = const_cast<LPWSTR>(text == nullptr ? LPSTR_TEXTCALLBACKW : text);
  if (toolRect != nullptr) info.rect = *toolRect;
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(CWnd* window, UINT textId, LPCRECT toolRect, UINT_PTR toolId) {
  TOOLINFOW info = ToolInfo(window, toolId);
  // The string ID is loaded from the resource handle when the tool is added, so later resource
  // changes are not seen.
  info.hinst = AfxGetResourceHandle();
  info.lpszText = MAKEINTRESOURCEW(textId);
  if (toolRect != nullptr) info.rect = *toolRect;
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info = ToolInfo(window, toolId);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* window, UINT_PTR toolId) {
  TOOLINFOW info = ToolInfo(window, toolId);
  info.lpszText = const_cast<LPWSTR>(text == nullptr ? LPSTR_TEXTCALLBACKW : text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate)); }
void CToolTipCtrl::RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
void CToolTipCtrl::Pop() { SendMessage(TTM_POP); }
int CToolTipCtrl::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
void CToolTipCtrl::SetTipTextColor(COLORREF color) { SendMessage(TTM_SETTIPTEXTCOLOR, color); }
void CToolTipCtrl::SetTipBkColor(COLORREF color) { SendMessage(TTM_SETTIPBKCOLOR, color); }
COLORREF CToolTipCtrl::GetTipTextColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPTEXTCOLOR)); }
COLORREF CToolTipCtrl::GetTipBkColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPBKCOLOR)); }
int CToolTipCtrl::SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
// TTDT_AUTOMATIC sets the same initial delay as TTDT_INITIAL in TipProc.
void CToolTipCtrl::SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(delay)); }
void CToolTipCtrl::SetDelayTime(DWORD which, int time) { SendMessage(TTM_SETDELAYTIME, which, time); }
