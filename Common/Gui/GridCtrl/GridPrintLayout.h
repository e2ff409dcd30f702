// Layout of a printed grid: which non-fixed rows go on which page, given the row heights and the usable height
// of a page (every page takes at least one row, a taller row is clipped, so no row is ever lost); and where the
// header's two titles go on their one line.
#pragma once

#include <vector>

class GridPrintLayout {
 public:
  GridPrintLayout(const std::vector<unsigned>& rowHeights, int fixedRows, long usableHeight);
  int PageCount() const { return static_cast<int>(firstRows_.size()); }
  // First row and one past the last row of page `page` (counted from 1).
  int FirstRow(int page) const;
  int EndRow(int page) const;

  // The header line: the application title against the right edge, the window title centred. A long window
  // title would run into the other one, so it moves left to end `gap` before it, and past the left edge it is
  // cut to what is left; when the two cannot both be whole, the application title is cut to leave the window
  // title at least half the line. A cut title's span is narrower than its text. Spans are [left, right).
  struct Span {
    long left;
    long right;
  };
  struct HeaderTitles {
    Span application;
    Span window;
  };
  static HeaderTitles PlaceHeaderTitles(long left, long right, long applicationWidth, long windowWidth, long gap);

 private:
  std::vector<int> firstRows_;
  int rowCount_ = 0;
};
