// The grid window without a display: the pages' way of filling it, clicks and keys as window messages with the
// notifications its owner receives, and the painted colours of grid lines, fixed, selected and focus cells.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/WinUser.h"

namespace {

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
  for (int i = 0; i < visible; ++i) t.Key(VK_DOWN);  // one past the view: one row scrolls
  EXPECT_EQ(t.grid.GetScrolledRows(), 1);
  RECT rect;
  EXPECT_FALSE(t.grid.GetCellRect(1, 0, &rect));
}

TEST(GridCtrlTitleTip, ALongTextShowsAndAKeyOrClickHidesIt) {
  QueryTable t;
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
  CDC measure(std::make_unique<amui::SoftwareDc>(400, 300));
  long line = measure.GetTextExtent(CString(L"Ag")).cy;
  int predicted = GridPrintLayout(heights, 1, 300 - 6 * line - grid.Model().GetFixedRowHeight()).PageCount();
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

}  // namespace
