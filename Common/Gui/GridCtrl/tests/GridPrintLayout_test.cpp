// Pagination of a printed grid.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Common/Gui/GridCtrl/GridPrintLayout.h"

namespace {

TEST(GridPrintLayout, RowsPerPage) {
  struct Case {
    const char* name;
    std::vector<unsigned> heights;
    int fixed;
    long usable;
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
    EXPECT_EQ(layout.FirstRow(layout.PageCount() + 1), static_cast<int>(k.heights.size()));
    EXPECT_EQ(layout.EndRow(0), static_cast<int>(k.heights.size()));
  }
}

}  // namespace
