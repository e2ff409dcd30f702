// The grid window without a display: the pages' way of filling it, clicks and keys as window messages with the
// notifications its owner receives, and the painted colours of grid lines, fixed, selected and focus cells.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelplatform/Tracer.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/InputState.h"
#include "platform/ui/SystemParameters.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/WndRecord.h"
#include "tests/harness/Deadline.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Record = GridRecord;


// A query table as the directory query page builds it: a heading row and three rows of texts.
struct QueryTable {
  GridOwner owner;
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
    amui::DeliverPostedMessages();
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
  EXPECT_TRUE(t.grid.DeleteAllItems());
  EXPECT_EQ(t.grid.GetRowCount() + t.grid.Model().GetColumnCount() + t.grid.Model().GetFixedRowCount(), 0);
  EXPECT_EQ(t.grid.CellFromPoint(POINT{5, 5}), CCellID());
}

// The window's client is 300 x 200 and three rows fit without a scroll bar.
TEST(GridCtrlWindow, ExpandToFitFillsTheClient) {
  QueryTable t;
  t.grid.ExpandToFit();
  EXPECT_EQ(t.grid.Model().GetVirtualWidth(), 300);
  EXPECT_EQ(t.grid.Model().GetVirtualHeight(), 200);
  UINT smallest = UINT_MAX, largest = 0;
  for (int r = 0; r < t.grid.GetRowCount(); ++r) {
    smallest = std::min(smallest, t.grid.Model().GetRowHeight(r));
    largest = std::max(largest, t.grid.Model().GetRowHeight(r));
  }
  EXPECT_LE(largest - smallest, 1u);
  RECT last;
  ASSERT_TRUE(t.grid.GetCellRect(3, 2, &last));
  EXPECT_EQ(last.bottom, 200);
}

int DescendingData(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : (a > b ? -1 : 0); }

TEST(GridCtrlWindow, SortItemsByCompareFunction) {
  QueryTable t;
  for (int r = 1; r <= 3; ++r) {
    t.grid.Model().SetItemData(r, 2, r);
    t.grid.SetItemText(r, 0, CString(std::to_wstring(r).c_str()));
  }
  t.Click(2, 1);
  EXPECT_TRUE(t.grid.SortItems(DescendingData, 2, TRUE));
  EXPECT_EQ(t.grid.GetItemText(1, 0) + t.grid.GetItemText(2, 0) + t.grid.GetItemText(3, 0), CString(L"321"));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
  EXPECT_TRUE(t.grid.SortItems(DescendingData, 2, FALSE));
  EXPECT_EQ(t.grid.GetItemText(1, 0) + t.grid.GetItemText(2, 0) + t.grid.GetItemText(3, 0), CString(L"123"));
  EXPECT_FALSE(t.grid.SortItems(nullptr, 2, TRUE));
  EXPECT_FALSE(t.grid.SortItems(DescendingData, 3, TRUE));
  EXPECT_EQ(t.grid.GetItemText(0, 1), CString(L"Query"));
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
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-100, 2, 1}, {-101, 3, 1}, {-100, 3, 1},
                                               {-101, 2, 1}, {-100, 2, 1}, {-101, 1, 1},
                                               {-175, 1, 1}, {-176, 1, 1}}));
  EXPECT_EQ(t.owner.from, t.grid.GetSafeHwnd());
  EXPECT_EQ(t.owner.fromId, 1234u);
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

// A drag image is one picture of the cell, as large as the cell; the caller owns the list.
TEST(GridCtrlWindow, DragImageOfACell) {
  QueryTable t;
  t.grid.SetItemText(1, 1, L"(mail=%e)");
  for (CCellID cell : {CCellID(0, 0), CCellID(1, 1)}) {
    SCOPED_TRACE(cell.row);
    std::unique_ptr<CImageList> images(t.grid.CreateDragImage(cell));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 1);
    RECT rect;
    ASSERT_TRUE(t.grid.GetCellRect(cell.row, cell.col, &rect));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(*images, &cx, &cy));
    EXPECT_EQ(cx, rect.right - rect.left);
    EXPECT_EQ(cy, rect.bottom - rect.top);
  }
  EXPECT_EQ(t.grid.CreateDragImage(CCellID(9, 0)), nullptr);
  EXPECT_EQ(t.grid.CreateDragImage(CCellID(-1, -1)), nullptr);
}

TEST(GridCtrlWindow, GridColoursAndLinesArePainted) {
  const COLORREF back = RGB(10, 20, 30), fixedBack = RGB(40, 50, 60), lines = RGB(200, 0, 0), own = RGB(1, 2, 3);
  struct Case { int lines; bool horizontal; bool vertical; };
  const Case cases[] = {{CGridCtrl::GVL_BOTH, true, true}, {CGridCtrl::GVL_HORZ, true, false},
                        {CGridCtrl::GVL_VERT, false, true}, {CGridCtrl::GVL_NONE, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    QueryTable t;
    EXPECT_EQ(t.grid.GetTextBkColor(), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(t.grid.GetFixedBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(t.grid.GetGridColor(), CGridCtrl::kGridLineColor);
    EXPECT_EQ(t.grid.GetGridLines(), CGridCtrl::GVL_BOTH);
    t.grid.SetTextBkColor(back);
    t.grid.SetFixedBkColor(fixedBack);
    t.grid.SetGridColor(lines);
    t.grid.SetTextColor(RGB(0, 0, 255));
    t.grid.SetFixedTextColor(RGB(0, 255, 0));
    EXPECT_EQ(t.grid.GetTextColor(), RGB(0, 0, 255));
    EXPECT_EQ(t.grid.GetFixedTextColor(), RGB(0, 255, 0));
    EXPECT_TRUE(t.grid.SetGridLines(k.lines));
    EXPECT_FALSE(t.grid.SetGridLines(4));
    EXPECT_FALSE(t.grid.SetGridLines(-1));
    EXPECT_EQ(t.grid.GetGridLines(), k.lines);
    t.grid.Model().SetItemBkColor(3, 2, own);  // a cell's own colour wins over the grid's
    auto surface = amui::PaintHeadless(t.grid.GetSafeHwnd());
    RECT fixed, plain, owned;
    ASSERT_TRUE(t.grid.GetCellRect(0, 0, &fixed));
    ASSERT_TRUE(t.grid.GetCellRect(1, 1, &plain));
    ASSERT_TRUE(t.grid.GetCellRect(3, 2, &owned));
    EXPECT_EQ(surface->PixelAt(fixed.left + 2, fixed.top + 2), fixedBack);
    EXPECT_EQ(surface->PixelAt(plain.left + 1, plain.top + 1), back);
    EXPECT_EQ(surface->PixelAt(owned.left + 1, owned.top + 1), own);
    EXPECT_EQ(surface->PixelAt(plain.left + 3, plain.bottom - 1), k.horizontal ? lines : back);
    EXPECT_EQ(surface->PixelAt(plain.right - 1, plain.top + 2), k.vertical ? lines : back);
  }
}

// Copy needs selected cells; Cut also an editable grid.
TEST(GridCtrlWindow, CopyAndCutNeedASelection) {
  struct Case { bool select, editable, copy, cut; };
  const Case cases[] = {{false, true, false, false}, {true, true, true, true}, {true, false, true, false}};
  for (const Case& k : cases) {
    CGridCtrl grid(3, 3, 1, 1);
    grid.Model().SetEditable(k.editable);
    if (k.select) grid.OnEditSelectAll();
    CCmdUI copy, cut;
    grid.OnUpdateEditCopy(&copy);
    grid.OnUpdateEditCut(&cut);
    EXPECT_EQ(copy.IsEnabled() != FALSE, k.copy) << k.select << k.editable;
    EXPECT_EQ(cut.IsEnabled() != FALSE, k.cut) << k.select << k.editable;
  }
}

TEST(GridCtrlWindow, SetRedrawHoldsRepaintsAndResetsTheBarsWhenAsked) {
  CGridCtrl unmade(2, 2, 1, 0);
  unmade.SetRedraw(FALSE, TRUE);  // no window yet: only the setting
  EXPECT_FALSE(unmade.GetRedraw());

  QueryTable t;
  HWND h = t.grid.GetSafeHwnd();
  t.grid.SetRedraw(FALSE);
  EXPECT_FALSE(t.grid.GetRedraw());
  EXPECT_TRUE(h->redrawSuspended);
  t.grid.Model().SetRowHeight(3, 500);  // sizes changed behind the window's back
  t.grid.SetRedraw(TRUE);
  EXPECT_TRUE(t.grid.GetRedraw());
  EXPECT_FALSE(h->redrawSuspended);
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, 0u);
  t.grid.SetRedraw(TRUE, TRUE);
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, WS_VSCROLL);
}

TEST(GridCtrlScroll, WheelAndKeysScrollByRows) {
  {
    RegistryKey desktop(L"Control Panel\\Desktop", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(desktop.open(KEY_ALL_ACCESS, true));
    ASSERT_TRUE(desktop.setDWORDValue(L"WheelScrollLines", 2));
  }
  QueryTable t;
  for (int r = 4; r < 30; ++r) t.grid.InsertRow(L"");
  int rowHeight = static_cast<int>(t.grid.Model().GetRowHeight(5));
  int visible = (200 - rowHeight) / rowHeight;  // non-fixed rows that fit below the heading
  EXPECT_EQ(t.grid.GetMaxScrolledRows(), 29 - visible);
  struct Case { short delta; int scrolled; };
  for (Case k : {Case{-240, 4}, Case{120, 2}, Case{120, 0}, Case{360, 0}, Case{-120 * 20, 29 - visible}}) {
    int before = t.grid.GetScrolledRows();
    t.grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(k.delta)), 0);
    EXPECT_EQ(t.grid.GetScrolledRows(), before);  // posted, not yet run
    amui::DeliverPostedMessages();
    EXPECT_EQ(t.grid.GetScrolledRows(), k.scrolled) << k.delta;
  }
  // The heading stays; the first row below it is the first one not scrolled away.
  EXPECT_EQ(t.grid.CellFromPoint(POINT{5, 2}), CCellID(0, 0));
  EXPECT_EQ(t.grid.CellFromPoint(POINT{5, rowHeight + 2}), CCellID(1 + 29 - visible, 0));
  t.Click(1 + 29 - visible, 0);
  t.Key(VK_HOME);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 0));
  EXPECT_EQ(t.grid.GetScrolledRows(), 0);
  t.Key(VK_END);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(29, 0));
  EXPECT_EQ(t.grid.GetScrolledRows(), 29 - visible);
  t.Key(VK_HOME);
  for (int i = 0; i < visible; ++i) t.Key(VK_DOWN);  // one past the view: it scrolls in, and one line more
  EXPECT_EQ(t.grid.GetScrolledRows(), 2);
  RECT rect;
  EXPECT_FALSE(t.grid.GetCellRect(1, 0, &rect));
}

TEST(GridCtrlTitleTip, ALongTextShowsAndAKeyOrClickHidesIt) {
  QueryTable t;
  t.grid.SetFocus();
  t.grid.SetItemText(2, 1, L"a directory query far too long for its narrow cell");
  auto move = [&](int row, int col) {
    RECT rect;
    ASSERT_TRUE(t.grid.GetCellRect(row, col, &rect));
    t.grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rect.left + 4, rect.top + 3));
  };
  move(1, 1);  // "q" fits
  EXPECT_FALSE(t.grid.GetTitleTip().IsShown());
  move(2, 1);
  ASSERT_TRUE(t.grid.GetTitleTip().IsShown());
  EXPECT_TRUE(t.grid.GetTitleTip().IsWindowVisible());
  EXPECT_EQ(t.grid.GetTitleTip().GetShownText(), CString(L" a directory query far too long for its narrow cell "));
  move(1, 1);  // leaving the cell hides it
  EXPECT_FALSE(t.grid.GetTitleTip().IsShown());

  // A key hides the tip and reaches the grid.
  t.Click(1, 0);
  move(2, 1);
  ASSERT_TRUE(t.grid.GetTitleTip().IsShown());
  t.Key(VK_DOWN);
  EXPECT_FALSE(t.grid.GetTitleTip().IsWindowVisible());
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 0));

  // A click on the tip is a click on the cell under it.
  move(2, 1);
  ASSERT_TRUE(t.grid.GetTitleTip().IsShown());
  t.grid.GetTitleTip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_FALSE(t.grid.GetTitleTip().IsShown());
  amui::DeliverPostedMessages();  // the click
  amui::DeliverPostedMessages();  // the edit it starts
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 1));
  EXPECT_NE(t.grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr);  // the focus row's cell: an edit starts
}

// Whether a text fits its cell is measured in the cell's own font; a shown tip holds the pointer until it hides.
TEST(GridCtrlTitleTip, TheCellsFontDecidesAndTheTipHoldsThePointer) {
  struct Case { const char* name; LONG height; bool shown; };
  const Case cases[] = {{"the grid's font: fits", 0, false}, {"a large font of its own: too wide", -40, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QueryTable t;
    t.grid.SetFocus();
    t.grid.SetItemText(2, 1, L"cn=admin");
    if (k.height) {
      LOGFONT large = t.grid.Model().GetFont();
      large.lfHeight = k.height;
      t.grid.Model().SetItemFont(2, 1, large);
    }
    RECT rect;
    ASSERT_TRUE(t.grid.GetCellRect(2, 1, &rect));
    t.grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rect.left + 4, rect.top + 3));
    CTitleTip& tip = t.grid.GetTitleTip();
    EXPECT_EQ(tip.IsShown(), k.shown);
    EXPECT_EQ(::GetCapture(), k.shown ? tip.GetSafeHwnd() : nullptr);
    tip.Hide();
    EXPECT_EQ(::GetCapture(), nullptr);
  }
}

// While the tip is up the pointer reaches it wherever it is: moving within the cell keeps it; a move elsewhere
// or a press of any button hides it and goes to the grid beneath, in client coordinates over the cells and in
// non-client form (hit-test code, screen point) over the grid's scroll bar.
TEST(GridCtrlTitleTip, PointerPassesToTheWindowUnderIt) {
  enum Where { kCell, kOtherCell, kBar };
  struct Case { const char* name; UINT message; UINT keys; Where where; UINT posted; };
  const Case cases[] = {
      {"move within the cell", WM_MOUSEMOVE, 0, kCell, 0},
      {"move to another cell", WM_MOUSEMOVE, 0, kOtherCell, WM_MOUSEMOVE},
      {"move onto the bar", WM_MOUSEMOVE, 0, kBar, WM_NCMOUSEMOVE},
      {"left press on the tip", WM_LBUTTONDOWN, MK_LBUTTON, kCell, WM_LBUTTONDOWN},
      {"middle press on the tip", WM_MBUTTONDOWN, MK_MBUTTON, kCell, WM_MBUTTONDOWN},
      {"right press on another cell", WM_RBUTTONDOWN, MK_RBUTTON, kOtherCell, WM_RBUTTONDOWN},
      {"left press over the bar", WM_LBUTTONDOWN, MK_LBUTTON, kBar, WM_NCLBUTTONDOWN},
      {"right press over the bar", WM_RBUTTONDOWN, MK_RBUTTON, kBar, WM_NCRBUTTONDOWN},
      {"middle press over the bar", WM_MBUTTONDOWN, MK_MBUTTON, kBar, WM_NCMBUTTONDOWN},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GridOwner owner;
    PointerGrid grid;
    ASSERT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &owner, 1234));
    grid.SetFocus();
    for (int r = 1; r < 30; ++r) grid.InsertRow(L"");
    grid.ExpandColumnsToFit();
    ASSERT_EQ(grid.GetStyle() & WS_VSCROLL, WS_VSCROLL);
    grid.SetItemText(2, 2, L"(&(objectClass=user)(department=Sales and Marketing))");
    RECT cell, other, client;
    ASSERT_TRUE(grid.GetCellRect(2, 2, &cell));
    ASSERT_TRUE(grid.GetCellRect(4, 1, &other));
    grid.GetClientRect(&client);
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 4, cell.top + 3));
    CTitleTip& tip = grid.GetTitleTip();
    ASSERT_TRUE(tip.IsShown());
    ASSERT_EQ(::GetCapture(), tip.GetSafeHwnd());
    grid.seen.clear();

    POINT at = k.where == kCell ? POINT{cell.left + 9, cell.top + 4}
               : k.where == kOtherCell ? POINT{other.left + 5, other.top + 4}
                                       : POINT{client.right + 5, cell.top + 4};
    amui::InputMouse(grid.GetSafeHwnd(), k.message, at, k.keys);  // the capture takes it to the tip
    amui::DeliverPostedMessages();
    if (k.posted == 0) {
      EXPECT_TRUE(tip.IsShown());
      EXPECT_EQ(::GetCapture(), tip.GetSafeHwnd());
      EXPECT_TRUE(grid.seen.empty());
      tip.Hide();
      continue;
    }
    EXPECT_FALSE(tip.IsShown());
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(::GetCapture(), nullptr);
    ASSERT_FALSE(grid.seen.empty());
    const PointerGrid::Seen& got = grid.seen.front();
    EXPECT_EQ(got.message, k.posted);
    if (k.where == kBar) {
      POINT screen = at;
      grid.ClientToScreen(&screen);
      EXPECT_EQ(got.wParam, static_cast<WPARAM>(HTVSCROLL));
      EXPECT_EQ(got.point.x, screen.x);
      EXPECT_EQ(got.point.y, screen.y);
    } else {
      EXPECT_EQ(got.wParam, static_cast<WPARAM>(k.keys));
      EXPECT_EQ(got.point.x, at.x);
      EXPECT_EQ(got.point.y, at.y);
    }
  }
}

TEST(GridCtrlPrint, SixtyRowsOnPagesWithHeadingsAndPageNumbers) {
  GridOwner owner;
  owner.SetWindowText(L"Directory query");
  AfxSetAppName(L"Mail Gateway");
  CGridCtrl grid(61, 3, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 5));
  for (int c = 0; c < 3; ++c) grid.SetItemText(0, c, CString((L"Head" + std::to_wstring(c)).c_str()));
  for (int r = 1; r < 61; ++r)
    for (int c = 0; c < 3; ++c)
      grid.SetItemText(r, c, CString((L"r" + std::to_wstring(r) + L"c" + std::to_wstring(c)).c_str()));
  const RECT page{0, 0, 400, 300};
  std::vector<unsigned> heights;
  for (int r = 0; r < 61; ++r) heights.push_back(grid.Model().GetRowHeight(r));
  // The printer font's character size; the logical page is the grid plus 8 characters wide, in the page's
  // proportions; 6 character heights and the headings come off each page.
  CDC measure(std::make_unique<amui::SoftwareDc>(400, 300));
  LOGFONT lf{};
  lf.lfHeight = -9;
  wcscpy(lf.lfFaceName, L"Tahoma");
  CFont printerFont;
  printerFont.CreateFontIndirect(&lf);
  measure.SelectObject(&printerFont);
  CSize letters = measure.GetTextExtent(CString(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"));
  long logicalWidth = grid.Model().GetVirtualWidth() + 8 * (letters.cx / 52);
  long usable = logicalWidth * 300 / 400 - 6 * letters.cy - grid.Model().GetFixedRowHeight();
  int predicted = GridPrintLayout(heights, 1, usable).PageCount();
  ASSERT_GT(predicted, 1);

  CDC first(std::make_unique<amui::SoftwareDc>(400, 300));
  int pages = grid.OnBeginPrinting(&first, page);
  ASSERT_EQ(pages, predicted);
  std::map<std::wstring, int> seen;
  for (int p = 1; p <= pages; ++p) {
    CDC dc(std::make_unique<amui::SoftwareDc>(400, 300));
    grid.OnPrint(&dc, p);
    std::set<std::wstring> onPage;
    for (const amui::TextRun& run : static_cast<amui::SoftwareDc*>(dc.Backend())->Runs()) {
      onPage.insert(run.text);
      ++seen[run.text];
    }
    EXPECT_TRUE(onPage.count(L"Page " + std::to_wstring(p) + L" of " + std::to_wstring(pages))) << p;
    for (const wchar_t* fixed : {L"Head0", L"Head1", L"Head2", L"Mail Gateway", L"Directory query"})
      EXPECT_TRUE(onPage.count(fixed)) << p << " " << CStringA(fixed).GetString();
  }
  grid.OnEndPrinting();
  for (int r = 1; r < 61; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(seen[L"r" + std::to_wstring(r) + L"c" + std::to_wstring(c)], 1) << r;
  EXPECT_EQ(grid.OnBeginPrinting(nullptr, page), 0);
  CGridCtrl headingsOnly(1, 3, 1, 0);
  EXPECT_EQ(headingsOnly.OnBeginPrinting(&first, page), 0);
}

// The printed header on a memory DC: whatever the two titles' lengths, the application title and the window
// title are drawn side by side on their line, never over each other, and both stay inside the page.
TEST(GridCtrlPrint, HeaderTitlesDoNotOverprint) {
  struct Case {
    const wchar_t* application;
    const wchar_t* window;
  };
  const Case cases[] = {
      {L"Mail Gateway", L"Directory Entry Attributes"},
      {L"Mail Gateway", L"Directory Entry Attributes of the Footer and Banner Rule"},
      {L"Tessaly Email Filter Configuration Console", L"Directory query"},
      {L"GW", L"Q"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(CStringA(k.window).GetString());
    AfxSetAppName(k.application);
    GridOwner owner;
    owner.SetWindowText(k.window);
    CGridCtrl grid(3, 2, 1, 0);
    ASSERT_TRUE(grid.Create(RECT{0, 0, 120, 100}, &owner, 5));
    grid.SetItemText(1, 0, L"x");
    CDC dc(std::make_unique<amui::SoftwareDc>(400, 560));
    ASSERT_EQ(grid.OnBeginPrinting(&dc, RECT{0, 0, 400, 560}), 1);
    grid.OnPrint(&dc, 1);
    grid.OnEndPrinting();
    // The header is drawn first: the application title, then the window title, each whole or cut with "...".
    auto* backend = static_cast<amui::SoftwareDc*>(dc.Backend());
    ASSERT_GE(backend->Runs().size(), 2u);
    const amui::TextRun& app = backend->Runs()[0];
    const amui::TextRun& title = backend->Runs()[1];
    auto cutFrom = [](const std::wstring& run, const std::wstring& whole) {
      size_t dots = run.find(L"...");
      return dots == std::wstring::npos ? run == whole : whole.rfind(run.substr(0, dots), 0) == 0;
    };
    EXPECT_TRUE(cutFrom(app.text, k.application)) << CStringA(app.text.c_str()).GetString();
    EXPECT_TRUE(cutFrom(title.text, k.window)) << CStringA(title.text.c_str()).GetString();
    EXPECT_EQ(app.y, title.y) << "one line";
    long appRight = app.x + backend->Measure(app.font, app.text).cx;
    long titleRight = title.x + backend->Measure(title.font, title.text).cx;
    EXPECT_LE(titleRight, app.x) << "the window title runs into the application title";
    EXPECT_GE(title.x, 0);
    EXPECT_LE(appRight, static_cast<long>(grid.Model().GetVirtualWidth()) + 1);
  }
}

CWnd* Editor(CGridCtrl& grid) { return grid.GetDlgItem(IDC_INPLACE_CONTROL); }

CString EditorText(CGridCtrl& grid) {
  CString text;
  if (CWnd* editor = Editor(grid)) editor->GetWindowText(text);
  return text;
}

// Ends the open edit with a character and lets the editor close.
void EndWith(CGridCtrl& grid, UINT ch) {
  ASSERT_NE(Editor(grid), nullptr);
  Editor(grid)->SendMessage(WM_CHAR, ch, 1);
  amui::DeliverPostedMessages();
}

TEST(GridCtrlEdit, ClickInTheFocusRowEditsAndReturnStores) {
  QueryTable t;
  t.Click(2, 1);
  EXPECT_EQ(Editor(t.grid), nullptr);
  t.Click(2, 1);
  ASSERT_NE(Editor(t.grid), nullptr);
  EXPECT_EQ(EditorText(t.grid), CString(L"q"));
  Editor(t.grid)->SendMessage(WM_KEYDOWN, VK_DOWN, 1);  // a click-started edit keeps arrows
  ASSERT_NE(Editor(t.grid), nullptr);
  Editor(t.grid)->SetWindowText(L"new");
  EndWith(t.grid, VK_RETURN);
  EXPECT_EQ(Editor(t.grid), nullptr);
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"new"));
  EXPECT_TRUE(t.grid.Model().GetModified());
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-175, 2, 1}, {-176, 2, 1}}));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 1));
}

// Typing widens the editor to its text and two spaces, never past the grid's right edge; a text that fits
// leaves it the cell's width.
TEST(GridCtrlEdit, TheEditorGrowsWithItsText) {
  struct Case {
    const wchar_t* text;
    enum { Cell, Text, Edge } right;
  };
  const Case cases[] = {
      {L"ou=x", Case::Cell},
      {L"(objectClass=user)(cn=a*)", Case::Text},
      {L"(&(objectClass=user)(mail=*@example.test)(department=Sales and Marketing))", Case::Edge},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(CStringA(k.text).GetString());
    QueryTable t;
    t.Click(2, 1);
    t.Click(2, 1);
    CWnd* editor = Editor(t.grid);
    ASSERT_NE(editor, nullptr);
    RECT cell, client, box;
    t.grid.GetCellRect(2, 1, &cell);
    t.grid.GetClientRect(&client);
    amui::InputText(editor->GetSafeHwnd(), k.text);
    editor->GetWindowRect(&box);
    t.grid.ScreenToClient(&box);
    EXPECT_EQ(box.left, cell.left);
    CClientDC dc(editor);
    dc.SelectObject(editor->GetFont());
    LONG wanted = dc.GetTextExtent(CString(k.text) + L"  ").cx;
    switch (k.right) {
      case Case::Cell: EXPECT_EQ(box.right, cell.right); break;
      case Case::Text: EXPECT_EQ(box.right, cell.left + wanted); EXPECT_LT(box.right, client.right); break;
      case Case::Edge: EXPECT_EQ(box.right, client.right); EXPECT_GT(cell.left + wanted, client.right); break;
    }
    EndWith(t.grid, VK_RETURN);
    EXPECT_EQ(t.grid.GetItemText(2, 1), CString(k.text));
  }
}

TEST(GridCtrlEdit, CtrlArrowEndsAClickStartedEdit) {
  QueryTable t;
  t.Click(2, 1);
  t.Click(2, 1);
  ASSERT_NE(Editor(t.grid), nullptr);
  Editor(t.grid)->SetWindowText(L"new");
  amui::NoteKeyState(VK_CONTROL, true);
  Editor(t.grid)->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  amui::NoteKeyState(VK_CONTROL, false);
  amui::DeliverPostedMessages();
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"new"));
  EXPECT_NE(t.grid.GetFocusCell(), CCellID(2, 1));  // the grid took the arrow
}

TEST(GridCtrlEdit, EscapeKeepsTheTextAndLongTextIsCut) {
  QueryTable t;
  t.grid.SendMessage(WM_CHAR, L'z', 1);  // no focus cell yet: nothing
  EXPECT_EQ(Editor(t.grid), nullptr);
  t.Click(1, 1);
  t.Click(1, 1);
  Editor(t.grid)->SetWindowText(L"changed");
  EndWith(t.grid, VK_ESCAPE);
  EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L"q"));
  EXPECT_FALSE(t.grid.Model().GetModified());
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-175, 1, 1}, {-176, 1, 1}}));

  std::vector<std::wstring> boxes;
  auto previous = amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  struct Case { int length; size_t boxes; int stored; };
  for (Case k : {Case{200, 0, 200}, Case{201, 1, 200}}) {
    boxes.clear();
    t.grid.SendMessage(WM_CHAR, L'a', 1);  // a typed character replaces the text
    ASSERT_NE(Editor(t.grid), nullptr);
    EXPECT_EQ(EditorText(t.grid), CString(L"a"));
    Editor(t.grid)->SetWindowText(std::wstring(k.length, L'東').c_str());
    EndWith(t.grid, VK_RETURN);
    EXPECT_EQ(boxes.size(), k.boxes);
    EXPECT_EQ(t.grid.GetItemText(1, 1).GetLength(), k.stored);
  }
  amui::SetMessageBoxHook(previous);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"The content should be less than 200 characters.\r\nToo long text will be truncated.");
  EXPECT_EQ(Editor(t.grid), nullptr);
}

TEST(GridCtrlEdit, TabAndArrowsEndAndEditTheNextCell) {
  QueryTable t;
  t.Click(1, 2);
  t.Click(1, 2);
  t.owner.got.clear();
  EndWith(t.grid, VK_TAB);  // the last column: the next row's first column is edited
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 0));
  ASSERT_NE(Editor(t.grid), nullptr);
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-176, 1, 2}, {-100, 1, 2}, {-101, 2, 0},
                                               {-175, 2, 0}}));
  // A key-started edit leaves on an arrow.
  Editor(t.grid)->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  amui::DeliverPostedMessages();
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(3, 0));
  ASSERT_NE(Editor(t.grid), nullptr);
  t.grid.Model().SetItemState(3, 1, GVIS_READONLY);
  Editor(t.grid)->SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
  amui::DeliverPostedMessages();
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(3, 1));
  EXPECT_EQ(Editor(t.grid), nullptr);  // read-only: no editor
  EXPECT_EQ(t.owner.got.back(), Record(-101, 3, 1));
}

// A navigation key that ends an edit moves the focus and the view just as the same key pressed on the grid
// does (Page Down one page, not to the last row), and the cell it lands on is edited next. (Home and End stay
// in the edit box.)
TEST(GridCtrlEdit, AKeyEndingAnEditMovesAsTheGridsOwnKey) {
  struct Case {
    const char* name;
    UINT key;
    int from;
  };
  const Case cases[] = {
      {"Page Down", VK_NEXT, 1}, {"Page Up", VK_PRIOR, 20}, {"Down", VK_DOWN, 1},
      {"Up", VK_UP, 20},         {"Tab", VK_TAB, 2},
  };
  auto thirtyRows = [](QueryTable& t, int from) {
    for (int r = 4; r < 30; ++r) t.grid.InsertRow(L"");
    t.grid.EnsureVisible(from, 1);
    t.Click(from, 1);
    ASSERT_EQ(t.grid.GetFocusCell(), CCellID(from, 1));
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QueryTable pressed;
    thirtyRows(pressed, k.from);
    pressed.Key(k.key);
    const CCellID expected = pressed.grid.GetFocusCell();
    ASSERT_NE(expected, CCellID(k.from, 1));

    QueryTable edited;
    thirtyRows(edited, k.from);
    edited.grid.SendMessage(WM_CHAR, 'z', 1);  // a typed key starts the edit: navigation keys end it
    ASSERT_NE(Editor(edited.grid), nullptr);
    edited.owner.got.clear();
    Editor(edited.grid)->SendMessage(k.key == VK_TAB ? WM_CHAR : WM_KEYDOWN, k.key, 1);  // Tab ends as a character
    amui::DeliverPostedMessages();
    EXPECT_EQ(edited.grid.GetItemText(k.from, 1), CString(L"z"));
    EXPECT_EQ(edited.grid.GetFocusCell(), expected);
    EXPECT_EQ(edited.grid.GetScrollPosition(true), pressed.grid.GetScrollPosition(true));
    ASSERT_NE(Editor(edited.grid), nullptr);
    EXPECT_EQ(edited.owner.got.front(), Record(-176, k.from, 1));
    EXPECT_EQ(edited.owner.got.back(), Record(-175, expected.row, expected.col));
  }
}

// The vertical bar follows the rows: hidden while they fit, then in pixels below the heading, moved by the
// wheel and keys, and its thumb scrolls to the row under it.
TEST(GridCtrlScroll, VerticalBarFollowsRowsAndThumb) {
  QueryTable t;
  HWND h = t.grid.GetSafeHwnd();
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, 0u);
  for (int r = 4; r < 30; ++r) t.grid.InsertRow(L"");
  long rowHeight = t.grid.Model().GetRowHeight(5);
  ASSERT_EQ(t.grid.GetStyle() & WS_VSCROLL, WS_VSCROLL);
  RECT client;
  t.grid.GetClientRect(&client);
  EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &info));
  EXPECT_EQ(info.nMax, static_cast<int>(29 * rowHeight - 1));
  EXPECT_EQ(info.nPage, static_cast<UINT>(200 - rowHeight));
  int lines = static_cast<int>(GridModel::ReadWheelScrollLines());
  t.grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  amui::DeliverPostedMessages();
  EXPECT_EQ(t.grid.GetScrolledRows(), lines);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), lines * rowHeight);
  // The thumb dragged into row 7 (6 rows and 2 pixels) puts the position there; the view starts with the first
  // whole row below it, row 8. A line up goes back by the height of row 7.
  t.grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 6 * rowHeight + 2), 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 6 * rowHeight + 2);
  EXPECT_EQ(t.grid.GetScrolledRows(), 7);
  EXPECT_EQ(t.grid.CellFromPoint(POINT{5, static_cast<LONG>(rowHeight + 1)}), CCellID(8, 0));
  t.grid.Model().SetRowHeight(7, 11);
  t.grid.SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 6 * rowHeight + 2 - 11);
  EXPECT_EQ(t.grid.GetScrolledRows(), 6);
  // A page is the room below the heading, in pixels, whatever the rows' heights.
  t.grid.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  t.grid.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 200 - static_cast<long>(t.grid.Model().GetRowHeight(0)));
  t.grid.SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  EXPECT_TRUE(t.grid.DeleteNonFixedRows());
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, 0u);
  EXPECT_EQ(t.grid.GetScrolledRows(), 0);
}

// Columns wider than the view scroll sideways (no bar): arrows and Tab keep the focus cell in view, fixed
// columns stay.
TEST(GridCtrlScroll, ColumnsScrollIntoViewSideways) {
  GridOwner owner;
  CGridCtrl grid(3, 8, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 250, 150}, &owner, 9));
  for (int c = 0; c < 8; ++c) grid.Model().SetColumnWidth(c, 60);
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(65, 30));  // (1, 1)
  ASSERT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  for (int i = 0; i < 5; ++i) grid.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 6));
  RECT rect, client;
  grid.GetClientRect(&client);
  ASSERT_TRUE(grid.GetCellRect(1, 6, &rect));
  EXPECT_LE(rect.right, client.right);
  EXPECT_EQ(grid.GetScrolledColumns(), 4);  // each move out of view scrolls it in and one column more
  ASSERT_TRUE(grid.GetCellRect(1, 0, &rect));  // the fixed column stays at the left
  EXPECT_EQ(rect.left, 0);
  EXPECT_FALSE(grid.GetCellRect(1, 1, &rect));
  EXPECT_EQ(grid.CellFromPoint(POINT{65, 30}), CCellID(1, 5));
  grid.SendMessage(WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(grid.GetScrolledColumns(), 0);
  grid.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(grid.GetScrolledColumns(), 1);
  grid.SendMessage(WM_HSCROLL, SB_RIGHT, 0);
  EXPECT_EQ(grid.GetScrolledColumns(), grid.GetMaxScrolledColumns());
  EXPECT_EQ(grid.GetMaxScrolledColumns(), 4);  // 3 columns of 60 fit beside the fixed one
}

// Dragging a divider: columns by their right edge in the heading row once allowed, rows by their lower edge
// in the fixed column; the capture holds the pointer until the button comes up, and losing it ends the drag.
TEST(GridCtrlResize, DividersDragWithTheCapture) {
  GridOwner owner;
  CGridCtrl grid(4, 3, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 9));
  long width = grid.Model().GetColumnWidth(1);
  long right = grid.Model().GetColumnWidth(0) + width - 1;  // the right edge of column 1
  LONG heading = 3;
  auto move = [&](long x, long y, UINT keys = 0) {
    amui::InputMouse(grid.GetSafeHwnd(), WM_MOUSEMOVE, POINT{static_cast<LONG>(x), static_cast<LONG>(y)}, keys);
  };
  move(right, heading);
  EXPECT_EQ(grid.Model().GetMouseMode(), GridModel::kModeNothing);  // column resizing is off by default
  grid.SetColumnResize(true);
  move(right + 1, heading);
  EXPECT_EQ(grid.Model().GetMouseMode(), GridModel::kModeSizeCol);
  amui::InputMouse(grid.GetSafeHwnd(), WM_LBUTTONDOWN, POINT{static_cast<LONG>(right + 1), heading}, MK_LBUTTON);
  EXPECT_EQ(::GetCapture(), grid.GetSafeHwnd());
  EXPECT_EQ(grid.GetFocusCell(), CCellID());  // a drag is no click
  move(right + 41, heading, MK_LBUTTON);
  amui::InputMouse(grid.GetSafeHwnd(), WM_LBUTTONUP, POINT{static_cast<LONG>(right + 41), heading}, 0);
  EXPECT_EQ(static_cast<long>(grid.Model().GetColumnWidth(1)), width + 40);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(grid.Model().GetMouseMode(), GridModel::kModeNothing);
  // Rows: the lower edge of row 2 inside the fixed column, dragged up to below zero height: 0.
  RECT row2;
  ASSERT_TRUE(grid.GetCellRect(2, 0, &row2));
  move(3, row2.bottom - 1);
  ASSERT_EQ(grid.Model().GetMouseMode(), GridModel::kModeSizeRow);
  amui::InputMouse(grid.GetSafeHwnd(), WM_LBUTTONDOWN, POINT{3, row2.bottom - 1}, MK_LBUTTON);
  move(3, row2.top - 30, MK_LBUTTON);
  EXPECT_EQ(grid.Model().GetRowHeight(2), 0u);
  move(3, row2.top + 29, MK_LBUTTON);
  EXPECT_EQ(grid.Model().GetRowHeight(2), 30u);
  amui::CaptureLost(grid.GetSafeHwnd());
  EXPECT_EQ(grid.Model().GetMouseMode(), GridModel::kModeNothing);
  move(3, row2.top + 60, MK_LBUTTON);
  EXPECT_EQ(grid.Model().GetRowHeight(2), 30u);  // no longer dragging
  // Inside the cells, away from the fixed column, row edges do nothing.
  RECT cell;
  ASSERT_TRUE(grid.GetCellRect(1, 2, &cell));
  move(cell.left + 5, cell.bottom - 1);
  EXPECT_EQ(grid.Model().GetMouseMode(), GridModel::kModeNothing);
}

// The grid can be made through its run-time class, by the class or by its name, with all four counts 0.
TEST(GridCtrlWindow, MadeThroughItsRunTimeClass) {
  CRuntimeClass* type = RUNTIME_CLASS(CGridCtrl);
  EXPECT_STREQ(type->m_lpszClassName, "CGridCtrl");
  for (CObject* made : {type->CreateObject(), CRuntimeClass::CreateObject("CGridCtrl")}) {
    std::unique_ptr<CObject> owned(made);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CGridCtrl)));
    GridModel& model = static_cast<CGridCtrl*>(made)->Model();
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_EQ(model.GetColumnCount(), 0);
    EXPECT_EQ(model.GetFixedRowCount(), 0);
    EXPECT_EQ(model.GetFixedColumnCount(), 0);
  }
}

// A resize takes the focus for the grid, whether or not a cell is being edited, and so ends an edit in place.
TEST(GridCtrlWindow, ResizeTakesTheFocusAndEndsAnEdit) {
  QueryTable t;
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, RECT{10, 250, 100, 270}, &t.owner, 77));
  other.SetFocus();
  ASSERT_EQ(CWnd::GetFocus(), &other);
  t.grid.MoveWindow(10, 10, 320, 200);
  EXPECT_EQ(CWnd::GetFocus(), &t.grid);

  t.Click(2, 1);
  t.Click(2, 1);
  ASSERT_NE(Editor(t.grid), nullptr);
  Editor(t.grid)->SetWindowText(L"typed");
  t.grid.MoveWindow(10, 10, 300, 200);
  amui::DeliverPostedMessages();
  EXPECT_EQ(Editor(t.grid), nullptr);
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"typed"));
  EXPECT_EQ(CWnd::GetFocus(), &t.grid);
}

// A new font re-measures the margin and default sizes and goes into every cell; WM_GETFONT gives it back.
TEST(GridCtrlWindow, SetFontRemeasures) {
  QueryTable t;
  long before = t.grid.Model().GetDefaultRowHeight();
  LOGFONT big{};
  big.lfHeight = -30;
  wcscpy(big.lfFaceName, L"DejaVu Sans");
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&big));
  const UINT height = t.grid.Model().GetRowHeight(2), width = t.grid.Model().GetColumnWidth(1);
  t.grid.SetFont(&font);
  EXPECT_GT(t.grid.Model().GetDefaultRowHeight(), before + 10);
  // Rows and columns already there keep their sizes; new ones take the new defaults.
  EXPECT_EQ(t.grid.Model().GetRowHeight(2), height);
  EXPECT_EQ(t.grid.Model().GetColumnWidth(1), width);
  t.grid.Model().SetRowCount(5);
  EXPECT_EQ(t.grid.Model().GetRowHeight(4), static_cast<UINT>(t.grid.Model().GetDefaultRowHeight()));
  EXPECT_EQ(t.grid.Model().GetItemFont(2, 1).lfHeight, -30);
  LOGFONT back{};
  ASSERT_TRUE(t.grid.GetFont()->GetObject(sizeof back, &back));
  EXPECT_EQ(back.lfHeight, -30);
  CClientDC dc(&t.grid);
  dc.SelectObject(&font);
  EXPECT_EQ(t.grid.Model().GetCellMargin(), dc.GetTextExtent(CString(L" ")).cx);
}

// A new grid takes the system's message font, before and after it has a window, into every cell.
TEST(GridCtrlWindow, TheMessageFontIsTheGridsFont) {
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const LOGFONT& message = metrics.lfMessageFont;
  auto same = [&message](const LOGFONT& font) {
    return font.lfHeight == message.lfHeight && font.lfWeight == message.lfWeight &&
           std::wcscmp(font.lfFaceName, message.lfFaceName) == 0;
  };
  CGridCtrl unmade(3, 2, 1, 0);
  EXPECT_TRUE(same(unmade.Model().GetFont()));
  EXPECT_TRUE(same(unmade.Model().GetItemFont(2, 1)));
  QueryTable t;
  LOGFONT own{};
  ASSERT_TRUE(t.grid.GetFont()->GetObject(sizeof own, &own));
  EXPECT_TRUE(same(own)) << CStringA(own.lfFaceName).GetString() << " " << own.lfHeight;
  EXPECT_TRUE(same(t.grid.Model().GetItemFont(3, 2)));
  CClientDC dc(&t.grid);
  dc.SelectObject(t.grid.GetFont());
  TEXTMETRICW tm{};
  dc.GetTextMetrics(&tm);
  EXPECT_EQ(t.grid.Model().GetDefaultRowHeight(),
            static_cast<long>(tm.tmHeight + tm.tmExternalLeading + 2 * t.grid.Model().GetCellMargin()));
}

// The system colours of the process, put back as they were at the end of a test.
class SystemColours {
 public:
  explicit SystemColours(std::vector<int> indexes) : indexes_(std::move(indexes)) {
    for (int index : indexes_) saved_.push_back(GetSysColor(index));
  }
  ~SystemColours() { SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), saved_.data()); }
  void Change(const std::vector<COLORREF>& colours) {
    SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), colours.data());
  }

 private:
  std::vector<int> indexes_;
  std::vector<COLORREF> saved_;
};

// A grid whose parent never passes the colour change on: only a settings change tells it.
struct ColourDeafGrid : CGridCtrl {
  ColourDeafGrid() : CGridCtrl(3, 3, 1, 1) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    return message == WM_SYSCOLORCHANGE ? 0 : CGridCtrl::WindowProc(message, wParam, lParam);
  }
};

// When the system's colours change (WM_SYSCOLORCHANGE, or a settings change), the grid's colours that still
// are the system's take the new ones and are painted so; a colour the caller set stays.
TEST(GridCtrlWindow, SystemColourChangesReachTheGrid) {
  struct Case { const char* name; bool deaf; };
  for (const Case& k : {Case{"colour change", false}, Case{"settings change", true}}) {
    SCOPED_TRACE(k.name);
    SystemColours system({COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_BTNFACE, COLOR_BTNSHADOW});
    GridOwner owner;
    std::unique_ptr<CGridCtrl> grid = k.deaf ? std::make_unique<ColourDeafGrid>() : std::make_unique<CGridCtrl>(3, 3, 1, 1);
    ASSERT_TRUE(grid->Create(RECT{0, 0, 300, 200}, &owner, 9));
    EXPECT_EQ(grid->GetShadowColor(), GetSysColor(COLOR_BTNSHADOW));
    const COLORREF own = RGB(1, 2, 3);
    grid->SetTextBkColor(own);
    const COLORREF text = RGB(0, 0, 200), window = RGB(250, 250, 200), face = RGB(200, 210, 220), shadow = RGB(90, 80, 70);
    system.Change({text, window, face, shadow});
    if (k.deaf) {
      EXPECT_EQ(grid->GetFixedBkColor(), RGB(240, 240, 240)) << "told nothing yet";
      grid->SendMessage(WM_SETTINGCHANGE, 0, 0);
    }
    EXPECT_EQ(grid->GetTextColor(), text);
    EXPECT_EQ(grid->GetFixedTextColor(), text);
    EXPECT_EQ(grid->GetFixedBkColor(), face);
    EXPECT_EQ(grid->GetShadowColor(), shadow);
    EXPECT_EQ(grid->GetTextBkColor(), own);
    auto surface = amui::PaintHeadless(grid->GetSafeHwnd());
    RECT fixed, plain;
    ASSERT_TRUE(grid->GetCellRect(0, 2, &fixed));
    ASSERT_TRUE(grid->GetCellRect(2, 2, &plain));
    EXPECT_EQ(surface->PixelAt(fixed.left + 3, fixed.top + 3), face);
    EXPECT_EQ(surface->PixelAt(plain.left + 2, plain.top + 2), own);
  }
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
}

// Load: the headings line, rows whose first field starts the row, long lines cut at 1,024 characters, columns
// sized to their widest cell; a missing file loads nothing.
TEST(GridCtrlWindow, LoadsACommaSeparatedFile) {
  std::string path = testing::TempDir() + "grid-load.csv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string text = "Server,Query\r\nldap1,(cn=a)\r\nZ\xfcrich,(mail=*)\r\n" + std::string(1030, 'x') + "\r\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  GridOwner owner;
  CGridCtrl grid;
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 9));
  std::vector<std::wstring> boxes;
  auto previous = amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  EXPECT_FALSE(grid.Load(L"/nonexistent/grid.csv"));  // reported to the user as the file error
  amui::SetMessageBoxHook(previous);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(L"/nonexistent/grid.csv"), std::wstring::npos) << CStringA(boxes[0].c_str()).GetString();
  EXPECT_EQ(grid.GetRowCount(), 0);
  ASSERT_TRUE(grid.Load(CString(path.c_str())));
  ASSERT_EQ(grid.Model().GetColumnCount(), 2);
  ASSERT_EQ(grid.GetRowCount(), 5);
  EXPECT_EQ(grid.GetItemText(0, 1), CString(L"Query"));
  EXPECT_EQ(grid.Model().GetItemFormat(1, 1), static_cast<UINT>(DT_SINGLELINE | DT_VCENTER | DT_CENTER));
  EXPECT_EQ(grid.GetItemText(2, 0), CString(L"Zürich"));
  EXPECT_EQ(grid.GetItemText(2, 1), CString(L"(mail=*)"));
  EXPECT_EQ(grid.GetItemText(3, 0).GetLength(), 1024);
  EXPECT_EQ(grid.GetItemText(4, 0), CString(L"xxxxxx"));
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 5; ++r)
      EXPECT_GE(grid.Model().GetColumnWidth(c), static_cast<UINT>(grid.Model().GetCellExtent(r, c).cx));
  EXPECT_EQ(static_cast<long>(grid.Model().GetColumnWidth(0)), grid.Model().GetCellExtent(3, 0).cx);
  std::remove(path.c_str());
}

// A FIFO with no writer, a device that never ends or a folder at the chosen name is refused at once with a
// message naming it, and the grid stays empty.
TEST(GridCtrlWindow, LoadRefusesWhatIsNoRegularFileAtOnce) {
  const std::string fifo = testing::TempDir() + "grid-load-fifo-" + std::to_string(::getpid());
  const std::string folder = testing::TempDir() + "grid-load-folder-" + std::to_string(::getpid());
  std::remove(fifo.c_str());
  ::rmdir(folder.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  GridOwner owner;
  CGridCtrl grid;
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 9));
  for (const std::string& special : {fifo, std::string("/dev/zero"), folder}) {
    SCOPED_TRACE(special);
    std::vector<std::wstring> boxes;
    auto previous = amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& box) {
      boxes.push_back(box.text);
      return IDOK;
    });
    BOOL loaded = TRUE;
    {
      harness::Deadline deadline(std::chrono::seconds(60), "the grid's load of " + special);
      loaded = grid.Load(CString(special.c_str()));
    }
    amui::SetMessageBoxHook(previous);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(CString(special.c_str()).GetString()), std::wstring::npos) << CStringA(boxes[0].c_str()).GetString();
    EXPECT_NE(boxes[0].find(L"not a regular file"), std::wstring::npos) << CStringA(boxes[0].c_str()).GetString();
    EXPECT_EQ(grid.GetRowCount(), 0);
  }
  std::remove(fifo.c_str());
  ::rmdir(folder.c_str());
}

// The headings of the focus cell's row and column are drawn sunken, the others raised.
TEST(GridCtrlWindow, FixedCellsOfTheFocusAreSunken) {
  GridOwner owner;
  CGridCtrl grid(4, 3, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 9));
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grid.Model().GetColumnWidth(0) + 3,
                                                          grid.Model().GetRowHeight(0) + 3));
  amui::DeliverPostedMessages();
  ASSERT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  auto surface = amui::PaintHeadless(grid.GetSafeHwnd());
  RECT marked, raised, rowMark;
  ASSERT_TRUE(grid.GetCellRect(0, 1, &marked));
  ASSERT_TRUE(grid.GetCellRect(0, 2, &raised));
  ASSERT_TRUE(grid.GetCellRect(1, 0, &rowMark));
  EXPECT_EQ(surface->PixelAt(marked.left, marked.top), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(surface->PixelAt(rowMark.left, rowMark.top + 2), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(surface->PixelAt(raised.left, raised.top), GetSysColor(COLOR_3DHIGHLIGHT));
  EXPECT_EQ(surface->PixelAt(raised.right - 1, raised.bottom - 1), GetSysColor(COLOR_3DDKSHADOW));
}

// A grid placed in a dialog by its class name is taken over by data exchange: it gets its font and sizes.
TEST(GridCtrlWindow, DataExchangeSubclassesTheDialogItem) {
  GridOwner owner;
  CWnd placed;
  ASSERT_TRUE(placed.CreateEx(0, L"KVGridCtrl", L"", WS_CHILD | WS_VISIBLE, RECT{5, 5, 205, 105}, &owner, 1201));
  HWND item = placed.Detach();
  CGridCtrl grid(3, 2, 1, 0);
  CDataExchange load(&owner, FALSE);
  DDX_GridControl(&load, 1201, grid);
  EXPECT_EQ(grid.GetSafeHwnd(), item);
  EXPECT_GT(grid.Model().GetCellMargin(), 0);
  EXPECT_EQ(grid.Model().GetRowHeight(1), static_cast<UINT>(grid.Model().GetDefaultRowHeight()));
  EXPECT_NE(grid.GetTitleTip().GetSafeHwnd(), nullptr);
  grid.SetItemText(1, 1, L"x");
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, grid.Model().GetRowHeight(0) + 2));
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  CDataExchange again(&owner, FALSE);
  DDX_GridControl(&again, 1201, grid);  // already attached: nothing changes
  EXPECT_EQ(grid.GetSafeHwnd(), item);
}

// While drawing is held the scroll bars are left alone, whatever changes; turning drawing on with a reset sets
// them to the rows. A height beyond the largest integer is traced and the bar stays within it.
TEST(GridCtrlScroll, BarsWaitForDrawingAndTraceAnOverlargeGrid) {
  QueryTable t;
  t.grid.SetRedraw(FALSE);
  for (int r = 4; r < 30; ++r) t.grid.InsertRow(L"");
  t.grid.ResetScrollBars();
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, 0u);
  t.grid.SetRedraw(TRUE, TRUE);
  EXPECT_EQ(t.grid.GetStyle() & WS_VSCROLL, WS_VSCROLL);
  t.owner.SetFocus();  // scrolling takes the focus
  t.grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(::GetFocus(), t.grid.GetSafeHwnd());
  EXPECT_EQ(t.grid.GetScrolledRows(), 1);

  const std::string path = Tracer::GetInstance().GetFilePath();
  auto traceSize = [&path] {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long long>(in.tellg()) : 0LL;
  };
  const long long before = traceSize();
  t.grid.Model().SetRowHeight(5, INT_MAX);
  t.grid.Model().SetRowHeight(6, INT_MAX);
  t.grid.ResetScrollBars();
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().substr(static_cast<size_t>(before)).find(
                "ASSERT(m_nVScrollMax < INT_MAX && m_nHScrollMax < INT_MAX) false at GridCtrl:"),
            std::string::npos);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(t.grid.GetSafeHwnd(), SB_VERT, &info));
  EXPECT_EQ(info.nMax, INT_MAX);
}

// A cell's text is drawn with the cell's own format: a cell without DT_SINGLELINE breaks its text at line
// ends, one with it keeps one line.
TEST(GridCtrlWindow, CellTextTakesTheCellsFormat) {
  QueryTable t;
  t.grid.Model().SetRowHeight(2, 60);
  t.grid.SetItemText(2, 1, L"first\nsecond");
  t.grid.Model().SetItemFormat(2, 1, DT_LEFT);
  t.grid.SetItemText(3, 1, L"one\nline");
  t.grid.Model().SetItemFormat(3, 1, DT_LEFT | DT_SINGLELINE);
  auto surface = amui::PaintHeadless(t.grid.GetSafeHwnd());
  const amui::TextRun* first = nullptr;
  const amui::TextRun* second = nullptr;
  int single = 0;
  for (const amui::TextRun& run : surface->Runs()) {
    if (run.text == L"first") first = &run;
    if (run.text == L"second") second = &run;
    if (run.text.find(L"one") != std::wstring::npos && run.text.find(L"line") != std::wstring::npos) ++single;
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->y, first->y);
  EXPECT_EQ(second->x, first->x);
  EXPECT_EQ(single, 1);
}

// Printed grid lines follow the grid-lines setting, as on the screen: in the grid-line colour, horizontal ones
// for 1, vertical ones for 2, both for 3 and none for 0.
TEST(GridCtrlPrint, PrintedLinesFollowTheSetting) {
  const COLORREF red = RGB(220, 0, 0);
  struct Case { int lines; bool horizontal, vertical; };
  const Case cases[] = {{CGridCtrl::GVL_BOTH, true, true}, {CGridCtrl::GVL_HORZ, true, false},
                        {CGridCtrl::GVL_VERT, false, true}, {CGridCtrl::GVL_NONE, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    GridOwner owner;
    CGridCtrl grid(6, 3, 1, 0);
    ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 5));
    grid.SetItemText(1, 0, L"x");
    grid.SetGridColor(red);
    ASSERT_TRUE(grid.SetGridLines(k.lines));
    CDC dc(std::make_unique<amui::SoftwareDc>(300, 420));
    ASSERT_EQ(grid.OnBeginPrinting(&dc, RECT{0, 0, 300, 420}), 1);
    grid.OnPrint(&dc, 1);
    grid.OnEndPrinting();
    auto* page = static_cast<amui::SoftwareDc*>(dc.Backend());
    auto redAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < 300 && y < 420 && page->PixelAt(x, y) == red; };
    bool horizontal = false, vertical = false;
    for (int y = 0; y < 420; ++y)
      for (int x = 0; x < 300; ++x) {
        if (!redAt(x, y)) continue;
        horizontal = horizontal || (redAt(x + 1, y) && redAt(x + 2, y) && redAt(x + 3, y));
        vertical = vertical || (redAt(x, y + 1) && redAt(x, y + 2) && redAt(x, y + 3));
      }
    EXPECT_EQ(horizontal, k.horizontal);
    EXPECT_EQ(vertical, k.vertical);
  }
}

// On paper each cell keeps its own font, not the printer's, and the headings of the focus cell's row and column
// are bold (weight 600) as on the screen; the others, and the header and footer, keep theirs.
TEST(GridCtrlPrint, CellsKeepTheirFontsAndTheFocusHeadingsAreBold) {
  GridOwner owner;
  CGridCtrl grid(4, 3, 1, 1);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 5));
  const wchar_t* texts[4][3] = {{L"corner", L"HeadA", L"HeadB"}, {L"Row1", L"serif", L"plain"},
                                {L"Row2", L"c21", L"c22"}, {L"Row3", L"c31", L"c32"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) grid.SetItemText(r, c, texts[r][c]);
  LOGFONT serif{};
  serif.lfHeight = -20;
  serif.lfWeight = FW_NORMAL;
  wcscpy(serif.lfFaceName, L"DejaVu Serif");
  ASSERT_TRUE(grid.Model().SetItemFont(1, 1, serif));
  const LOGFONT plain = grid.Model().GetItemFont(1, 2);
  grid.Model().SetFocusCell(2, 2);
  CDC dc(std::make_unique<amui::SoftwareDc>(300, 420));
  ASSERT_EQ(grid.OnBeginPrinting(&dc, RECT{0, 0, 300, 420}), 1);
  grid.OnPrint(&dc, 1);
  grid.OnEndPrinting();
  std::map<std::wstring, LOGFONTW> fonts;
  for (const amui::TextRun& run : static_cast<amui::SoftwareDc*>(dc.Backend())->Runs()) fonts[run.text] = run.font;
  ASSERT_TRUE(fonts.count(L"serif"));
  EXPECT_STREQ(fonts[L"serif"].lfFaceName, L"DejaVu Serif");
  EXPECT_EQ(fonts[L"serif"].lfHeight, -20);
  EXPECT_STREQ(fonts[L"plain"].lfFaceName, plain.lfFaceName);
  EXPECT_EQ(fonts[L"plain"].lfHeight, plain.lfHeight);
  struct Heading { const wchar_t* text; bool bold; };
  for (Heading h : {Heading{L"HeadB", true}, Heading{L"Row2", true}, Heading{L"HeadA", false},
                    Heading{L"Row1", false}, Heading{L"corner", false}}) {
    ASSERT_TRUE(fonts.count(h.text)) << CStringA(h.text).GetString();
    EXPECT_EQ(fonts[h.text].lfWeight == 600, h.bold) << CStringA(h.text).GetString();
    EXPECT_STREQ(fonts[h.text].lfFaceName, plain.lfFaceName);
  }
  const std::wstring footer = L"Page 1 of 1";
  ASSERT_TRUE(fonts.count(footer));
  EXPECT_EQ(fonts[footer].lfHeight, -9);
  EXPECT_EQ(fonts[footer].lfWeight, FW_BOLD);
}

// While drawing is held the grid's ordinary cells draw nothing, on paper too; its headings still do.
TEST(GridCtrlPrint, HeldDrawingLeavesTheCellsOut) {
  for (BOOL allow : {TRUE, FALSE}) {
    SCOPED_TRACE(allow);
    GridOwner owner;
    CGridCtrl grid(3, 2, 1, 0);
    ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 5));
    grid.SetItemText(0, 1, L"Heading");
    grid.SetItemText(1, 1, L"cellText");
    grid.SetRedraw(allow);
    CDC dc(std::make_unique<amui::SoftwareDc>(300, 420));
    ASSERT_EQ(grid.OnBeginPrinting(&dc, RECT{0, 0, 300, 420}), 1);
    grid.OnPrint(&dc, 1);
    grid.OnEndPrinting();
    const std::wstring all = static_cast<amui::SoftwareDc*>(dc.Backend())->AllText();
    EXPECT_NE(all.find(L"Heading"), std::wstring::npos);
    EXPECT_EQ(all.find(L"cellText") != std::wstring::npos, allow != FALSE);
  }
}

// The title tip is only for an application that owns the focus; and once the application has lost the focus,
// whatever reaches the shown tip hides it and goes no further.
TEST(GridCtrlTitleTip, OnlyWhileTheApplicationHasTheFocus) {
  GridOwner owner;
  PointerGrid grid;
  ASSERT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &owner, 1234));
  grid.InsertRow(L"");
  grid.SetItemText(1, 1, L"(&(objectClass=user)(department=Sales and Marketing))");
  RECT cell;
  ASSERT_TRUE(grid.GetCellRect(1, 1, &cell));
  CTitleTip& tip = grid.GetTitleTip();
  ::SetFocus(nullptr);
  grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 4, cell.top + 3));
  EXPECT_FALSE(tip.IsShown());
  grid.SetFocus();
  grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 4, cell.top + 3));
  ASSERT_TRUE(tip.IsShown());
  struct Case { const char* name; bool focus; bool shown; };
  for (const Case& k : {Case{"with the focus: passed on", true, true}, Case{"without: dropped", false, false}}) {
    SCOPED_TRACE(k.name);
    if (k.focus) grid.SetFocus(); else ::SetFocus(nullptr);
    grid.seen.clear();
    tip.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    amui::DeliverPostedMessages();
    EXPECT_EQ(tip.IsShown(), k.shown);
    EXPECT_TRUE(grid.seen.empty());
  }
  EXPECT_EQ(::GetCapture(), nullptr);
}

}  // namespace AM_UNITY_ID
}  // namespace
