// List and picker controls without a display: rows, selection notices and sorting; picker fields, keys,
// callback fields and the up-down control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDateTimeCtrl.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/WindowClasses.h"

namespace {

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"TestOwner", L"", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0); }
  std::vector<UINT> codes;
  std::vector<int> items;
  int keyDays = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      codes.push_back(header->code);
      if (header->code == LVN_ITEMCHANGED) items.push_back(reinterpret_cast<NMLISTVIEW*>(lParam)->iItem);
      if (header->code == DTN_FORMAT) {
        auto* f = reinterpret_cast<NMDATETIMEFORMATW*>(lParam);
        swprintf(f->szDisplay, 64, L"%02d", keyDays);
      }
      if (header->code == DTN_WMKEYDOWN) {
        auto* k = reinterpret_cast<NMDATETIMEWMKEYDOWNW*>(lParam);
        if (k->nVirtKey >= '0' && k->nVirtKey <= '9') keyDays = keyDays * 10 + (k->nVirtKey - '0');
      }
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(List, RowsTextsAndSelection) {
  Owner owner;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 200, 100}, &owner, 50));
  list.InsertColumn(0, L"Domain", LVCFMT_LEFT, 120);
  list.InsertColumn(1, L"Kind", LVCFMT_LEFT, 60);
  EXPECT_EQ(list.InsertItem(0, L"b.test"), 0);
  EXPECT_EQ(list.InsertItem(0, L"a.test"), 0);
  EXPECT_EQ(list.InsertItem(99, L"c.test"), 2);
  EXPECT_TRUE(list.SetItemText(2, 1, L"relay"));
  EXPECT_FALSE(list.SetItemText(2, 2, L"no such column"));
  EXPECT_FALSE(list.SetItemText(3, 0, L"no such row"));
  EXPECT_EQ(list.GetItemText(2, 1), CString(L"relay"));
  EXPECT_EQ(list.GetItemText(0, 1), CString());
  EXPECT_EQ(list.GetItemText(7, 0), CString());
  owner.codes.clear();
  amui::InputListSelect(list.m_hWnd, {0, 2}, NM_DBLCLK);
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  EXPECT_EQ(owner.items, (std::vector<int>{0, 2}));
  EXPECT_EQ(owner.codes.back(), static_cast<UINT>(NM_DBLCLK));
  std::vector<int> selected;
  for (POSITION pos = list.GetFirstSelectedItemPosition(); pos != nullptr;) selected.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
  list.DeleteItem(0);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
}

TEST(List, SingleSelectionKeepsOneRow) {
  Owner owner;
  CListCtrl list;
  list.Create(WS_CHILD | LVS_REPORT | LVS_SINGLESEL, RECT{0, 0, 200, 100}, &owner, 51);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, L"x");
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
}

// Compares the rows whose indexes the item data hold, reading the list while it sorts.
CListCtrl* g_sorting = nullptr;
int g_calls = 0;
int CompareByIndex(LPARAM a, LPARAM b, LPARAM) {
  ++g_calls;
  CString x = g_sorting->GetItemText(static_cast<int>(a), 0), y = g_sorting->GetItemText(static_cast<int>(b), 0);
  return x.Compare(y) < 0 ? -1 : x.Compare(y) > 0 ? 1 : 0;
}

TEST(List, SortItemsComparesRowsInTheirOldPlaces) {
  Owner owner;
  CListCtrl list;
  list.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 200, 100}, &owner, 52);
  const wchar_t* texts[] = {L"pear", L"apple", L"fig", L"kiwi", L"date", L"apple", L"banana"};
  for (int i = 0; i < 7; ++i) {
    list.InsertItem(i, texts[i]);
    list.SetItemData(i, static_cast<DWORD_PTR>(i));
  }
  g_sorting = &list;
  g_calls = 0;
  ASSERT_TRUE(list.SortItems(&CompareByIndex, 0));
  EXPECT_GT(g_calls, 0);
  std::vector<std::wstring> sorted;
  for (int i = 0; i < 7; ++i) sorted.push_back(list.GetItemText(i, 0).GetString());
  EXPECT_EQ(sorted, (std::vector<std::wstring>{L"apple", L"apple", L"banana", L"date", L"fig", L"kiwi", L"pear"}));
  EXPECT_EQ(list.GetItemData(0), 1u);  // equal rows keep their order
  EXPECT_EQ(list.GetItemData(1), 5u);
}

TEST(Picker, FormatFields) {
  auto fields = amui::ParseDateTimeFormat(L"XXX' days' H' hours' m' mins'");
  std::vector<std::wstring> tokens;
  for (auto& f : fields) tokens.push_back(f.token);
  EXPECT_EQ(tokens, (std::vector<std::wstring>{L"XXX", L" days ", L"H", L" hours ", L"m", L" mins"}));
  EXPECT_EQ(fields[0].kind, amui::DateTimeField::Callback);
  auto quoted = amui::ParseDateTimeFormat(L"HH':'mm 'o''clock'");
  ASSERT_EQ(quoted.size(), 4u);
  EXPECT_EQ(quoted[1].token, L":");
  EXPECT_EQ(quoted[3].token, L" o'clock");
}

TEST(Picker, KeysCallbackFieldsAndTimeFields) {
  Owner owner;
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_UPDOWN, RECT{0, 0, 200, 22}, &owner, 60));
  picker.SetFormat(L"XXX' days' H' hours' m' mins'");
  SYSTEMTIME t{1899, 12, 6, 30, 23, 59, 0, 0};
  picker.SetTime(&t);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"00 days 23 hours 59 mins");
  owner.codes.clear();
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, '1', false);
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, '2', false);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"12 days 23 hours 59 mins");
  EXPECT_EQ(std::count(owner.codes.begin(), owner.codes.end(), static_cast<UINT>(DTN_WMKEYDOWN)), 2);
  // Right to the hours, up wraps 23 to 0 and reports the change; right again, a digit types the minutes.
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, VK_RIGHT, false);
  owner.codes.clear();
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, VK_UP, false);
  EXPECT_EQ(owner.codes, std::vector<UINT>{DTN_DATETIMECHANGE});
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, VK_RIGHT, false);
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, '4', false);
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, '5', false);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"12 days 0 hours 45 mins");
  // Right from the last field comes back to the days; the up-down control steps the selected field.
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, VK_RIGHT, false);
  amui::InputKey(picker.m_hWnd, WM_KEYDOWN, VK_RIGHT, false);
  HWND spin = ::GetDlgItem(picker.m_hWnd, 1000);
  ASSERT_NE(spin, nullptr);
  amui::InputSpin(spin, 1);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"12 days 1 hours 45 mins");
  SYSTEMTIME now{};
  EXPECT_EQ(picker.GetTime(&now), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(now.wHour, 1);
  EXPECT_EQ(now.wMinute, 45);
}

TEST(Spin, DeltaAskedFirstThenMoved) {
  Owner owner;
  CSpinButtonCtrl spin;
  spin.Create(WS_CHILD | UDS_WRAP, RECT{0, 0, 16, 20}, &owner, 70);
  spin.SetRange32(0, 3);
  spin.SetPos32(3);
  amui::InputSpin(spin.m_hWnd, 1);
  EXPECT_EQ(spin.GetPos32(), 0);  // wrapped
  amui::InputSpin(spin.m_hWnd, -1);
  EXPECT_EQ(spin.GetPos32(), 3);
  EXPECT_EQ(std::count(owner.codes.begin(), owner.codes.end(), static_cast<UINT>(UDN_DELTAPOS)), 2);
}

// The acceleration table: the step of the longest time held that has passed (the first repeat at 400 ms,
// then every 100 ms); a single step of 1000 moves by 1000 from the press on. Keys step as a fresh press.
TEST(Spin, AccelerationTableSetsTheStepByTimeHeld) {
  Owner owner;
  CSpinButtonCtrl spin;
  spin.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 17, 24}, &owner, 70);
  spin.SetRange32(1, 100000);
  spin.SetPos32(1000);
  UDACCEL thousand{0, 1000};
  ASSERT_TRUE(spin.SetAccel(1, &thousand));
  spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 3));
  EXPECT_EQ(spin.GetPos32(), 2000);
  spin.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(spin.GetPos32(), 3000);
  spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 3));
  amui::InputSpin(spin.m_hWnd, -1);
  EXPECT_EQ(spin.GetPos32(), 2000);

  UDACCEL table[] = {{1, 10}, {0, 1}};  // out of order: taken by seconds
  ASSERT_TRUE(spin.SetAccel(2, table));
  UDACCEL back[3] = {};
  ASSERT_EQ(spin.GetAccel(3, back), 2u);
  EXPECT_EQ(back[0].nSec, 0u);
  EXPECT_EQ(back[1].nInc, 10u);
  spin.SetPos32(0);
  spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 3));  // 0 was clamped to 1; the press adds 1
  const int pressed = spin.GetPos32();
  std::vector<int> steps;
  for (int i = 0; i < 8; ++i) {
    const int before = spin.GetPos32();
    spin.SendMessage(WM_TIMER, 1, 0);
    steps.push_back(spin.GetPos32() - before);
  }
  spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 3));
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 1, 1, 10, 10}));  // 400..900 ms, then 1000 ms and on
  EXPECT_FALSE(spin.SetAccel(0, table)) << "an empty table is refused";
  EXPECT_EQ(spin.GetAccel(0, nullptr), 2u);
}

// A buddy that shows the position: the number typed into it is where the next step starts; other text is
// no position and the step starts where the control was.
TEST(Spin, StepStartsFromTheNumberTypedIntoTheBuddy) {
  Owner owner;
  CEdit edit;
  edit.Create(WS_CHILD | ES_NUMBER, RECT{0, 0, 60, 20}, &owner, 71);
  CSpinButtonCtrl spin;
  spin.Create(WS_CHILD | UDS_SETBUDDYINT, RECT{60, 0, 76, 20}, &owner, 70);
  spin.SetBuddy(&edit);
  spin.SetRange32(1, 500);
  spin.SetPos32(10);
  struct Case {
    const wchar_t* typed;
    int direction;
    const wchar_t* shown;
  };
  const Case cases[] = {{L"250", 1, L"251"}, {L"9999", 1, L"500"}, {L"0", -1, L"1"}, {L"abc", 1, L"2"}, {L"", -1, L"1"}};
  for (const Case& c : cases) {
    edit.SetWindowText(c.typed);
    amui::InputSpin(spin.m_hWnd, c.direction);
    CString shown;
    edit.GetWindowText(shown);
    EXPECT_EQ(shown, CString(c.shown)) << CStringA(c.typed).GetString();
  }
}

// The arrows are drawn by the layer: a press on the upper half steps up at once, holding repeats through the
// timer, the release stops it; the lower half steps down. Each half shows its triangle.
TEST(Spin, ArrowsStepOnPressRepeatWhileHeldAndAreDrawn) {
  Owner owner;
  CSpinButtonCtrl spin;
  spin.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 17, 24}, &owner, 70);
  spin.SetRange32(0, 10);
  spin.SetPos32(5);
  spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 3));
  EXPECT_EQ(spin.GetPos32(), 6);
  EXPECT_EQ(CWnd::GetCapture(), &spin);
  spin.SendMessage(WM_TIMER, 1, 0);
  spin.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(spin.GetPos32(), 8);
  spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 3));
  spin.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(spin.GetPos32(), 8) << "released";
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));
  spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 20));
  EXPECT_EQ(spin.GetPos32(), 7);

  auto dc = amui::PaintHeadless(spin.m_hWnd);
  ASSERT_NE(dc, nullptr);
  COLORREF text = GetSysColor(COLOR_BTNTEXT), face = GetSysColor(COLOR_BTNFACE);
  // Up: the tip row one pixel wide above a wider one; down: the reverse.
  auto row = [&](int y) {
    int n = 0;
    for (int x = 0; x < 17; ++x) n += dc->PixelAt(x, y) == text ? 1 : 0;
    return n;
  };
  std::vector<int> up, down;
  for (int y = 0; y < 12; ++y) if (row(y) > 0) up.push_back(row(y));
  for (int y = 12; y < 24; ++y) if (row(y) > 0) down.push_back(row(y));
  EXPECT_EQ(up, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(down, (std::vector<int>{5, 3, 1}));
  EXPECT_EQ(dc->PixelAt(8, 3), face);
}

}  // namespace
