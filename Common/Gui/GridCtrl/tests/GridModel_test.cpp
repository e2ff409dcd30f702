// The grid model: accessors and their defaults, counts, rows, focus and selection, and the key, click, wheel, fit
// and edit-end rules checked through the notification records they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridModel.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelplatform/Tracer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Record = std::tuple<int, int, int>;

// A grid filled with "r<row>c<col>" texts that records its notifications.
struct Recorded {
  // The model under test. It is built with the same four sizes that the constructor's loop then
  // fills with texts.
  GridModel grid;
  // Holds each notification as (code, row, column) in the order sent. Tests clear it after their
  // setup so that only the step under test is compared.
  std::vector<Record> sent;
  Recorded(int rows, int cols, int fixedRows, int fixedCols) : grid(rows, cols, fixedRows, fixedCols) {
    // The sink captures `this`. A Recorded must therefore stay where it was built, because a copy
    // or move would leave the sink appending to the old object's vector.
    grid.SetNotifySink([this](int code, int row, int col) { sent.emplace_back(code, row, col); });
    // The distinct "r<row>c<col>" texts let later checks see where a row went. For example, after
    // a sort or insert, text "r2c0" at row 1 means old row 2 now sits there.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) grid.SetItemText(r, c, CString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
  }
};

// Narrows the cell text through CStringA so that EXPECT_EQ can compare it with string literals and
// print both sides on failure.
std::string Text(const GridModel& g, int r, int c) {
  CString t = g.GetItemText(r, c);
  return std::string(CStringA(t).GetString());
}

// A fresh cell and a cell outside the grid give different answers. A new cell reports CLR_DEFAULT
// colours, while an out-of-range cell reports 0 for them. Both report image -1, data 0 and empty
// text.
TEST(GridModelCells, NewCellDefaultsAndOutOfRangeGetters) {
  GridModel g(2, 2, 1, 0);
  EXPECT_EQ(g.GetItemImage(1, 1), -1);
  EXPECT_EQ(g.GetItemBkColor(1, 1), CLR_DEFAULT);
  EXPECT_EQ(g.GetItemFgColor(1, 1), CLR_DEFAULT);
  EXPECT_EQ(g.GetItemData(1, 1), 0);
  EXPECT_TRUE(g.GetItemText(1, 1).IsEmpty());

  // Every field of (1,1) is set here so that the checks after the loop can show that none of the
  // rejected out-of-range writes reached a real cell.
  ASSERT_TRUE(g.SetItemImage(1, 1, 4));
  ASSERT_TRUE(g.SetItemState(1, 1, GVIS_READONLY));
  ASSERT_TRUE(g.SetItemFormat(1, 1, DT_RIGHT));
  ASSERT_TRUE(g.SetItemBkColor(1, 1, 0x123456));
  ASSERT_TRUE(g.SetItemFgColor(1, 1, 0x654321));
  ASSERT_TRUE(g.SetItemData(1, 1, 77));
  ASSERT_TRUE(g.SetItemText(1, 1, L"x"));

  // A non-zero lfHeight lets the font check inside the loop tell the grid's font apart from an
  // all-zero LOGFONT.
  LOGFONT gridFont{};
  gridFont.lfHeight = -13;
  gridFont.lfWeight = 400;
  g.SetFont(gridFont);
  // The first four pairs sit just outside each edge of the 2x2 grid. The last pair is outside on
  // both edges at once, at the extreme int values.
  for (auto [r, c] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT_MIN, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
    EXPECT_FALSE(g.SetItemText(r, c, L"y"));
    EXPECT_FALSE(g.SetItemImage(r, c, 1));
    EXPECT_FALSE(g.SetItemState(r, c, 1));
    EXPECT_FALSE(g.SetItemData(r, c, 1));
    EXPECT_FALSE(g.SetItemFont(r, c, gridFont));
    EXPECT_TRUE(g.GetItemText(r, c).IsEmpty());
    EXPECT_EQ(g.GetItemImage(r, c), -1);
    EXPECT_EQ(g.GetItemState(r, c), 0u);
    EXPECT_EQ(g.GetItemFormat(r, c), 0u);
    EXPECT_EQ(g.GetItemBkColor(r, c), 0u);
    EXPECT_EQ(g.GetItemFgColor(r, c), 0u);
    EXPECT_EQ(g.GetItemData(r, c), 0);
    EXPECT_EQ(g.GetItemFont(r, c).lfHeight, -13);  // the grid's own font, not an empty record
    // The height depends only on the row. The pairs {0,-1} and {0,2} have row 0 inside the grid,
    // so they get the default 10 even though their column is out of range.
    EXPECT_EQ(g.GetRowHeight(r), r >= 0 && r < 2 ? 10u : UINT_MAX);
  }
  EXPECT_EQ(g.GetItemImage(1, 1), 4);
  EXPECT_EQ(g.GetItemState(1, 1), GVIS_READONLY);
  EXPECT_EQ(Text(g, 1, 1), "x");
  // A null item pointer is refused rather than dereferenced.
  EXPECT_FALSE(g.SetItem(nullptr));
}

// Each case pairs a mask with the fields it is expected to copy from a fully filled item. Item
// data and background colour stay at their defaults in every case, so none of these masks copies
// them.
TEST(GridModelCells, SetItemCopiesOnlyTheMaskedFields) {
  struct Case { UINT mask; bool text, format, font, state, image; };
  const Case cases[] = {
      {0x41, true, true, false, false, false},
      {0x80, false, false, true, false, false},
      {0x100, false, false, true, false, false},
      {0x0A, false, false, false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mask);
    GridModel g(2, 2, 0, 0);
    GV_ITEM item;
    item.row = 1;
    item.col = 1;
    item.mask = k.mask;
    item.text = L"t";
    item.format = DT_CENTER;
    item.state = GVIS_READONLY;
    item.image = 3;
    item.lParam = 9;
    item.bkColor = 1;
    item.fgColor = 2;
    item.font.lfWeight = 700;
    ASSERT_TRUE(g.SetItem(&item));
    EXPECT_EQ(Text(g, 1, 1), k.text ? "t" : "");
    EXPECT_EQ(g.GetItemFormat(1, 1), k.format ? DT_CENTER : 0u);
    EXPECT_EQ(g.GetItemFont(1, 1).lfWeight, k.font ? 700 : 0);
    EXPECT_EQ(g.GetItemState(1, 1), k.state ? GVIS_READONLY : 0u);
    EXPECT_EQ(g.GetItemImage(1, 1), k.image ? 3 : -1);
    EXPECT_EQ(g.GetItemData(1, 1), 0);
    EXPECT_EQ(g.GetItemBkColor(1, 1), CLR_DEFAULT);
    // GetItem fills `back` for the same cell with a text and format mask. The text it reports must
    // match GetItemText, and a row outside the grid makes GetItem fail.
    GV_ITEM back;
    back.row = 1;
    back.col = 1;
    back.mask = GVIF_TEXT | GVIF_FORMAT;
    ASSERT_TRUE(g.GetItem(&back));
    EXPECT_EQ(back.text.Compare(g.GetItemText(1, 1)), 0);
    back.row = 5;
    EXPECT_FALSE(g.GetItem(&back));
  }
}

// CCellRange takes (minRow, minCol, maxRow, maxCol), and IsValidFor gets 3 rows and 4 columns. For
// example, {0,0,2,3} counts (2-0+1)*(3-0+1) = 12. Ranges that are reversed, negative, or reach row
// 3 or column 4 are invalid. Count is compared only for valid ranges.
TEST(GridModelCells, CellRangeValidity) {
  struct Case { CCellRange range; bool valid; long long count; };
  const Case cases[] = {
      {{0, 0, 2, 3}, true, 12},   {{1, 1, 1, 1}, true, 1},    {{2, 0, 1, 3}, false, 0},
      {{0, 3, 2, 2}, false, -2},  {{-1, 0, 2, 3}, false, 16}, {{0, 0, 3, 3}, false, 16},
      {{0, 0, 2, 4}, false, 15},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.range.IsValidFor(3, 4), k.valid);
    if (k.valid) {
      EXPECT_EQ(k.range.Count(), k.count);
    }
  }
  EXPECT_NE(CCellID(1, 2), CCellID(1, 3));
  // The default cell ID is (-1,-1). These tests use it to mean that no cell has the focus.
  EXPECT_EQ(CCellID(), CCellID(-1, -1));
}

// The selection as copying and the Copy and Cut commands see it: none without selected cells, the cells'
// bounds otherwise, and what is left of them when rows go.
TEST(GridModelCells, SelectedRangeInGrid) {
  // Starts with nothing selected. Shrinking to 3 rows clips the range's last row to 2. Shrinking
  // to 1 row leaves only the fixed row, so there is no range. Select-all covers the non-fixed rows
  // 1-4 and columns 1-3.
  Recorded t(5, 4, 1, 1);
  EXPECT_FALSE(t.grid.SelectedRangeInGrid().has_value());
  t.grid.SetSelectedRange(1, 1, 3, 2);
  EXPECT_EQ(t.grid.SelectedRangeInGrid(), CCellRange(1, 1, 3, 2));
  t.grid.SetRowCount(3);
  EXPECT_EQ(t.grid.SelectedRangeInGrid(), CCellRange(1, 1, 2, 2));
  t.grid.SetRowCount(1);
  EXPECT_FALSE(t.grid.SelectedRangeInGrid().has_value());
  t.grid.SetRowCount(5);
  t.grid.SelectAllCells();
  EXPECT_EQ(t.grid.SelectedRangeInGrid(), CCellRange(1, 1, 4, 3));
  t.grid.ClearSelection();
  EXPECT_FALSE(t.grid.SelectedRangeInGrid().has_value());
}

// Growing the rows keeps the focus cell, but shrinking the columns below the focus column drops
// it. A column index past the end reports width UINT_MAX, and a negative row count is refused with
// the count unchanged.
TEST(GridModelCounts, GrowingAndShrinking) {
  Recorded t(4, 3, 1, 0);
  t.grid.SetItemFormat(3, 2, DT_RIGHT);
  t.grid.SetFocusCell(3, 2);
  ASSERT_TRUE(t.grid.SetRowCount(6));
  EXPECT_EQ(t.grid.GetItemFormat(4, 2), DT_RIGHT);  // a new row takes the format of the cell above
  EXPECT_EQ(t.grid.GetRowHeight(5), 10u);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(3, 2));
  ASSERT_TRUE(t.grid.SetColumnCount(2));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());  // the focus lay in the deleted column
  EXPECT_EQ(t.grid.GetColumnWidth(2), UINT_MAX);
  EXPECT_FALSE(t.grid.SetRowCount(-1));
  EXPECT_EQ(t.grid.GetRowCount(), 6);

  t.grid.SetFocusCell(2, 1);
  // Three fixed rows put focus row 2 inside the fixed area, so the focus is cleared.
  ASSERT_TRUE(t.grid.SetFixedRowCount(3));  // above the focus row
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
  ASSERT_TRUE(t.grid.SetFixedColumnCount(4));  // above the count: grows it
  EXPECT_EQ(t.grid.GetColumnCount(), 4);
  EXPECT_EQ(t.grid.GetColumnWidth(3), 30u);
  // Eight fixed rows with only 6 rows grows the grid to 8. The fixed height is then 8 rows x 10 =
  // 80, and the virtual width is 4 columns x 30 = 120.
  ASSERT_TRUE(t.grid.SetFixedRowCount(8));
  EXPECT_EQ(t.grid.GetRowCount(), 8);
  EXPECT_EQ(t.grid.GetFixedRowHeight(), 80);
  EXPECT_EQ(t.grid.GetVirtualWidth(), 120);
  // Shrinking to 2 rows below the fixed count of 8 lowers the fixed count to match.
  ASSERT_TRUE(t.grid.SetRowCount(2));
  EXPECT_EQ(t.grid.GetFixedRowCount(), 2);
}

// Traced from 1 row: -1 appends at 1, then -1 appends at 2, then index 1 inserts, then index 3
// inserts, giving 5 rows. After that, index 5 (equal to the count) is refused with -1, as are -2
// and INT_MIN. So only -1 appends.
TEST(GridModelRows, InsertAndDelete) {
  Recorded t(1, 3, 1, 0);
  // The measurer gives 7 pixels per character and a height of 17. Inserted rows take that height,
  // as the check on row 3 shows.
  t.grid.SetMeasurer([](const CString& s, const LOGFONT&) { return SIZE{LONG(7 * s.GetLength()), 17}; });
  struct Case { int at; int expected; };
  const Case cases[] = {{-1, 1}, {-1, 2}, {1, 1}, {3, 3}, {5, -1}, {-2, -1}, {INT_MIN, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    EXPECT_EQ(t.grid.InsertRow(L"h", k.at), k.expected);
  }
  EXPECT_EQ(t.grid.GetRowCount(), 5);
  EXPECT_EQ(t.grid.GetRowHeight(3), 17u);
  // The heading text of an inserted row lands in column 0, and row 0 keeps its original texts.
  EXPECT_EQ(Text(t.grid, 1, 0), "h");
  EXPECT_EQ(Text(t.grid, 0, 1), "r0c1");
  // Placed in row 2 so that deleting row 1 shows it shifted up to row 1.
  t.grid.SetItemText(2, 1, L"keep");

  t.grid.SetFocusCell(1, 1);
  t.sent.clear();
  // Deleting the focus row sends only SELCHANGING for the old cell, with no SELCHANGED, and leaves
  // no focus.
  EXPECT_TRUE(t.grid.DeleteRow(1));
  EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_SELCHANGING, 1, 1}}));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
  EXPECT_EQ(Text(t.grid, 1, 1), "keep");
  // After the deletion 4 rows remain, so index 4 is out of range.
  EXPECT_FALSE(t.grid.DeleteRow(4));
  EXPECT_FALSE(t.grid.DeleteRow(-1));
  EXPECT_TRUE(t.grid.DeleteRow(0));  // a fixed row: the fixed count falls too
  EXPECT_EQ(t.grid.GetFixedRowCount(), 0);
  t.grid.SetFixedRowCount(1);
  // One row is made fixed again so that this call has a fixed row to keep.
  EXPECT_TRUE(t.grid.DeleteNonFixedRows());
  EXPECT_EQ(t.grid.GetRowCount(), 1);

  // In a grid with no rows or columns, InsertRow first makes one column. InsertColumn applies its
  // format to the new column's cells. An insert position of -2 is refused, and DeleteAllItems
  // returns to 0 rows and 0 columns.
  GridModel empty;
  EXPECT_EQ(empty.InsertRow(L"a"), 0);  // one column made first
  EXPECT_EQ(empty.GetColumnCount(), 1);
  EXPECT_EQ(empty.InsertColumn(L"b", 0x25), 1);
  EXPECT_EQ(empty.GetItemFormat(0, 1), 0x25u);
  EXPECT_EQ(empty.InsertColumn(L"c", 0, -2), -1);
  EXPECT_TRUE(empty.DeleteAllItems());
  EXPECT_EQ(empty.GetRowCount() + empty.GetColumnCount(), 0);
}

// Whatever takes the focus away without a notification (a row or column inserted, a fixed count grown over
// it) takes its mark too: no cell is left drawn as focused.
TEST(GridModelFocus, TakingTheFocusAwayTakesItsMark) {
  struct Case {
    const char* name;
    std::function<void(GridModel&)> change;
    CCellID marked;  // where the focus cell is afterwards
  };
  // The focus starts at (2,1). Appending a row or a column leaves that cell in place. Inserting a
  // row at 1 shifts it to (3,1). Three fixed rows or two fixed columns cover it where it stands.
  const Case cases[] = {
      {"row inserted", [](GridModel& g) { g.InsertRow(L"x"); }, CCellID(2, 1)},
      {"row inserted above", [](GridModel& g) { g.InsertRow(L"x", 1); }, CCellID(3, 1)},
      {"column inserted", [](GridModel& g) { g.InsertColumn(L"x", 0); }, CCellID(2, 1)},
      {"fixed rows over it", [](GridModel& g) { g.SetFixedRowCount(3); }, CCellID(2, 1)},
      {"fixed columns over it", [](GridModel& g) { g.SetFixedColumnCount(2); }, CCellID(2, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorded t(4, 3, 1, 0);
    t.grid.SetFocusCell(2, 1);
    t.sent.clear();
    k.change(t.grid);
    EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
    // The bit is checked at the cell's new index. A stale focused bit carried along with the moved
    // cell would fail here.
    EXPECT_EQ(t.grid.GetItemState(k.marked.row, k.marked.col) & GVIS_FOCUSED, 0u);
    // None of these changes sends a notification, even though the focus is lost.
    EXPECT_TRUE(t.sent.empty());
  }
}

TEST(GridModelFocus, SetFocusCellNotifiesAndMovesTheBit) {
  Recorded t(3, 3, 1, 0);
  // SetFocusCell returns the previous focus. Coming from no focus sends only SELCHANGED for (1,1).
  // Setting the same cell sends nothing. A real move sends SELCHANGING for the old cell and then
  // SELCHANGED for the new one.
  EXPECT_EQ(t.grid.SetFocusCell(1, 1), CCellID());
  EXPECT_EQ(t.grid.SetFocusCell(1, 1), CCellID(1, 1));  // unchanged: nothing sent
  EXPECT_EQ(t.grid.SetFocusCell(2, 0), CCellID(1, 1));
  EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_SELCHANGED, 1, 1}, {GVN_SELCHANGING, 1, 1}, {GVN_SELCHANGED, 2, 0}}));
  EXPECT_EQ(t.grid.GetItemState(1, 1) & GVIS_FOCUSED, 0u);
  EXPECT_EQ(t.grid.GetItemState(2, 0) & GVIS_FOCUSED, GVIS_FOCUSED);
}

// Tab wraps past the last column to column 1 of the next row. At the last or first cell it returns
// Default and leaves the focus. Page keys move by `scrolled` rows and clamp at the first or last
// non-fixed row. For example, page down from row 1 with 2 gives 3, and with 0 gives 4. Home and
// End go to row 1 or row 4 in the same column.
TEST(GridModelKeys, Navigation) {
  // 5 rows x 3 columns, one fixed row and one fixed column.
  struct Case { const char* name; CCellID from; int vk; bool shift; int scrolled; GridModel::KeyOutcome outcome; CCellID to; };
  using O = GridModel::KeyOutcome;
  const Case cases[] = {
      {"tab", {1, 1}, VK_TAB, false, 0, O::Handled, {1, 2}},
      {"tab wraps", {1, 2}, VK_TAB, false, 0, O::Handled, {2, 1}},
      {"tab at last cell", {4, 2}, VK_TAB, false, 0, O::Default, {4, 2}},
      {"shift tab", {2, 2}, VK_TAB, true, 0, O::Handled, {2, 1}},
      {"shift tab wraps", {2, 1}, VK_TAB, true, 0, O::Handled, {1, 2}},
      {"shift tab at first", {1, 1}, VK_TAB, true, 0, O::Default, {1, 1}},
      {"up stops at fixed row", {1, 1}, VK_UP, false, 0, O::Handled, {1, 1}},
      {"left stops at fixed col", {2, 1}, VK_LEFT, false, 0, O::Handled, {2, 1}},
      {"down", {2, 1}, VK_DOWN, false, 0, O::Handled, {3, 1}},
      {"down at last row", {4, 1}, VK_DOWN, false, 0, O::Handled, {4, 1}},
      {"right at last col", {2, 2}, VK_RIGHT, false, 0, O::Handled, {2, 2}},
      {"page up scrolled 2", {4, 2}, VK_PRIOR, false, 2, O::Handled, {2, 2}},
      {"page up clamps", {2, 2}, VK_PRIOR, false, 5, O::Handled, {1, 2}},
      {"page up no scroll", {3, 2}, VK_PRIOR, false, 0, O::Handled, {1, 2}},
      {"page down scrolled 2", {1, 1}, VK_NEXT, false, 2, O::Handled, {3, 1}},
      {"page down no scroll", {1, 1}, VK_NEXT, false, 0, O::Handled, {4, 1}},
      {"home", {3, 2}, VK_HOME, false, 0, O::Handled, {1, 2}},
      {"end", {1, 2}, VK_END, false, 0, O::Handled, {4, 2}},
      {"other key", {1, 1}, 'Q', false, 0, O::Default, {1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorded t(5, 3, 1, 1);
    t.grid.SetFocusCell(k.from.row, k.from.col);
    t.sent.clear();
    // The arguments after the key are Ctrl, Shift and the scroll amount that the page keys use.
    EXPECT_EQ(t.grid.HandleKey(k.vk, false, k.shift, k.scrolled), k.outcome);
    EXPECT_EQ(t.grid.GetFocusCell(), k.to);
    std::vector<Record> expected;
    // A notification pair is expected only when the focus actually moves. Keys stopped at a fixed
    // row or column, or at the grid's edge, send nothing.
    if (k.to != k.from) expected = {{GVN_SELCHANGING, k.from.row, k.from.col}, {GVN_SELCHANGED, k.to.row, k.to.col}};
    EXPECT_EQ(t.sent, expected);
  }
}

TEST(GridModelKeys, NoFocusCtrlCommandsAndShiftSelection) {
  Recorded t(5, 3, 1, 0);
  // With no focus cell, an arrow key is left to default handling.
  EXPECT_EQ(t.grid.HandleKey(VK_DOWN, false, false), GridModel::KeyOutcome::Default);
  t.grid.SetFocusCell(1, 0);
  using O = GridModel::KeyOutcome;
  // The Ctrl-letter commands come back as outcomes for the caller to carry out.
  EXPECT_EQ(t.grid.HandleKey('A', true, false), O::SelectAll);
  EXPECT_EQ(t.grid.HandleKey('C', true, false), O::Copy);
  EXPECT_EQ(t.grid.HandleKey('V', true, false), O::Paste);
  EXPECT_EQ(t.grid.HandleKey('X', true, false), O::Cut);
  // A plain move selects the new cell alone; Shift extends from there.
  t.grid.HandleKey(VK_DOWN, false, false);
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(2, 0, 2, 0));
  t.grid.HandleKey(VK_RIGHT, false, true);
  t.grid.HandleKey(VK_DOWN, false, true);
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(2, 0, 3, 1));
  EXPECT_EQ(t.grid.GetItemState(3, 1) & GVIS_SELECTED, GVIS_SELECTED);
  EXPECT_EQ(t.grid.GetItemState(1, 0) & GVIS_SELECTED, 0u);
  t.grid.ClearSelection();
  // A cleared selection reads with its minimum at the row and column counts, (5,3), and its
  // maximum at -1. No cell fits inside that range.
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(5, 3, -1, -1));
  EXPECT_EQ(t.grid.GetItemState(3, 1) & GVIS_SELECTED, 0u);
}

TEST(GridModelKeys, DeleteClearsOnlyAnEditableCell) {
  Recorded t(3, 3, 1, 0);
  t.grid.SetFocusCell(1, 1);
  t.sent.clear();
  // Delete on an editable focus cell wraps the clearing in begin- and end-edit notifications,
  // marks the cell and the grid as modified, and keeps the focus.
  EXPECT_EQ(t.grid.HandleKey(VK_DELETE, false, false), GridModel::KeyOutcome::Handled);
  EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_BEGINLABELEDIT, 1, 1}, {GVN_ENDLABELEDIT, 1, 1}}));
  EXPECT_TRUE(t.grid.GetItemText(1, 1).IsEmpty());
  EXPECT_EQ(t.grid.GetItemState(1, 1) & GVIS_MODIFIED, GVIS_MODIFIED);
  EXPECT_TRUE(t.grid.GetModified());
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));

  // On a read-only cell Delete sends nothing and leaves the text and the modified flag untouched.
  Recorded ro(3, 3, 1, 0);
  ro.grid.SetItemState(2, 2, GVIS_READONLY);
  ro.grid.SetFocusCell(2, 2);
  ro.sent.clear();
  ro.grid.HandleKey(VK_DELETE, false, false);
  EXPECT_TRUE(ro.sent.empty());
  EXPECT_EQ(Text(ro.grid, 2, 2), "r2c2");
  EXPECT_FALSE(ro.grid.GetModified());
}

// A plain letter starts an edit, but not when the second argument is true. Tab starts one only
// after tab handling is turned off, and no character starts one while the mouse is sizing a row.
TEST(GridModelKeys, TypedCharactersStartEdits) {
  GridModel g(2, 2, 1, 0);
  EXPECT_TRUE(g.CharStartsEdit(L'a', false));
  EXPECT_FALSE(g.CharStartsEdit(L'a', true));
  EXPECT_FALSE(g.CharStartsEdit(L'\t', false));
  g.SetHandleTabKey(false);
  EXPECT_TRUE(g.CharStartsEdit(L'\t', false));
  g.SetMouseMode(GridModel::kModeSizeRow);
  EXPECT_FALSE(g.CharStartsEdit(L'a', false));
}

// The focus starts at (2,0). A click on fixed row 0 leaves it and never edits. A single click
// anywhere in the focus row moves there and asks for an edit. In another row a single click only
// moves, while a double click also asks for an edit.
TEST(GridModelMouse, LeftClicks) {
  struct Case { const char* name; CCellID click; bool dbl; bool edits; CCellID focus; };
  const Case cases[] = {
      {"row 0", {0, 1}, false, false, {2, 0}},
      {"row 0 double", {0, 1}, true, false, {2, 0}},
      {"focus row", {2, 1}, false, true, {2, 1}},
      {"other row", {3, 1}, false, false, {3, 1}},
      {"other row double", {3, 1}, true, true, {3, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorded t(4, 2, 1, 0);
    t.grid.SetFocusCell(2, 0);
    t.sent.clear();
    EXPECT_EQ(t.grid.LeftButtonDown(k.click, k.dbl), k.edits);
    EXPECT_EQ(t.grid.GetFocusCell(), k.focus);
    EXPECT_TRUE(t.sent.empty());  // clicks move the focus silently
    EXPECT_EQ(t.grid.GetItemState(k.focus.row, k.focus.col) & GVIS_FOCUSED, GVIS_FOCUSED);
    if (k.focus != CCellID(2, 0)) {
      EXPECT_EQ(t.grid.GetItemState(2, 0) & GVIS_FOCUSED, 0u);
    }
    // Where the click asked for an edit, BeginEdit on the new focus must then succeed.
    if (k.edits) {
      EXPECT_TRUE(t.grid.BeginEdit(k.focus.row, k.focus.col));
    }
  }
  Recorded outside(3, 2, 1, 0);
  // A click outside any cell returns false, and the selected range then reads (0,0,0,0).
  EXPECT_FALSE(outside.grid.LeftButtonDown(CCellID(), false));
  EXPECT_EQ(outside.grid.GetSelectedCellRange(), CCellRange(0, 0, 0, 0));
}

TEST(GridModelMouse, RightClickAndFixedClicks) {
  Recorded t(4, 3, 1, 1);
  // A right click on a fixed cell gives no focus. One on an inner cell takes the focus, and the
  // next moves it and clears the old cell's focused bit. Nothing is sent.
  t.grid.RightButtonDown(CCellID(0, 1));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
  t.grid.RightButtonDown(CCellID(2, 2));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 2));
  t.grid.RightButtonDown(CCellID(3, 1));
  EXPECT_EQ(t.grid.GetItemState(2, 2) & GVIS_FOCUSED, 0u);
  EXPECT_TRUE(t.sent.empty());

  // A heading-row click selects that column's non-fixed rows 1-3. A fixed-column click selects
  // that row's non-fixed columns 1-2. The corner (0,0) selects every non-fixed cell.
  t.grid.OnFixedRowClick(CCellID(0, 2));
  EXPECT_EQ(t.grid.GetMouseMode(), GridModel::kModeSelectCol);
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(1, 2, 3, 2));
  t.grid.OnFixedColumnClick(CCellID(2, 0));
  EXPECT_EQ(t.grid.GetMouseMode(), GridModel::kModeSelectRow);
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(2, 1, 2, 2));
  t.grid.OnFixedColumnClick(CCellID(0, 0));
  EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(1, 1, 3, 2));

  // In list mode a heading click sorts, a second one reverses.
  Recorded s(4, 2, 1, 0);
  // The heading click sorts the rows under the heading by column 1. "C" sorts before "a" and "b",
  // so the comparison follows character codes rather than ignoring case.
  s.grid.SetListMode(true);
  s.grid.SetItemText(1, 1, L"b");
  s.grid.SetItemText(2, 1, L"C");
  s.grid.SetItemText(3, 1, L"a");
  s.grid.OnFixedRowClick(CCellID(0, 1));
  EXPECT_EQ(Text(s.grid, 1, 1) + Text(s.grid, 2, 1) + Text(s.grid, 3, 1), "Cab");  // case-sensitive
  // Row 2, which held "C", moved to row 1 whole, so its column 0 reads "r2c0".
  EXPECT_EQ(Text(s.grid, 1, 0), "r2c0");  // whole rows move
  s.grid.OnFixedRowClick(CCellID(0, 1));
  EXPECT_EQ(Text(s.grid, 1, 1) + Text(s.grid, 2, 1) + Text(s.grid, 3, 1), "baC");
  EXPECT_EQ(Text(s.grid, 0, 1), "r0c1");
}

// Lines are delta x lines / 120, truncated toward zero. For example, 60 x 3 / 120 = 1.5 gives 1,
// and 30 x 3 / 120 = 0.75 gives 0. A zero line count gives 0. The all-ones line count switches to
// pages, counted as delta / 120, so 240 gives 2 and -119 gives 0.
TEST(GridModelWheel, StepsPerDelta) {
  struct Case { int delta; DWORD lines; int count; bool pages; };
  const Case cases[] = {{120, 3, 3, false},  {-240, 3, -6, false}, {60, 3, 1, false},   {-60, 3, -1, false},
                        {40, 3, 1, false},   {30, 3, 0, false},    {120, 0, 0, false},  {240, 0xFFFFFFFF, 2, true},
                        {-119, 0xFFFFFFFF, 0, true}, {120, 10, 10, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.delta);
    GridModel::WheelSteps s = GridModel::WheelScroll(k.delta, k.lines);
    EXPECT_EQ(s.count, k.count);
    EXPECT_EQ(s.pages, k.pages);
  }
}

TEST(GridModelWheel, LinesComeFromTheMachineDesktopKey) {
  {
    // Removes the machine-wide value if present, so the read falls back to 3.
    RegistryKey key(L"Control Panel\\Desktop", HKEY_LOCAL_MACHINE);
    if (key.open(KEY_ALL_ACCESS)) key.deleteValue(L"WheelScrollLines");
  }
  EXPECT_EQ(GridModel::ReadWheelScrollLines(), 3u);
  RegistryKey key(L"Control Panel\\Desktop", HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setDWORDValue(L"WheelScrollLines", 7));
  EXPECT_EQ(GridModel::ReadWheelScrollLines(), 7u);
  RegistryKey user(L"Control Panel\\Desktop", HKEY_CURRENT_USER);
  ASSERT_TRUE(user.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(user.setDWORDValue(L"WheelScrollLines", 1));
  // A per-user value of 1 does not change the answer. Only the machine-wide key is read.
  EXPECT_EQ(GridModel::ReadWheelScrollLines(), 7u);
}

// The spare width (client minus total) is split evenly, and the remainder goes to the first
// columns. For example, +10 over 3 columns gives +4, +3, +3, and -10 gives -4, -3, -3. A width
// that would go negative is clamped at 0, and the lost amount is not passed on to the other
// columns.
TEST(GridModelFit, SpreadsTheSpareWidthAndClampsAtZero) {
  struct Case { std::vector<int> widths; int client; std::vector<unsigned> expected; };
  const Case cases[] = {
      {{30, 30, 30}, 100, {34, 33, 33}},
      {{30, 30, 30}, 80, {26, 27, 27}},
      {{30, 30, 30}, 90, {30, 30, 30}},
      {{30, 30, 30}, 91, {31, 30, 30}},
      {{100, 2, 0}, 30, {76, 0, 0}},  // 2 - 24 and 0 - 24 would go below 0
      {{5}, 0, {0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.client);
    GridModel g(1, static_cast<int>(k.widths.size()), 1, 0);
    for (size_t i = 0; i < k.widths.size(); ++i) g.SetColumnWidth(static_cast<int>(i), k.widths[i]);
    g.ExpandColumnsToFit(k.client);
    std::vector<unsigned> got;
    for (size_t i = 0; i < k.widths.size(); ++i) got.push_back(g.GetColumnWidth(static_cast<int>(i)));
    EXPECT_EQ(got, k.expected);
  }
  // With no columns, fitting changes nothing. A negative width or a column past the end is
  // refused.
  GridModel none;
  none.ExpandColumnsToFit(100);
  EXPECT_EQ(none.GetVirtualWidth(), 0);
  GridModel g(1, 1, 0, 0);
  EXPECT_FALSE(g.SetColumnWidth(0, -1));
  EXPECT_FALSE(g.SetColumnWidth(1, 5));
}

// Text over 200 characters is cut to 200, and the warning callback runs once. The length is
// counted in wide characters, so 201 copies of 'é' still gives 200. RETURN yields 0, one
// ENDLABELEDIT is sent, and the cell is marked modified, even for empty text, because it differs
// from "r1c1".
TEST(GridModelEdit, EndOfEditStoresAndCuts) {
  struct Case { int length; bool warned; int stored; };
  const Case cases[] = {{200, false, 200}, {201, true, 200}, {5000, true, 200}, {0, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    Recorded t(2, 2, 1, 0);
    int warnings = 0;
    std::wstring text(k.length, L'é');
    int next = t.grid.OnEndEditRecord(1, 1, CString(text.c_str()), VK_RETURN, [&] { ++warnings; });
    EXPECT_EQ(next, 0);
    EXPECT_EQ(warnings, k.warned ? 1 : 0);
    EXPECT_EQ(t.grid.GetItemText(1, 1).GetLength(), k.stored);
    EXPECT_EQ(t.grid.GetItemState(1, 1) & GVIS_MODIFIED, GVIS_MODIFIED);
    EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_ENDLABELEDIT, 1, 1}}));
  }
  Recorded same(2, 2, 1, 0);
  // Ending with the cell's current text leaves the cell and the grid unmodified. A null warning
  // callback is accepted.
  same.grid.OnEndEditRecord(1, 1, L"r1c1", VK_ESCAPE, nullptr);
  EXPECT_EQ(same.grid.GetItemState(1, 1) & GVIS_MODIFIED, 0u);
  EXPECT_FALSE(same.grid.GetModified());
  same.grid.OnEndEditCell(1, 1, L"R1C1", nullptr);  // case-sensitive comparison
  EXPECT_TRUE(same.grid.GetModified());
}

TEST(GridModelEdit, NavigationKeysMoveAndEditOn) {
  Recorded t(3, 2, 1, 0);
  t.grid.SetFocusCell(1, 1);
  t.sent.clear();
  // TAB returns VK_TAB and moves the focus to the next cell, wrapping to column 0 of row 2 because
  // there are no fixed columns. The end-edit notification is sent before the focus pair.
  EXPECT_EQ(t.grid.OnEndEditRecord(1, 1, L"x", VK_TAB, nullptr), VK_TAB);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 0));
  EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_ENDLABELEDIT, 1, 1}, {GVN_SELCHANGING, 1, 1}, {GVN_SELCHANGED, 2, 0}}));
  t.grid.SetFocusCell(2, 1);
  // From the last cell, TAB finds no next cell, so 0 is returned and no further edit follows.
  EXPECT_EQ(t.grid.OnEndEditRecord(2, 1, L"y", VK_TAB, nullptr), 0);  // last cell: nothing to edit next
  EXPECT_EQ(t.grid.OnEndEditRecord(2, 1, L"y", VK_UP, nullptr), VK_UP);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
}

// Read-only cells, rows outside the grid, and calls whose third argument is false are all refused
// without any notification. So is any cell while the grid is not editable. A successful start
// sends BEGINLABELEDIT for the cell.
TEST(GridModelEdit, BeginEditRefusals) {
  Recorded t(3, 2, 1, 0);
  t.grid.SetItemState(2, 1, GVIS_READONLY);
  EXPECT_FALSE(t.grid.BeginEdit(2, 1));
  EXPECT_FALSE(t.grid.BeginEdit(3, 0));
  EXPECT_FALSE(t.grid.BeginEdit(1, 1, false));
  EXPECT_TRUE(t.sent.empty());
  t.grid.SetEditable(false);
  EXPECT_FALSE(t.grid.BeginEdit(1, 1));
  EXPECT_TRUE(t.sent.empty());
  t.grid.SetEditable(true);
  EXPECT_TRUE(t.grid.BeginEdit(1, 1));
  EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_BEGINLABELEDIT, 1, 1}}));
}

// From the focus at (1,0), the focus moves into (1,1) only when that cell's text has at most one
// character. The move sends the usual focus pair and clears the old cell's focused bit.
TEST(GridModelEdit, ListChoiceMovesIntoAShortNextCell) {
  struct Case { const wchar_t* next; bool moves; };
  const Case cases[] = {{L"", true}, {L"x", true}, {L"xy", false}};
  for (const Case& k : cases) {
    Recorded t(2, 2, 1, 0);
    t.grid.SetItemText(1, 1, k.next);
    t.grid.SetFocusCell(1, 0);
    t.sent.clear();
    EXPECT_EQ(t.grid.MoveAfterListChoice(), k.moves);
    if (k.moves) {
      EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
      EXPECT_EQ(t.sent, (std::vector<Record>{{GVN_SELCHANGING, 1, 0}, {GVN_SELCHANGED, 1, 1}}));
      EXPECT_EQ(t.grid.GetItemState(1, 0) & GVIS_FOCUSED, 0u);
    } else {
      EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 0));
    }
  }
}

// With one fixed row, marking (1,0) sets the grid's modified flag but not the cell's bit, while
// (2,2) gets its bit. Clearing the flag also clears the cells' bits.
TEST(GridModelModified, OnlyInnerCellsAreMarked) {
  GridModel g(3, 3, 1, 0);
  g.SetModified(true, 1, 0);
  EXPECT_EQ(g.GetItemState(1, 0) & GVIS_MODIFIED, 0u);
  EXPECT_TRUE(g.GetModified());
  g.SetModified(true, 2, 2);
  EXPECT_EQ(g.GetItemState(2, 2) & GVIS_MODIFIED, GVIS_MODIFIED);
  g.SetModified(false);
  EXPECT_FALSE(g.GetModified());
  EXPECT_EQ(g.GetItemState(2, 2) & GVIS_MODIFIED, 0u);
}


// Orders by item data; `data` is the divisor, so rows whose data fall in the same bucket compare equal.
int ByBucket(LPARAM a, LPARAM b, LPARAM data) { return static_cast<int>(a / data) - static_cast<int>(b / data); }

// Rows 1-5 are sorted by the item data in column 1. With divisor 100 every value falls in bucket 0
// and compares equal, so only the set of values is checked.
TEST(GridModelSort, CompareFunctionOrdersWholeNonFixedRows) {
  struct Case { bool ascending; LPARAM divisor; std::vector<LPARAM> expected; };
  const Case cases[] = {
      {true, 1, {3, 9, 14, 27, 40}},
      {false, 1, {40, 27, 14, 9, 3}},
      {true, 100, {}},  // one bucket: every row compares equal, the set of rows stays whole
  };
  const LPARAM data[] = {27, 3, 40, 9, 14};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ascending);
    Recorded t(6, 2, 1, 0);
    for (int r = 1; r <= 5; ++r) {
      t.grid.SetItemData(r, 1, data[r - 1]);
      // Each row's height is set equal to its data so that the height check after sorting shows
      // the heights moved with their rows.
      t.grid.SetRowHeight(r, static_cast<int>(data[r - 1]));
    }
    t.grid.SetItemData(0, 1, 1000);
    t.grid.SetFocusCell(2, 1);
    t.grid.SetSelectedRange(1, 0, 2, 1);
    EXPECT_TRUE(t.grid.SortItems(ByBucket, 1, k.ascending, k.divisor));
    std::vector<LPARAM> order;
    for (int r = 1; r <= 5; ++r) {
      order.push_back(t.grid.GetItemData(r, 1));
      EXPECT_EQ(t.grid.GetRowHeight(r), static_cast<UINT>(order.back()));  // heights travel with the rows
      // Finds the data's original row. For example, value 3 sat at data index 1, so it came from
      // row 2 and column 0 must read "r2c0".
      EXPECT_EQ(Text(t.grid, r, 0), "r" + std::to_string(std::find(data, data + 5, order.back()) - data + 1) + "c0");
    }
    if (k.expected.empty()) {
      std::sort(order.begin(), order.end());
      EXPECT_EQ(order, (std::vector<LPARAM>{3, 9, 14, 27, 40}));
    } else {
      EXPECT_EQ(order, k.expected);
    }
    EXPECT_EQ(t.grid.GetItemData(0, 1), 1000);  // the heading row stays
    // A sort clears both the focus and the selection, and the selection reads as the empty form
    // (row count, column count, -1, -1).
    EXPECT_EQ(t.grid.GetFocusCell(), CCellID());
    EXPECT_EQ(t.grid.GetSelectedCellRange(), CCellRange(6, 2, -1, -1));
  }
}

// A null compare function and a column outside 0-1 are refused, leaving the data and focus as they
// were. A grid with only fixed rows has nothing to sort and reports success.
TEST(GridModelSort, NoFunctionOrBadColumnChangesNothing) {
  Recorded t(3, 2, 1, 0);
  t.grid.SetItemData(1, 0, 2);
  t.grid.SetItemData(2, 0, 1);
  t.grid.SetFocusCell(1, 1);
  EXPECT_FALSE(t.grid.SortItems(nullptr, 0, true, 1));
  EXPECT_FALSE(t.grid.SortItems(ByBucket, 2, true, 1));
  EXPECT_FALSE(t.grid.SortItems(ByBucket, -1, true, 1));
  EXPECT_EQ(t.grid.GetItemData(1, 0), 2);
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
  Recorded empty(1, 1, 1, 0);  // only fixed rows
  EXPECT_TRUE(empty.grid.SortItems(ByBucket, 0, true, 1));
}

// Row 0 is fixed but still takes its share. Going to 70 adds 10 as +4, +3, +3. Going to 50 then
// takes 20 as -6 each, with the remainder -2 going to the first two rows, giving 17, 16, 17.
TEST(GridModelFit, RowsTakeTheSpareHeight) {
  GridModel g(3, 1, 1, 0);
  for (int r = 0; r < 3; ++r) g.SetRowHeight(r, 20);
  g.ExpandRowsToFit(70);
  EXPECT_EQ(std::vector<UINT>({g.GetRowHeight(0), g.GetRowHeight(1), g.GetRowHeight(2)}),
            (std::vector<UINT>{24, 23, 23}));
  g.ExpandRowsToFit(50);
  EXPECT_EQ(std::vector<UINT>({g.GetRowHeight(0), g.GetRowHeight(1), g.GetRowHeight(2)}),
            (std::vector<UINT>{17, 16, 17}));
}

// The trace log as it stands now.
std::string TraceText() {
  // Reads the whole trace file each time. Callers compare sizes from before and after a call to
  // isolate what that call appended.
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A broken assertion is traced with the control's own expression text and the call goes on with its
// out-of-range answer: negative counts, and accessors on a row or column outside the grid.
TEST(GridModelCells, BrokenAssertionsAreTracedAndTheCallGoesOn) {
  // Each broken precondition must append a line quoting its expression. The call still returns its
  // out-of-range answer: false, 0 or -1.
  Recorded t(3, 2, 1, 0);
  struct Case { const char* expression; std::function<bool()> call; };
  const Case cases[] = {
      {"nRows >= 0", [&] { return !t.grid.SetRowCount(-1); }},
      {"nCols >= 0", [&] { return !t.grid.SetColumnCount(-2); }},
      {"nFixedRows >= 0", [&] { return !t.grid.SetFixedRowCount(-1); }},
      {"nFixedCols >= 0", [&] { return !t.grid.SetFixedColumnCount(-1); }},
      {"nRow >= 0 && nRow < m_nRows", [&] { return !t.grid.SetItemText(3, 0, L"x"); }},
      {"nRow >= 0 && nRow < m_nRows", [&] { return t.grid.GetItemData(-1, 0) == 0; }},
      {"nCol >= 0 && nCol < m_nCols", [&] { return t.grid.GetItemImage(1, 2) == -1; }},
      {"nCol >= 0 && nCol < m_nCols", [&] { return !t.grid.SetItemState(1, 7, GVIS_READONLY); }},
      {"nCol >= 0 && nCol < m_nCols", [&] {
         GV_ITEM item;
         item.row = 1;
         item.col = 5;
         item.mask = GVIF_TEXT;
         return !t.grid.SetItem(&item) && !t.grid.GetItem(&item);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    // The length taken before the call lets substr keep only the text that this call added.
    const size_t before = TraceText().size();
    EXPECT_TRUE(k.call());
    const std::string added = TraceText().substr(before);
    EXPECT_NE(added.find(std::string("ASSERT(") + k.expression + ") false at GridCtrl:"), std::string::npos) << added;
  }
  // The refused calls left the row count and the cell texts unchanged.
  EXPECT_EQ(t.grid.GetRowCount(), 3);
  EXPECT_EQ(Text(t.grid, 1, 1), "r1c1");
  const size_t before = TraceText().size();  // a cell inside the grid traces nothing
  EXPECT_TRUE(t.grid.SetItemText(2, 1, L"y"));
  EXPECT_EQ(TraceText().size(), before);
}

// A row or column inserted among the fixed ones leaves the fixed counts as they were: the inserted one is fixed
// and the last fixed one before it no longer is.
TEST(GridModelRows, InsertingAmongTheFixedKeepsTheFixedCounts) {
  // Inserting at index 0 with one fixed row keeps one fixed row. The new row is row 0, and the old
  // row 0 shifts down to become an ordinary row. Inserting a column at index 0 works the same way,
  // and the column's heading text goes to row 0.
  Recorded t(3, 3, 1, 1);
  EXPECT_EQ(t.grid.InsertRow(L"new", 0), 0);
  EXPECT_EQ(t.grid.GetFixedRowCount(), 1);
  EXPECT_EQ(t.grid.GetRowCount(), 4);
  EXPECT_EQ(Text(t.grid, 0, 0), "new");
  EXPECT_EQ(Text(t.grid, 1, 1), "r0c1");
  EXPECT_FALSE(t.grid.IsCellFixed(1, 1));
  EXPECT_EQ(t.grid.InsertColumn(L"col", DT_LEFT, 0), 0);
  EXPECT_EQ(t.grid.GetFixedColumnCount(), 1);
  EXPECT_EQ(t.grid.GetColumnCount(), 4);
  EXPECT_EQ(Text(t.grid, 0, 0), "col");
  EXPECT_FALSE(t.grid.IsCellFixed(1, 1));
}

}  // namespace AM_UNITY_ID
}  // namespace
