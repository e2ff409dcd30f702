// Clipboard text of the grid: copying the selection, pasting from a start cell, and cut, with the notifications
// each change sends.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridClipboard.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Record = std::tuple<int, int, int>;

// Each notification the model raises is appended as (code, row, col), so tests can compare the
// exact order.
struct Recorded {
  GridModel grid;
  std::vector<Record> sent;
  Recorded(int rows, int cols) : grid(rows, cols, 1, 0) {
    grid.SetNotifySink([this](int code, int row, int col) { sent.emplace_back(code, row, col); });
  }
};

std::wstring W(const CString& s) { return std::wstring(s.GetString()); }

TEST(GridClipboardCopy, SelectionTextWithSpaceForEmptyCells) {
  Recorded t(3, 3);
  const wchar_t* texts[2][3] = {{L"a", L"", L"c"}, {L"d", L"e", L"f"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) t.grid.SetItemText(r + 1, c, texts[r][c]);
  t.grid.SetSelectedRange(1, 0, 2, 2);
  auto text = GridClipboard::CopyText(t.grid);
  ASSERT_TRUE(text.has_value());
  // An empty cell is copied as one space; cells are joined by tabs, rows by newlines, with no
  // trailing newline.
  EXPECT_EQ(W(*text), L"a\t \tc\nd\te\tf");

  t.grid.ClearSelection();
  EXPECT_FALSE(GridClipboard::CopyText(t.grid).has_value());
  // Copying sends no notifications.
  EXPECT_TRUE(t.sent.empty());
}

TEST(GridClipboardPaste, LinesAndCells) {
  struct Case { const wchar_t* text; std::vector<std::tuple<int, int, std::wstring>> cells; };
  // Comma or tab separates cells, spaces around a value are trimmed, \r\n is one break, an empty
  // line gives an empty cell; text past the grid's edge is dropped, so "4" beyond column 3 and "7"
  // beyond row 3 are lost.
  const Case cases[] = {
      {L"1,2\n3", {{1, 1, L"1"}, {1, 2, L"2"}, {2, 1, L"3"}}},
      {L" x \t,\ty\r\nz", {{1, 1, L"x"}, {1, 2, L"y"}, {2, 1, L"z"}}},
      {L"\n4", {{1, 1, L""}, {2, 1, L"4"}}},
      {L"1,2,3,4\n5\n6\n7", {{1, 1, L"1"}, {1, 2, L"2"}, {1, 3, L"3"}, {2, 1, L"5"}, {3, 1, L"6"}}},
      {L"Zürich\t東京", {{1, 1, L"Zürich"}, {1, 2, L"東京"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(CStringA(k.text).GetString()));
    Recorded t(4, 4);
    t.grid.SetSelectedRange(1, 1, 3, 3);
    ASSERT_TRUE(GridClipboard::PasteText(t.grid, 1, 1, k.text));
    std::vector<Record> expected;
    for (auto& [r, c, v] : k.cells) {
      EXPECT_EQ(W(t.grid.GetItemText(r, c)), v) << r << "," << c;
      // Each pasted cell is marked modified and loses the selection set above.
      EXPECT_EQ(t.grid.GetItemState(r, c) & (GVIS_MODIFIED | GVIS_SELECTED), GVIS_MODIFIED);
      // Every written cell sends a begin/end edit pair, in the order written.
      expected.emplace_back(GVN_BEGINLABELEDIT, r, c);
      expected.emplace_back(GVN_ENDLABELEDIT, r, c);
    }
    EXPECT_EQ(t.sent, expected);
    EXPECT_TRUE(t.grid.GetModified());
  }
}

TEST(GridClipboardPaste, RefusedStartCells) {
  Recorded t(3, 3);
  // Refused: a read-only start cell, row 3 of a three-row grid, a negative row and a grid not
  // editable; none writes, notifies or sets the modified flag.
  t.grid.SetItemState(1, 1, GVIS_READONLY);
  EXPECT_FALSE(GridClipboard::PasteText(t.grid, 1, 1, L"1,2\n3"));
  EXPECT_FALSE(GridClipboard::PasteText(t.grid, 3, 0, L"1"));
  EXPECT_FALSE(GridClipboard::PasteText(t.grid, -1, 0, L"1"));
  t.grid.SetEditable(false);
  EXPECT_FALSE(GridClipboard::PasteText(t.grid, 2, 2, L"1"));
  EXPECT_TRUE(t.sent.empty());
  EXPECT_FALSE(t.grid.GetModified());
  EXPECT_TRUE(t.grid.GetItemText(1, 2).IsEmpty());
  // A read-only target other than the start cell is written.
  t.grid.SetEditable(true);
  // Only the start cell is checked: the paste from (1,0) writes "q" into read-only (1,1).
  EXPECT_TRUE(GridClipboard::PasteText(t.grid, 1, 0, L"p,q"));
  EXPECT_EQ(W(t.grid.GetItemText(1, 1)), L"q");
}

TEST(GridClipboardCut, SkipsReadOnlyCells) {
  Recorded t(3, 3);
  for (int r = 1; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.grid.SetItemText(r, c, L"v");
  t.grid.SetItemState(1, 1, GVIS_READONLY);
  t.grid.SetSelectedRange(1, 1, 2, 2);
  t.grid.CutSelectedText();
  EXPECT_EQ(W(t.grid.GetItemText(1, 1)), L"v");
  EXPECT_EQ(t.grid.GetItemState(1, 1) & GVIS_READONLY, GVIS_READONLY);
  // -175 and -176 are GVN_BEGINLABELEDIT and GVN_ENDLABELEDIT; read-only (1,1) gets no pair.
  EXPECT_EQ(t.sent, (std::vector<Record>{{-175, 1, 2}, {-176, 1, 2}, {-175, 2, 1}, {-176, 2, 1}, {-175, 2, 2},
                                          {-176, 2, 2}}));
  for (auto [r, c] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {2, 2}}) {
    EXPECT_TRUE(t.grid.GetItemText(r, c).IsEmpty());
    // The state is exactly GVIS_MODIFIED: the selection bit is cleared too.
    EXPECT_EQ(t.grid.GetItemState(r, c), GVIS_MODIFIED);
  }
  EXPECT_EQ(W(t.grid.GetItemText(2, 0)), L"v");
  t.sent.clear();
  t.grid.SetSelectedRange(2, 0, 2, 0);
  t.grid.SetEditable(false);
  // A grid that is not editable cuts nothing and sends nothing.
  t.grid.CutSelectedText();
  EXPECT_TRUE(t.sent.empty());
}

}  // namespace AM_UNITY_ID
}  // namespace
