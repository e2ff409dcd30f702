// The value types of the grid control: a cell record, the two coordinate types, the record through which callers
// set several attributes of a cell at once, and the notification codes the grid sends to its parent.
// Everything here is plain data, owned by whoever holds it.
#pragma once

#include <cstdint>

#include "platform/afx/CString.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/UiTypes.h"

#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000u
#endif

// Cell state bits.
constexpr UINT GVIS_FOCUSED = 0x01;
constexpr UINT GVIS_SELECTED = 0x02;
constexpr UINT GVIS_DROPHILITED = 0x04;
constexpr UINT GVIS_READONLY = 0x08;
constexpr UINT GVIS_MODIFIED = 0x20;

// GV_ITEM mask bits; any mask of 0x80 or more copies the font.
constexpr UINT GVIF_TEXT = 0x01;
constexpr UINT GVIF_IMAGE = 0x02;
constexpr UINT GVIF_PARAM = 0x04;
constexpr UINT GVIF_STATE = 0x08;
constexpr UINT GVIF_BKCLR = 0x10;
constexpr UINT GVIF_FGCLR = 0x20;
constexpr UINT GVIF_FORMAT = 0x40;
constexpr UINT GVIF_FONT = 0x80;

// Notification codes sent to the grid's parent (row and column follow the header).
constexpr int GVN_SELCHANGING = -100;
constexpr int GVN_SELCHANGED = -101;
constexpr int GVN_BEGINLABELEDIT = -175;
constexpr int GVN_ENDLABELEDIT = -176;

// Control id of every in-place editor.
constexpr int IDC_INPLACE_CONTROL = 8;

// First key of an edit started by a click.
constexpr int kGridClickKey = VK_LBUTTON;

struct CCellID {
  int32_t row = -1;
  int32_t col = -1;
  CCellID() = default;
  CCellID(int32_t r, int32_t c) : row(r), col(c) {}
  bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
  bool operator!=(const CCellID& o) const { return !(*this == o); }
};

struct CCellRange {
  int32_t minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
  CCellRange() = default;
  CCellRange(int32_t r0, int32_t c0, int32_t r1, int32_t c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
  int64_t Count() const { return int64_t(maxRow - minRow + 1) * (maxCol - minCol + 1); }
  bool IsValidFor(int32_t rows, int32_t cols) const {
    return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && maxRow < rows && maxCol < cols &&
           minRow <= maxRow && minCol <= maxCol;
  }
  bool Contains(int32_t r, int32_t c) const { return r >= minRow && r <= maxRow && c >= minCol && c <= maxCol; }
  bool operator==(const CCellRange& o) const = default;
};

struct CGridCell {
  UINT state = 0;
  UINT format = 0;
  CString text;
  int32_t image = -1;
  COLORREF bkColor = CLR_DEFAULT;
  COLORREF fgColor = CLR_DEFAULT;
  LOGFONT font{};
  LPARAM lParam = 0;
};

struct GV_ITEM {
  int32_t row = 0;
  int32_t col = 0;
  UINT mask = 0;
  UINT state = 0;
  UINT format = 0;
  CString text;
  int32_t image = -1;
  COLORREF bkColor = CLR_DEFAULT;
  COLORREF fgColor = CLR_DEFAULT;
  LPARAM lParam = 0;
  LOGFONT font{};
};
