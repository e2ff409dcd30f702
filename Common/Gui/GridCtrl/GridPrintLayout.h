// Pagination of a printed grid: which non-fixed rows go on which page, given the row heights and the usable
// height of a page. Every page takes at least one row (a taller row is clipped), so no row is ever lost.
#pragma once

#include <vector>

class GridPrintLayout {
 public:
  GridPrintLayout(const std::vector<unsigned>& rowHeights, int fixedRows, long usableHeight);
  int PageCount() const { return static_cast<int>(firstRows_.size()); }
  // First row and one past the last row of page `page` (counted from 1).
  int FirstRow(int page) const;
  int EndRow(int page) const;

 private:
  std::vector<int> firstRows_;
  int rowCount_ = 0;
};
