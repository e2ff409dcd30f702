// The grid's clipboard text: copying the selection as text ("\t" between cells, "\n" between rows, " " for an
// empty selected cell) and pasting such text from a start cell. Works on the model only; the binding moves the
// text to and from the system clipboard.
#pragma once

#include <optional>

#include "Common/Gui/GridCtrl/GridModel.h"

class GridClipboard {
 public:
  // The selection's text, or nothing when no cell is selected.
  static std::optional<CString> CopyText(const GridModel& grid);
  // Writes `text` from (row, col): lines to rows, cells split at runs of tab, comma or line feed. False, changing
  // nothing, when the start cell is invalid or read-only or the grid is not editable.
  static bool PasteText(GridModel& grid, int row, int col, const CString& text);
};
