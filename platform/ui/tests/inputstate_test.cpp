// The layer's input state and a window's own scroll bars without a display: key state from the input paths,
// pointer capture routing and WM_CAPTURECHANGED, the wheel's map entry, and scroll-bar range, page, position,
// visibility, style bit and client area.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class Probe : public CWnd {
 public:
  Probe(HWND parent = nullptr, RECT rect = RECT{0, 0, 200, 100}) {
    CreateEx(0, L"Probe", L"", parent ? WS_CHILD | WS_VISIBLE : WS_POPUP, rect, CWnd::FromHandle(parent), 5);
  }
  std::vector<Seen> seen;
  short wheel = 0;
  bool ctrlAtKey = false;

 protected:
  BOOL OnMouseWheel(UINT, short delta, CPoint) {
    wheel = delta;
    return TRUE;
  }
  void OnKeyDown(UINT, UINT, UINT) { ctrlAtKey = GetKeyState(VK_CONTROL) < 0; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SIZE || message == WM_CAPTURECHANGED || message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE)
      seen.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Probe, CWnd)
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST(KeyState, FollowsTheKeysTheInputCarried) {
  amui::ResetKeyState();
  Probe probe;
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  amui::InputKey(probe.GetSafeHwnd(), WM_KEYDOWN, VK_CONTROL, false);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  amui::InputKey(probe.GetSafeHwnd(), WM_KEYDOWN, 'C', false);
  EXPECT_TRUE(probe.ctrlAtKey);
  amui::InputKey(probe.GetSafeHwnd(), WM_KEYUP, VK_CONTROL, false);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  amui::InputKey(probe.GetSafeHwnd(), WM_KEYDOWN, 'C', false);
  EXPECT_FALSE(probe.ctrlAtKey);
  amui::NoteModifiers(false, true, false);  // an event's modifier flags
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(0xA0), 0);  // left Shift follows Shift
  amui::ResetKeyState();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(300), 0);
}

TEST(Capture, RoutesThePointerAndTellsTheLoser) {
  Probe parent;
  Probe a(parent.GetSafeHwnd(), RECT{0, 0, 50, 50});
  Probe b(parent.GetSafeHwnd(), RECT{100, 0, 150, 50});
  EXPECT_EQ(a.SetCapture(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), &a);
  // A click over b goes to a, in a's client coordinates.
  amui::InputMouse(b.GetSafeHwnd(), WM_LBUTTONDOWN, POINT{5, 6}, MK_LBUTTON);
  ASSERT_EQ(a.seen.size(), 1u);
  EXPECT_TRUE(b.seen.empty());
  EXPECT_EQ(GET_X_LPARAM(a.seen[0].lParam), 105);
  EXPECT_EQ(GET_Y_LPARAM(a.seen[0].lParam), 6);
  a.seen.clear();
  b.SetCapture();  // a loses it to b
  ASSERT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(a.seen[0].message, WM_CAPTURECHANGED);
  EXPECT_EQ(reinterpret_cast<HWND>(a.seen[0].lParam), b.GetSafeHwnd());
  amui::CaptureLost(b.GetSafeHwnd());  // the display took it
  EXPECT_EQ(b.seen.back().message, WM_CAPTURECHANGED);
  EXPECT_EQ(::GetCapture(), nullptr);
  b.SetCapture();
  b.seen.clear();
  EXPECT_TRUE(ReleaseCapture());
  ASSERT_EQ(b.seen.size(), 1u);
  EXPECT_EQ(b.seen[0].message, WM_CAPTURECHANGED);
  // A destroyed window's capture is gone.
  {
    Probe c(parent.GetSafeHwnd());
    c.SetCapture();
  }
  EXPECT_EQ(::GetCapture(), nullptr);
  amui::InputMouse(b.GetSafeHwnd(), WM_LBUTTONDOWN, POINT{1, 1}, MK_LBUTTON);
  EXPECT_EQ(b.seen.back().message, WM_LBUTTONDOWN);
}

TEST(MouseWheel, MapEntryGetsTheSignedRotation) {
  Probe probe;
  probe.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(10, 10));
  EXPECT_EQ(probe.wheel, -240);
}

TEST(ScrollBars, RangePagePositionAndVisibility) {
  Probe probe;
  HWND h = probe.GetSafeHwnd();
  RECT client;
  // A range within the page: nothing shown.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 49, 80, 0, 0};
  SetScrollInfo(h, SB_VERT, &info, TRUE);
  EXPECT_EQ(probe.GetStyle() & WS_VSCROLL, 0u);
  EXPECT_TRUE(probe.seen.empty());
  // Wider than the page: the bar shows, its bit is set, the client area narrows and the window hears it.
  info.nMax = 299;
  SetScrollInfo(h, SB_VERT, &info, TRUE);
  EXPECT_EQ(probe.GetStyle() & WS_VSCROLL, WS_VSCROLL);
  probe.GetClientRect(&client);
  EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(client.bottom, 100);
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_EQ(probe.seen[0].message, WM_SIZE);
  EXPECT_EQ(LOWORD(probe.seen[0].lParam), 200 - GetSystemMetrics(SM_CXVSCROLL));
  // Positions are kept within 0 .. max - page + 1.
  struct Case { int set; int kept; };
  for (Case k : {Case{100, 100}, Case{-5, 0}, Case{500, 220}, Case{220, 220}}) {
    SetScrollPos(h, SB_VERT, k.set, TRUE);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), k.kept) << k.set;
  }
  EXPECT_EQ(SetScrollPos(h, SB_VERT, 10, TRUE), 220);  // the previous position
  SCROLLINFO back{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &back));
  EXPECT_EQ(back.nMax, 299);
  EXPECT_EQ(back.nPage, 80u);
  EXPECT_EQ(back.nPos, 10);
  // Shrinking the range hides the bar again and pulls the position in.
  info.nMax = 60;
  SetScrollInfo(h, SB_VERT, &info, TRUE);
  EXPECT_EQ(probe.GetStyle() & WS_VSCROLL, 0u);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  probe.GetClientRect(&client);
  EXPECT_EQ(client.right, 200);
  // SIF_DISABLENOSCROLL keeps a bar that has nothing to scroll shown.
  info.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &info, TRUE);
  EXPECT_EQ(probe.GetStyle() & WS_VSCROLL, WS_VSCROLL);
  EXPECT_FALSE(h->scrollBars[SB_VERT].enabled);
  // The range calls and ShowScrollBar; both bars take their room.
  EXPECT_TRUE(SetScrollRange(h, SB_HORZ, 0, 400, TRUE));
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(h, SB_HORZ, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 400);
  EXPECT_EQ(probe.GetStyle() & WS_HSCROLL, WS_HSCROLL);
  probe.GetClientRect(&client);
  EXPECT_EQ(client.bottom, 100 - GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_TRUE(ShowScrollBar(h, SB_BOTH, FALSE));
  probe.GetClientRect(&client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  EXPECT_FALSE(ShowScrollBar(h, SB_CTL, TRUE));
  EXPECT_FALSE(SetScrollRange(nullptr, SB_VERT, 0, 1, TRUE));
}


// A drop-down list going down and up: CBN_DROPDOWN, then CBN_SELENDOK when an item was chosen while it was
// down (else CBN_SELENDCANCEL), then CBN_CLOSEUP.
class ComboParent : public CWnd {
 public:
  ComboParent() { CreateEx(0, L"ComboParent", L"", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0); }
  std::vector<UINT> codes;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    codes.push_back(HIWORD(wParam));
    return TRUE;
  }
};

TEST(ComboDropDown, ChoiceOrNoneWhenTheListCloses) {
  ComboParent parent;
  CWnd combo;
  ASSERT_TRUE(combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | CBS_DROPDOWNLIST, RECT{0, 0, 100, 80}, &parent, 8));
  for (const wchar_t* item : {L"a", L"b"}) combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  HWND h = combo.GetSafeHwnd();
  combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
  EXPECT_EQ(combo.SendMessage(CB_GETDROPPEDSTATE), TRUE);
  amui::InputComboSelect(h, 1);
  amui::InputComboDropped(h, false);
  EXPECT_EQ(combo.SendMessage(CB_GETDROPPEDSTATE), FALSE);
  EXPECT_EQ(parent.codes, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  parent.codes.clear();
  amui::InputComboDropped(h, true);  // the user opened it
  amui::InputComboDropped(h, false);  // and closed it without a choice
  EXPECT_EQ(parent.codes, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  parent.codes.clear();
  amui::InputComboDropped(h, false);  // already up: nothing
  combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
  EXPECT_TRUE(parent.codes.empty());
}
}  // namespace
