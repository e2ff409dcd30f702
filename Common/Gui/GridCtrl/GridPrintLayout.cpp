// Layout of a printed grid: pages and header titles.
#include "Common/Gui/GridCtrl/GridPrintLayout.h"

#include <algorithm>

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

GridPrintLayout::HeaderTitles GridPrintLayout::PlaceHeaderTitles(long left, long right, long applicationWidth,
                                                                 long windowWidth, long gap) {
  HeaderTitles titles{};
  // When both cannot be whole, the window title keeps what the application title leaves of the line, but
  // never more than half of it.
  if (windowWidth > 0 && applicationWidth + gap + windowWidth > right - left)
    applicationWidth = std::min(applicationWidth, std::max(right - left - gap - windowWidth, (right - left - gap) / 2));
  titles.application = Span{std::max(left, right - applicationWidth), right};
  long room = applicationWidth > 0 ? titles.application.left - gap : right;
  long start = left + (right - left - windowWidth) / 2;
  start = std::max(left, std::min(start, room - windowWidth));
  titles.window = Span{start, std::max(start, std::min(start + windowWidth, room))};
  return titles;
}
