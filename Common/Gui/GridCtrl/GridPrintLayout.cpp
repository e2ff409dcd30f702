// Pagination of a printed grid.
#include "Common/Gui/GridCtrl/GridPrintLayout.h"

GridPrintLayout::GridPrintLayout(const std::vector<unsigned>& rowHeights, int fixedRows, long usableHeight)
    : rowCount_(static_cast<int>(rowHeights.size())) {
  long used = 0;
  for (int r = fixedRows; r < rowCount_; ++r) {
    long h = static_cast<long>(rowHeights[r]);
    if (firstRows_.empty() || (used > 0 && used + h > usableHeight)) {
      firstRows_.push_back(r);
      used = 0;
    }
    used += h;
  }
}

int GridPrintLayout::FirstRow(int page) const {
  if (page < 1 || page > PageCount()) return rowCount_;
  return firstRows_[page - 1];
}

int GridPrintLayout::EndRow(int page) const {
  if (page < 1 || page > PageCount()) return rowCount_;
  return page == PageCount() ? rowCount_ : firstRows_[page];
}
