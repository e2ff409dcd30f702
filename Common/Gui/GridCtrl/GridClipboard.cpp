// Clipboard text of the grid control.
#include "Common/Gui/GridCtrl/GridClipboard.h"

#include <vector>

// Walks the bounding range of the selection. A cell inside the range that is not selected adds
// nothing, but still gets its tab separator. A 2x2 range with "a" selected top left and an empty
// selected cell bottom right gives "a\t\n\t ".
std::optional<CString> GridClipboard::CopyText(const GridModel& grid) {
  const std::optional<CCellRange> selected = grid.SelectedRangeInGrid();
  if (!selected) return std::nullopt;
  const CCellRange& range = *selected;
  CString out;
  for (int r = range.minRow; r <= range.maxRow; ++r) {
    for (int c = range.minCol; c <= range.maxCol; ++c) {
      if (grid.GetItemState(r, c) & GVIS_SELECTED) {
        CString text = grid.GetItemText(r, c);
        // An empty selected cell is written as " ", so pasting the text back still sees a cell
        // there.
        out += text.IsEmpty() ? CString(L" ") : text;
      }
      if (c != range.maxCol) out += L'\t';
    }
    if (r != range.maxRow) out += L'\n';
  }
  return out;
}

// The non-empty cells of one line.
static std::vector<CString> SplitCells(const CString& line) {
  std::vector<CString> cells;
  CString current;
  for (int i = 0; i < line.GetLength(); ++i) {
    wchar_t ch = line.GetAt(i);
    if (ch == L'\t' || ch == L',' || ch == L'\n') {
      if (!current.IsEmpty()) cells.push_back(current);
      current.Empty();
    } else {
      current += ch;
    }
  }
  if (!current.IsEmpty()) cells.push_back(current);
  return cells;
}

bool GridClipboard::PasteText(GridModel& grid, int row, int col, const CString& text) {
  if (!grid.IsValid(row, col) || !grid.IsCellEditable(row, col)) return false;
  int lineNo = 0;
  int start = 0;
  while (start < text.GetLength()) {
    int end = text.Find(L'\n', start);
    bool endsWithFeed = end >= 0;
    // The line excludes its '\n'. The last piece of text, with no feed after it, is taken up to
    // the end of the text.
    CString line = text.Mid(start, (endsWithFeed ? end : text.GetLength()) - start);
    start = endsWithFeed ? end + 1 : text.GetLength();
    // An empty line before a feed becomes " ". Its one cell, trimmed to empty, clears the start
    // column of that row, and the line still counts as a row.
    if (line.IsEmpty() && endsWithFeed) line = L" ";
    std::vector<CString> cells = SplitCells(line);
    for (size_t j = 0; j < cells.size(); ++j) {
      int r = row + lineNo, c = col + static_cast<int>(j);
      // Cells past the grid's last row or column are skipped; the rest of the line is still
      // written.
      if (!grid.IsValid(r, c)) continue;
      grid.Notify(GVN_BEGINLABELEDIT, r, c);
      CString value = cells[j];
      // Trimming also removes the '\r' of "\r\n" line ends.
      value.Trim();
      grid.SetItemText(r, c, value);
      grid.SetModified(true, r, c);
      grid.Notify(GVN_ENDLABELEDIT, r, c);
      // Each written cell is left unselected.
      grid.SetItemState(r, c, grid.GetItemState(r, c) & ~GVIS_SELECTED);
    }
    ++lineNo;
  }
  // True whenever the start cell qualified, even if no cell was written.
  return true;
}
