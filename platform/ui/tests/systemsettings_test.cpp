// System settings over the layer without a display: the non-client metrics and their message font, system colour
// changes told to every window, and where a screen point lies on a window (WM_NCHITTEST).
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/SystemParameters.h"

namespace {

TEST(SystemParameters, NonClientMetricsNeedTheirOwnSize) {
  struct Case { const char* name; UINT action; UINT cbSize; UINT param; BOOL result; };
  const Case cases[] = {
      {"its size in both", SPI_GETNONCLIENTMETRICS, sizeof(NONCLIENTMETRICS), sizeof(NONCLIENTMETRICS), TRUE},
      {"no size in the parameter", SPI_GETNONCLIENTMETRICS, sizeof(NONCLIENTMETRICS), 0, TRUE},
      {"a record of another size", SPI_GETNONCLIENTMETRICS, sizeof(NONCLIENTMETRICS) - 4, 0, FALSE},
      {"another parameter size", SPI_GETNONCLIENTMETRICS, sizeof(NONCLIENTMETRICS), 8, FALSE},
      {"another action", 0x0068, sizeof(NONCLIENTMETRICS), 0, FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = k.cbSize;
    EXPECT_EQ(SystemParametersInfo(k.action, k.param, &metrics, 0), k.result);
    if (!k.result) {
      EXPECT_EQ(metrics.lfMessageFont.lfHeight, 0);
      continue;
    }
    // Without a display: the system's usual message font.
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, -12);
    EXPECT_EQ(metrics.lfMessageFont.lfWeight, FW_NORMAL);
    EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
    EXPECT_EQ(metrics.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
  }
  EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
}

class Listener : public CWnd {
 public:
  Listener(CWnd* parent, std::set<HWND>& heard) : heard_(heard) {
    CreateEx(0, L"Listener", L"", parent ? WS_CHILD : WS_POPUP, RECT{10, 20, 210, 120}, parent, 3);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SYSCOLORCHANGE) heard_.insert(m_hWnd);
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  std::set<HWND>& heard_;
};

// Changed colours are the system's from then on (brushes included) and every window, child or not, hears of it.
TEST(SystemColours, SetSysColorsChangesThemAndTellsEveryWindow) {
  std::set<HWND> heard;
  Listener top(nullptr, heard), child(&top, heard), grandchild(&child, heard), other(nullptr, heard);
  const INT indexes[] = {COLOR_WINDOW, COLOR_INFOBK};
  const COLORREF before[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_INFOBK)};
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  const COLORREF changed[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  ASSERT_TRUE(SetSysColors(2, indexes, changed));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(4, 5, 6));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), brush);
  EXPECT_EQ(brush->color, RGB(1, 2, 3));
  EXPECT_EQ(heard, (std::set<HWND>{top.m_hWnd, child.m_hWnd, grandchild.m_hWnd, other.m_hWnd}));
  EXPECT_FALSE(SetSysColors(0, indexes, changed));
  ASSERT_TRUE(SetSysColors(2, indexes, before));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), before[0]);
}

// The client area, the window's own scroll bars, the rest of its rectangle, and off it.
TEST(HitTest, ClientScrollBarsAndOutside) {
  std::set<HWND> heard;
  Listener top(nullptr, heard), child(&top, heard);  // the child at (10, 20) of the top window, 200 x 100
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 300, 50, 0, 0};
  SetScrollInfo(child.m_hWnd, SB_VERT, &info, TRUE);
  SetScrollInfo(child.m_hWnd, SB_HORZ, &info, TRUE);
  RECT client;
  child.GetClientRect(&client);
  ASSERT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  struct Case { const char* name; POINT at; LRESULT hit; };  // child client coordinates
  const Case cases[] = {
      {"the client area", {5, 5}, HTCLIENT},
      {"the vertical bar", {client.right + 2, 10}, HTVSCROLL},
      {"the horizontal bar", {10, client.bottom + 2}, HTHSCROLL},
      {"the corner between the bars", {client.right + 2, client.bottom + 2}, HTBORDER},
      {"beside the window", {205, 10}, HTNOWHERE},
      {"above the window", {5, -3}, HTNOWHERE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    POINT screen = k.at;
    child.ClientToScreen(&screen);
    EXPECT_EQ(child.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), k.hit);
  }
}

}  // namespace
