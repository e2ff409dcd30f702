// The tab control's window class: tabs, the current tab, layout, drawing and the user's choice of a tab.
#include "platform/ui/CTabCtrl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace amui {
namespace {

// One tab: its label, an image index that stays -1 until TCIF_IMAGE sets it, and the caller's
// data.
struct TabItem {
  std::wstring text;
  int image = -1;
  LPARAM data = 0;
};

// Per-window tab state; current is -1 exactly when the control has no current tab, and TabProc's
// insert and delete cases keep it pointing at the same tab.
struct TabState : ControlState {
  std::vector<TabItem> items;
  int current = -1;
};

// Any state that is not a TabState, including none, is replaced by an empty TabState, so the first
// tab message on a window starts from zero tabs.
TabState& TabsOf(HWND h) {
  auto* state = dynamic_cast<TabState*>(h->state.get());
  if (state == nullptr) {
    h->state = std::make_unique<TabState>();
    state = static_cast<TabState*>(h->state.get());
  }
  return *state;
}

const int kTabPadding = 8;  // each side of a tab's text
const int kBorder = 4;      // between the body's frame and the display area

LOGFONTW FontOf(HWND h) {
  // Without a window font, layout uses an 8-point, weight-400 MS Shell Dlg template font.
  return h->font != nullptr ? h->font->font : TemplateFont(L"MS Shell Dlg", 8, 400, false);
}

SIZE TextExtent(HWND h, const std::wstring& text) {
  WindowSystem* system = GetWindowSystem();
  // With no window system the text is sized by a fixed-pitch estimate, so layout still works
  // without a display.
  return system != nullptr ? system->MeasureText(FontOf(h), text) : FixedPitchExtent(FontOf(h), text);
}

int HeaderHeight(HWND h) {
  WindowSystem* system = GetWindowSystem();
  TEXTMETRICW tm = system != nullptr ? system->FontMetrics(FontOf(h)) : FixedPitchMetrics(FontOf(h));
  // The tab header is the font's height plus 8 pixels.
  return tm.tmHeight + 8;
}

// Tabs run left to right along the top, two pixels in; the current one is drawn two pixels larger.
RECT ItemRect(HWND h, int index) {
  // Every tab before index is measured again on each call, so the cost grows with the index; an
  // index past the last tab gets an empty rectangle.
  const TabState& tabs = TabsOf(h);
  int x = 2;
  int height = HeaderHeight(h);
  for (int i = 0; i < static_cast<int>(tabs.items.size()); ++i) {
    // A tab is its text width plus 8 pixels each side, never under 40: text 30 wide gives 46, text
    // 10 wide gives 40.
    int width = std::max(40, static_cast<int>(TextExtent(h, tabs.items[static_cast<size_t>(i)].text).cx) + 2 * kTabPadding);
    if (i == index) return RECT{x, 2, x + width, 2 + height};
    x += width;
  }
  return RECT{0, 0, 0, 0};
}

void AdjustRect(HWND h, bool larger, RECT& r) {
  // top covers the 2-pixel inset, the header and the border: with a 21-pixel header it is 27, so a
  // display rectangle {10,40,200,150} grows to {6,13,204,154}.
  int top = 2 + HeaderHeight(h) + kBorder;
  if (larger) {
    r.left -= kBorder;
    r.top -= top;
    r.right += kBorder;
    r.bottom += kBorder;
  } else {
    r.left += kBorder;
    r.top += top;
    r.right -= kBorder;
    r.bottom -= kBorder;
  }
}

// Tests the unenlarged tab rectangles in order with exclusive right and bottom edges; each
// ItemRect call remeasures, so the cost is quadratic in the tab count.
int HitTest(HWND h, POINT p) {
  for (int i = 0; i < static_cast<int>(TabsOf(h).items.size()); ++i) {
    RECT r = ItemRect(h, i);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  return -1;
}

void Paint(HWND h) {
  // Drawing happens only while the layer has set a paint DC; otherwise WM_PAINT does nothing.
  CDC* dc = h->paintDC;
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(h, &client);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF light = GetSysColor(COLOR_3DHILIGHT);
  COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
  dc->FillSolidRect(&client, face);
  // The page body starts right under the header row, so tabs sit on its top line.
  RECT body{client.left, 2 + HeaderHeight(h), client.right, client.bottom};
  dc->Draw3dRect(&body, light, shadow);
  const TabState& tabs = TabsOf(h);
  bool disabled = (h->style & WS_DISABLED) != 0;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  for (int i = 0; i < static_cast<int>(tabs.items.size()); ++i) {
    RECT r = ItemRect(h, i);
    bool current = i == tabs.current;
    // The current tab grows 2 pixels left, up and right, so it stands out from its neighbours.
    if (current) {
      r.left -= 2;
      r.top -= 2;
      r.right += 2;
      r.bottom += 1;  // over the body's top line: the tab opens into its page
    }
    dc->FillSolidRect(&r, face);
    // Edges run light up the left and across the top, then shadow down the right; no bottom edge
    // is drawn, so each tab stays open toward the body.
    dc->MoveTo(r.left, r.bottom - 1);
    CPen lightPen(PS_SOLID, 1, light);
    CPen shadowPen(PS_SOLID, 1, shadow);
    CPen* old = dc->SelectObject(&lightPen);
    dc->LineTo(r.left, r.top);
    dc->LineTo(r.right - 1, r.top);
    dc->SelectObject(&shadowPen);
    dc->LineTo(r.right - 1, r.bottom);
    // The old pen goes back before lightPen and shadowPen are destroyed at the end of the
    // iteration.
    dc->SelectObject(old);
    RECT text = r;
    CString label(tabs.items[static_cast<size_t>(i)].text.c_str());
    dc->DrawText(label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The focus rectangle appears only on the current tab, and only while this window has the
    // focus.
    if (current && GetFocusWindow() == h) {
      RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
      dc->DrawFocusRect(&focus);
    }
  }
}

BOOL ReadItem(HWND h, int index, TCITEMW* out) {
  const TabState& tabs = TabsOf(h);
  // A null item or an out-of-range index fails; a valid index returns TRUE even when the mask asks
  // for nothing.
  if (out == nullptr || index < 0 || index >= static_cast<int>(tabs.items.size())) return FALSE;
  const TabItem& item = tabs.items[static_cast<size_t>(index)];
  if ((out->mask & TCIF_TEXT) && out->pszText != nullptr && out->cchTextMax > 0) {
    // At most cchTextMax - 1 characters are copied, then a terminator: "Settings" into a
    // 5-character buffer gives "Sett".
    size_t n = std::min(item.text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::copy_n(item.text.begin(), n, out->pszText);
    out->pszText[n] = L'\0';
  }
  if (out->mask & TCIF_IMAGE) out->iImage = item.image;
  if (out->mask & TCIF_PARAM) out->lParam = item.data;
  return TRUE;
}

void WriteItem(TabItem& item, const TCITEMW* in) {
  // Only masked fields change; TCIF_TEXT with a null pszText leaves the old label.
  if ((in->mask & TCIF_TEXT) && in->pszText != nullptr) item.text = in->pszText;
  if (in->mask & TCIF_IMAGE) item.image = in->iImage;
  if (in->mask & TCIF_PARAM) item.data = in->lParam;
}

LRESULT TabProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  TabState& tabs = TabsOf(h);
  int count = static_cast<int>(tabs.items.size());
  // wParam is read as the tab index for every message; messages that take no index ignore it.
  int index = static_cast<int>(wParam);
  switch (message) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEMW: {
      if (lParam == 0 || index < 0) return -1;
      // An index past the end appends: with 3 tabs, inserting at 10 puts the tab at 3 and returns
      // 3.
      index = std::min(index, count);
      TabItem item;
      WriteItem(item, reinterpret_cast<const TCITEMW*>(lParam));
      tabs.items.insert(tabs.items.begin() + index, item);
      // Inserting at or before the current tab shifts current so it names the same tab; into an
      // empty control current stays -1, and the next line makes the new tab current.
      if (tabs.current >= index) ++tabs.current;
      if (tabs.current < 0) tabs.current = 0;
      NotifyPeer(h, Change::Redraw);
      return index;
    }
    case TCM_GETITEMW:
      return ReadItem(h, index, reinterpret_cast<TCITEMW*>(lParam));
    case TCM_SETITEMW:
      if (lParam == 0 || index < 0 || index >= count) return FALSE;
      WriteItem(tabs.items[static_cast<size_t>(index)], reinterpret_cast<const TCITEMW*>(lParam));
      NotifyPeer(h, Change::Redraw);
      return TRUE;
    case TCM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      tabs.items.erase(tabs.items.begin() + index);
      // count is the size before the erase: a later current shifts left, and a current that was
      // the last tab steps back. With 3 tabs and current 2, deleting 2 leaves current 1; deleting
      // the only tab leaves -1.
      if (tabs.current > index || tabs.current >= count - 1) --tabs.current;
      NotifyPeer(h, Change::Redraw);
      return TRUE;
    case TCM_DELETEALLITEMS:
      tabs.items.clear();
      tabs.current = -1;
      NotifyPeer(h, Change::Redraw);
      return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return tabs.current;
    // A program-set selection sends no TCN notifications; it returns the previous current tab and
    // redraws even when the index is unchanged.
    case TCM_SETCURSEL: {
      if (index < 0 || index >= count) return -1;
      int previous = tabs.current;
      tabs.current = index;
      NotifyPeer(h, Change::Redraw);
      return previous;
    }
    case TCM_SETCURFOCUS:
      // Setting the focus tab goes through the user's path, so the parent is asked and may refuse.
      InputTabSelect(h, index);
      return 0;
    case TCM_GETITEMRECT: {
      if (lParam == 0 || index < 0 || index >= count) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(h, index);
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int hit = HitTest(h, info->pt);
      info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
      return hit;
    }
    case TCM_ADJUSTRECT:
      // A non-zero wParam asks for the window rectangle around a display rectangle; the rectangle
      // is changed in place.
      if (lParam != 0) AdjustRect(h, wParam != 0, *reinterpret_cast<RECT*>(lParam));
      return 0;
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so background erasing is reported as done.
      return 1;
    case WM_LBUTTONDOWN: {
      // A disabled control ignores clicks entirely.
      if (h->style & WS_DISABLED) return 0;
      MoveFocus(h, false);
      // The coordinates pass through short so a negative client coordinate keeps its sign.
      int hit = HitTest(h, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      if (hit >= 0) InputTabSelect(h, hit);
      return 0;
    }
    case WM_KEYDOWN:
      // The arrows step one tab without wrapping, and each step can be refused like a click.
      if (wParam == VK_LEFT && tabs.current > 0) InputTabSelect(h, tabs.current - 1);
      if (wParam == VK_RIGHT && tabs.current + 1 < count) InputTabSelect(h, tabs.current + 1);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      NotifyPeer(h, Change::Redraw);
      // The redraw updates the focus rectangle, and handled stays false so default focus handling
      // still runs.
      handled = false;
      return 0;
    case WM_GETDLGCODE:
      // Claiming the arrow keys keeps a dialog from using them to move between controls.
      return DLGC_WANTARROWS;
    default:
      handled = false;
      return 0;
  }
}

struct Registration {
  // The file-scope object registers the class procedure during static initialization, before any
  // window of this class is created.
  Registration() { RegisterClassProcedure(L"SysTabControl32", TabProc); }
} registration;

}  // namespace

bool InputTabSelect(HWND tab, int index) {
  if (!IsLiveWindow(tab)) return false;
  TabState& tabs = TabsOf(tab);
  // A dead window, an out-of-range index or the tab already current is refused without notifying
  // anyone.
  if (index < 0 || index >= static_cast<int>(tabs.items.size()) || index == tabs.current) return false;
  NMHDR nm{};
  nm.code = TCN_SELCHANGING;
  // The parent may destroy the control while handling TCN_SELCHANGING, so liveness is checked
  // again and the state is fetched afresh below.
  if (NotifyParent(tab, &nm) != 0 || !IsLiveWindow(tab)) return false;
  TabsOf(tab).current = index;
  NotifyPeer(tab, Change::Redraw);
  nm.code = TCN_SELCHANGE;
  // TCN_SELCHANGE goes out after the change, so the parent reads the new current tab.
  NotifyParent(tab, &nm);
  return true;
}

}  // namespace amui

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysTabControl32", L"", style, rect, parent, id);
}

int CTabCtrl::InsertItem(int item, LPCTSTR text) {
  // Only TCIF_TEXT is set, so the new tab gets image -1 and data 0.
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  // The cast only matches the TCITEMW field type; insertion copies the string and never writes to
  // it.
  tab.pszText = const_cast<LPWSTR>(text);
  return InsertItem(item, &tab);
}

int CTabCtrl::InsertItem(int item, TCITEMW* tabItem) {
  return static_cast<int>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tabItem)));
}

BOOL CTabCtrl::GetItem(int item, TCITEMW* tabItem) const {
  return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tabItem)));
}

BOOL CTabCtrl::SetItem(int item, TCITEMW* tabItem) {
  return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(tabItem)));
}

BOOL CTabCtrl::DeleteItem(int item) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item))); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
int CTabCtrl::GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
void CTabCtrl::SetCurFocus(int item) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(item)); }

BOOL CTabCtrl::GetItemRect(int item, LPRECT rect) const {
  return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

int CTabCtrl::HitTest(TCHITTESTINFO* info) const {
  return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) {
  SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
}
