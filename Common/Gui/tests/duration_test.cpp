// The duration picker without a display: day, hour and minute steps by keys and by the up-down control,
// typed day counts, the field chosen by pointer position, and the day field's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Gui/CustomDateTimeCtrl.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

class Page : public CWnd {
 public:
  Page() { CreateEx(0, L"QueuePage", L"", WS_POPUP, RECT{0, 0, 400, 200}, nullptr, 0); }
  int changes = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == DTN_DATETIMECHANGE) ++changes;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct Picker {
  Page page;
  CCustomDateTimeCtrl ctrl;
  Picker(int maxDays, int days, int hours, int minutes, int minMinutes) {
    ctrl.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_UPDOWN, RECT{0, 0, 280, 22}, &page, 1092);
    ctrl.SetFormat(L"XXX' days' H' hours' m' mins'");
    ctrl.SetMaxDays(maxDays);
    ctrl.SetDays(days);
    ctrl.m_nMinMinutes = minMinutes;
    SYSTEMTIME st{1899, 12, 6, 30, static_cast<WORD>(hours), static_cast<WORD>(minutes), 0, 0};
    ctrl.SetTime(&st);
  }
  void Key(UINT key) { amui::InputKey(ctrl.m_hWnd, WM_KEYDOWN, key, false); }
  void Spin(int direction) { amui::InputSpin(::GetDlgItem(ctrl.m_hWnd, 1000), direction); }
  void Select(int field) {  // 0 days, 1 hours, 2 minutes, by pointer position
    const int x[] = {10, 100, 200};
    amui::InputMouse(ctrl.m_hWnd, WM_LBUTTONDOWN, POINT{x[field], 5}, MK_LBUTTON);
  }
  int Minutes() {
    SYSTEMTIME st{};
    ctrl.GetTime(&st);
    return st.wMinute;
  }
  int Hours() {
    SYSTEMTIME st{};
    ctrl.GetTime(&st);
    return st.wHour;
  }
  std::wstring Text() { return amui::DateTimeDisplay(ctrl.m_hWnd); }
};

TEST(Duration, DayStepsWrapByKeysAndSpin) {
  for (bool spin : {false, true}) {
    Picker p(99, 99, 3, 0, 5);
    if (spin) p.Spin(1); else p.Key(VK_UP);
    EXPECT_EQ(p.ctrl.GetDays(), 0);
    if (spin) p.Spin(-1); else p.Key(VK_DOWN);
    EXPECT_EQ(p.ctrl.GetDays(), 99);
    EXPECT_TRUE(p.ctrl.IsModified());
    EXPECT_EQ(p.page.changes, 2);
  }
}

TEST(Duration, TypedDayCounts) {
  Picker p(99, 2, 0, 30, 5);
  p.Key('1');
  p.Key('2');
  EXPECT_EQ(p.ctrl.GetDays(), 12);
  p.Key(VK_NUMPAD0 + 5);  // a third digit starts anew
  EXPECT_EQ(p.ctrl.GetDays(), 5);
  EXPECT_EQ(p.page.changes, 3);

  Picker q(10, 3, 0, 30, 5);
  q.Key(VK_RIGHT);  // to the hours
  q.Key(VK_LEFT);   // back to the days: the next digit extends the count
  q.Key('5');       // 35 is above 10: dropped
  EXPECT_EQ(q.ctrl.GetDays(), 3);
  EXPECT_EQ(q.page.changes, 0);
  EXPECT_FALSE(q.ctrl.IsModified());
}

TEST(Duration, MinuteStepsKeepTheMinimumOnAZeroDay) {
  struct Case {
    int days, hours, minutes;
    int direction;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 5, -1, 5},   // stays at the minimum
      {0, 0, 59, 1, 5},   // wraps to the minimum
      {1, 0, 0, -1, 59},  // not a zero day: wraps to 59
      {0, 1, 59, 1, 0},   // not a zero day: wraps to 0
  };
  for (const Case& c : cases) {
    for (bool spin : {false, true}) {
      Picker p(99, c.days, c.hours, c.minutes, 5);
      p.Select(2);
      EXPECT_TRUE(p.ctrl.m_bSelectMinutes);
      if (spin) p.Spin(c.direction);
      else p.Key(c.direction > 0 ? VK_UP : VK_DOWN);
      EXPECT_EQ(p.Minutes(), c.expected) << c.days << " " << c.hours << ":" << c.minutes;
    }
  }
}

TEST(Duration, HourStepsAndArrowRing) {
  Picker p(99, 0, 23, 10, 5);
  p.Select(1);
  EXPECT_TRUE(p.ctrl.m_bSelectHours);
  p.Spin(1);
  EXPECT_EQ(p.Hours(), 0);
  p.Spin(-1);
  EXPECT_EQ(p.Hours(), 23);
  p.Key(VK_RIGHT);
  EXPECT_TRUE(p.ctrl.m_bSelectMinutes);
  p.Key(VK_RIGHT);
  EXPECT_TRUE(p.ctrl.m_bSelectDays);
  p.Key(VK_LEFT);
  EXPECT_TRUE(p.ctrl.m_bSelectMinutes);
  p.Key(VK_LEFT);
  EXPECT_TRUE(p.ctrl.m_bSelectHours);
  p.Select(0);
  EXPECT_TRUE(p.ctrl.m_bSelectDays);
}

TEST(Duration, DayFieldText) {
  struct Case {
    int days;
    std::wstring text;
  };
  const Case cases[] = {{7, L"07 days 1 hours 20 mins"}, {12, L"12 days 1 hours 20 mins"}, {0, L"00 days 1 hours 20 mins"}};
  for (const Case& c : cases) {
    Picker p(99, c.days, 1, 20, 5);
    EXPECT_EQ(p.Text(), c.text);
  }
  Picker zero(99, 0, 0, 2, 5);  // below the minimum on a zero day: shown and stored as the minimum
  EXPECT_EQ(zero.Text(), L"00 days 0 hours 5 mins");
  EXPECT_EQ(zero.Minutes(), 5);
}

}  // namespace AM_UNITY_ID
}  // namespace
