// The grid window without a display: the pages' way of filling it, clicks and keys as window messages with the
// notifications its owner receives, and the painted colours of grid lines, fixed, selected and focus cells.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"

namespace {

using Record = std::tuple<int, int, int, UINT_PTR>;  // code, row, column, sender id

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"Page", L"", WS_POPUP, RECT{0, 0, 500, 300}, nullptr, 0); }
  std::vector<Record> got;
  HWND from = nullptr;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* record = reinterpret_cast<NM_GRIDVIEW*>(lParam);
      got.emplace_back(static_cast<int>(record->hdr.code), record->iRow, record->iColumn, record->hdr.idFrom);
      from = record->hdr.hwndFrom;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A query table as the directory query page builds it: a heading row and three rows of texts.
struct QueryTable {
  Owner owner;
  CGridCtrl grid{1, 3, 1, 0};
  QueryTable() {
    EXPECT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &owner, 1234));
    const wchar_t* headings[] = {L"Directory Server", L"Query", L"Note"};
    for (int c = 0; c < 3; ++c) {
      GV_ITEM item;
      item.row = 0;
      item.col = c;
      item.mask = GVIF_TEXT | GVIF_FORMAT;
      item.format = DT_LEFT;
      item.text = headings[c];
      EXPECT_TRUE(grid.SetItem(&item));
    }
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(grid.InsertRow(L"x"), r);
      grid.SetItemText(r, 0, L"");
      grid.SetItemText(r, 1, L"q");
    }
    grid.ExpandColumnsToFit();
  }
  POINT Centre(int row, int col) {
    RECT rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  void Click(int row, int col) {
    POINT p = Centre(row, col);
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  void Key(UINT vk) { grid.SendMessage(WM_KEYDOWN, vk, 1); }
};

TEST(GridCtrlWindow, FillsAndFitsLikeTheQueryPage) {
  QueryTable t;
  EXPECT_EQ(t.grid.GetRowCount(), 4);
  EXPECT_EQ(t.grid.GetItemText(0, 1), CString(L"Query"));
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"q"));
  EXPECT_EQ(t.grid.Model().GetVirtualWidth(), 300);
  EXPECT_GT(t.grid.Model().GetRowHeight(1), 0u);
  EXPECT_EQ(t.grid.CellFromPoint(POINT{299, 0}), CCellID(0, 2));
  EXPECT_EQ(t.grid.CellFromPoint(POINT{300, 0}), CCellID());
  EXPECT_TRUE(t.grid.DeleteRow(3));
  EXPECT_FALSE(t.grid.DeleteRow(3));
  EXPECT_TRUE(t.grid.DeleteNonFixedRows());
  EXPECT_EQ(t.grid.GetRowCount(), 1);
}

TEST(GridCtrlWindow, ClicksAndKeysReachTheOwner) {
  QueryTable t;
  t.Click(0, 1);  // heading row: nothing
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
  t.Click(2, 1);  // another row: the focus moves silently
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 1));
  EXPECT_TRUE(t.owner.got.empty());
  t.Key(VK_DOWN);
  t.Key(VK_UP);
  t.Key(VK_UP);
  t.Key(VK_UP);  // row 1 is the first non-fixed row
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
  t.Key(VK_DELETE);
  EXPECT_TRUE(t.grid.GetItemText(1, 1).IsEmpty());
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-100, 2, 1, 1234}, {-101, 3, 1, 1234}, {-100, 3, 1, 1234},
                                               {-101, 2, 1, 1234}, {-100, 2, 1, 1234}, {-101, 1, 1, 1234},
                                               {-175, 1, 1, 1234}, {-176, 1, 1, 1234}}));
  EXPECT_EQ(t.owner.from, t.grid.GetSafeHwnd());
  EXPECT_EQ(t.grid.SendMessage(WM_GETDLGCODE) & (DLGC_WANTARROWS | DLGC_WANTTAB),
            DLGC_WANTARROWS | DLGC_WANTTAB);
}

TEST(GridCtrlWindow, PaintedColours) {
  QueryTable t;
  t.Click(2, 1);
  t.grid.Model().SetSelectedRange(3, 0, 3, 2);
  auto surface = amui::PaintHeadless(t.grid.GetSafeHwnd());
  RECT fixed, selected, focus, plain;
  ASSERT_TRUE(t.grid.GetCellRect(0, 0, &fixed));
  ASSERT_TRUE(t.grid.GetCellRect(3, 1, &selected));
  ASSERT_TRUE(t.grid.GetCellRect(2, 1, &focus));
  ASSERT_TRUE(t.grid.GetCellRect(1, 2, &plain));
  EXPECT_EQ(surface->PixelAt(fixed.left + 2, fixed.top + 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(surface->PixelAt(selected.left + 1, selected.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(surface->PixelAt(plain.left + 1, plain.top + 1), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(surface->PixelAt(plain.right - 1, plain.top + 2), CGridCtrl::kGridLineColor);
  EXPECT_EQ(surface->PixelAt(plain.left + 3, plain.bottom - 1), CGridCtrl::kGridLineColor);
  EXPECT_EQ(surface->PixelAt(focus.left, focus.top + 3), RGB(0, 0, 0));
  EXPECT_EQ(surface->PixelAt(focus.left + 3, focus.top), RGB(0, 0, 0));
  EXPECT_EQ(surface->PixelAt(focus.left + 2, focus.top + 2), GetSysColor(COLOR_WINDOW));
}

}  // namespace
