// Pagination of a printed grid.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Common/Gui/GridCtrl/GridPrintLayout.h"

namespace {

// Each case splits the rows after the fixed ones into pages of at most `usable` height, and a row
// that would push the sum past it starts the next page. In "sixty rows", 61 rows of 10 under 95
// take nine rows a page (90 fits, 100 does not): pages 1 to 10, 10 to 19 and so on, with the last
// six rows on 55 to 61, seven pages in all.
TEST(GridPrintLayout, RowsPerPage) {
  struct Case {
    const char* name;
    std::vector<unsigned> heights;
    // Count of leading rows left out of the pages: heights[0] of 20 is never added, or 20 + 10
    // would already pass 30 in "fits one page".
    int fixed;
    long usable;
    // The end row is one past the page's last row.
    std::vector<std::pair<int, int>> pages;  // first row, end row
  };
  const Case cases[] = {
      {"fits one page", {20, 10, 10, 10}, 1, 30, {{1, 4}}},
      {"splits when the sum would exceed", {20, 10, 10, 10, 10}, 1, 30, {{1, 4}, {4, 5}}},
      {"exact fit stays", {20, 15, 15, 15}, 1, 30, {{1, 3}, {3, 4}}},
      {"tall row takes a page alone", {20, 10, 100, 10}, 1, 30, {{1, 2}, {2, 3}, {3, 4}}},
      {"every row too tall", {20, 50, 50}, 1, 30, {{1, 2}, {2, 3}}},
      {"no non-fixed rows", {20}, 1, 30, {}},
      {"sixty rows", std::vector<unsigned>(61, 10), 1, 95, {{1, 10}, {10, 19}, {19, 28}, {28, 37}, {37, 46},
                                                            {46, 55}, {55, 61}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GridPrintLayout layout(k.heights, k.fixed, k.usable);
    ASSERT_EQ(layout.PageCount(), static_cast<int>(k.pages.size()));
    for (int p = 1; p <= layout.PageCount(); ++p) {
      EXPECT_EQ(layout.FirstRow(p), k.pages[p - 1].first);
      EXPECT_EQ(layout.EndRow(p), k.pages[p - 1].second);
    }
    // Page numbers outside 1..PageCount are expected to give the row count.
    EXPECT_EQ(layout.FirstRow(layout.PageCount() + 1), static_cast<int>(k.heights.size()));
    EXPECT_EQ(layout.EndRow(0), static_cast<int>(k.heights.size()));
  }
}

}  // namespace

namespace {

// The header line from 0 to 100 with a gap of 4: the window title centred when it clears the application
// title, else moved left, else cut at the left edge; a long application title leaves room for the other.
TEST(GridPrintLayout, HeaderTitlesNeverOverlap) {
  struct Case {
    const char* name;
    long application, window;
    GridPrintLayout::Span app, win;
  };
  const Case cases[] = {
      {"short titles: centred and right", 20, 20, {80, 100}, {40, 60}},
      {"centred would reach the other", 30, 40, {70, 100}, {26, 66}},
      {"too long: cut at the left edge", 30, 90, {70, 100}, {0, 66}},
      {"no application title", 0, 60, {100, 100}, {20, 80}},
      {"no window title", 30, 0, {70, 100}, {50, 50}},
      {"long application title: cut to leave the window title", 120, 10, {14, 100}, {0, 10}},
      {"both too long: half the line each", 120, 90, {52, 100}, {0, 48}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // In "centred would reach the other", the application title takes 70..100 at the right. The
    // window title of 40, centred, would be 30..70, which passes 66 (70 less the gap), so it moves
    // left to 26..66.
    GridPrintLayout::HeaderTitles t = GridPrintLayout::PlaceHeaderTitles(0, 100, k.application, k.window, 4);
    EXPECT_EQ(t.application.left, k.app.left);
    EXPECT_EQ(t.application.right, k.app.right);
    EXPECT_EQ(t.window.left, k.win.left);
    EXPECT_EQ(t.window.right, k.win.right);
  }
}

}  // namespace
