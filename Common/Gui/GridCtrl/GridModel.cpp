// The grid control's display-free state and rules.
#include "Common/Gui/GridCtrl/GridModel.h"

#include <algorithm>
#include <climits>
#include <string>

#include "family/qelplatform/RegistryKey.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"

// A broken assertion is traced under the control's own expression text, and the caller goes on.
#define GRID_ASSERT_TEXT(expr, text) \
  do {                               \
    if (!(expr)) Tracer::Assert(text, "GridCtrl", __LINE__); \
  } while (0)

// Counts are applied in this order, and a fixed count larger than the grid grows it, so
// GridModel(0, 0, 1, 1) ends as one fixed row and one fixed column holding a single cell.
GridModel::GridModel(int rows, int cols, int fixedRows, int fixedCols) {
  SetRowCount(rows);
  SetColumnCount(cols);
  SetFixedRowCount(fixedRows);
  SetFixedColumnCount(fixedCols);
}

GridModel::~GridModel() = default;

void GridModel::Notify(int code, int row, int col) const {
  if (notify_) notify_(code, row, col);
}

// Null for any position outside the grid, without the trace CheckedCell adds.
CGridCell* GridModel::Cell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  return cells_[row][col].get();
}

// The cell a caller's accessor names: a row or column outside the grid, or a cell that is not there, is traced
// as a broken assertion and gives none.
CGridCell* GridModel::CheckedCell(int row, int col) const {
  GRID_ASSERT_TEXT(row >= 0 && row < rows_, "nRow >= 0 && nRow < m_nRows");
  GRID_ASSERT_TEXT(col >= 0 && col < cols_, "nCol >= 0 && nCol < m_nCols");
  CGridCell* cell = Cell(row, col);
  // This third check fires only for a position inside the grid whose cell pointer is empty.
  GRID_ASSERT_TEXT(cell || !IsValid(row, col), "pCell");
  return cell;
}

// A new cell copies the format of the cell above it in the same column, so rows added at the
// bottom keep the column's alignment (InsertColumn's format, for instance); a cell in row 0 keeps
// the default format. Its font is the grid's.
std::unique_ptr<CGridCell> GridModel::CreateCell(int row, int col) const {
  auto cell = std::make_unique<CGridCell>();
  if (row > 0 && col < static_cast<int>(cells_[row - 1].size()) && cells_[row - 1][col])
    cell->format = cells_[row - 1][col]->format;
  cell->font = font_;
  return cell;
}

// Every state bit is cleared, focus and selection marks included, while image, data, format,
// colours and font stay.
void GridModel::EmptyCell(CGridCell& cell) {
  cell.state = 0;
  cell.text.Empty();
}

SIZE GridModel::Measure(const CString& text) const {
  // Without a measuring function every text measures as the default cell size, so the insert and
  // auto-size paths then give default widths and heights.
  if (measure_) return measure_(text, font_);
  return SIZE{defaultColWidth_, defaultRowHeight_};
}

// ---- counts ----

bool GridModel::SetRowCount(int rows) {
  GRID_ASSERT_TEXT(rows >= 0, "nRows >= 0");
  if (rows < 0) return false;
  if (rows == rows_) return true;
  // Shrinking clips the fixed count, drops a focus in a removed row without notification and
  // forgets selection entries there; the removed cells go with their rows.
  if (fixedRows_ > rows) fixedRows_ = rows;
  if (focus_.row >= rows) DropFocus();
  std::erase_if(selected_, [rows](const auto& c) { return c.first >= rows; });
  std::erase_if(prevSelected_, [rows](const auto& c) { return c.first >= rows; });
  if (rows < rows_) {
    cells_.resize(rows);
    rowHeights_.resize(rows);
  } else {
    // Rows are appended one at a time so CreateCell finds the row above already built; each gets
    // the default height and a cell for every column.
    for (int r = rows_; r < rows; ++r) {
      cells_.emplace_back();
      rowHeights_.push_back(defaultRowHeight_);
      for (int c = 0; c < cols_; ++c) cells_[r].push_back(CreateCell(r, c));
    }
  }
  rows_ = rows;
  return true;
}

bool GridModel::SetColumnCount(int cols) {
  GRID_ASSERT_TEXT(cols >= 0, "nCols >= 0");
  if (cols < 0) return false;
  if (cols == cols_) return true;
  if (fixedCols_ > cols) fixedCols_ = cols;
  if (focus_.col >= cols) DropFocus();
  std::erase_if(selected_, [cols](const auto& c) { return c.second >= cols; });
  std::erase_if(prevSelected_, [cols](const auto& c) { return c.second >= cols; });
  // Every existing row is cut or extended to the new width; a grid without rows only changes its
  // width list, and the cells come with rows added later.
  for (int r = 0; r < rows_; ++r) {
    if (cols < cols_) {
      cells_[r].resize(cols);
    } else {
      for (int c = cols_; c < cols; ++c) cells_[r].push_back(CreateCell(r, c));
    }
  }
  // New columns take the default width, which InsertColumn then replaces with its heading's
  // measure.
  colWidths_.resize(cols, defaultColWidth_);
  cols_ = cols;
  return true;
}

bool GridModel::SetFixedRowCount(int fixedRows) {
  GRID_ASSERT_TEXT(fixedRows >= 0, "nFixedRows >= 0");
  if (fixedRows < 0) return false;
  // Fixed rows beyond the grid grow it so that every fixed row exists; a focus now inside the
  // fixed band is dropped without notification.
  if (fixedRows > rows_) SetRowCount(fixedRows);
  if (focus_.row >= 0 && focus_.row < fixedRows) DropFocus();
  fixedRows_ = fixedRows;
  return true;
}

bool GridModel::SetFixedColumnCount(int fixedCols) {
  GRID_ASSERT_TEXT(fixedCols >= 0, "nFixedCols >= 0");
  if (fixedCols < 0) return false;
  if (fixedCols > cols_) SetColumnCount(fixedCols);
  if (focus_.col >= 0 && focus_.col < fixedCols) DropFocus();
  fixedCols_ = fixedCols;
  return true;
}

// ---- cell accessors ----

bool GridModel::SetItem(const GV_ITEM* item) {
  // The mask picks which fields are copied; a null item, or a position with no cell (traced), is
  // refused with false.
  if (!item) return false;
  CGridCell* cell = CheckedCell(item->row, item->col);
  if (!cell) return false;
  if (item->mask & GVIF_TEXT) cell->text = item->text;
  if (item->mask & GVIF_IMAGE) cell->image = item->image;
  if (item->mask & GVIF_PARAM) cell->lParam = item->lParam;
  if (item->mask & GVIF_STATE) cell->state = item->state;
  if (item->mask & GVIF_BKCLR) cell->bkColor = item->bkColor;
  if (item->mask & GVIF_FGCLR) cell->fgColor = item->fgColor;
  if (item->mask & GVIF_FORMAT) cell->format = item->format;
  if (item->mask >= GVIF_FONT) cell->font = item->font;
  return true;
}

bool GridModel::GetItem(GV_ITEM* item) const {
  if (!item) return false;
  const CGridCell* cell = CheckedCell(item->row, item->col);
  if (!cell) return false;
  // Text is read through GetItemText, the other fields straight from the cell; fields outside the
  // mask keep the caller's values.
  if (item->mask & GVIF_TEXT) item->text = GetItemText(item->row, item->col);
  if (item->mask & GVIF_IMAGE) item->image = cell->image;
  if (item->mask & GVIF_PARAM) item->lParam = cell->lParam;
  if (item->mask & GVIF_STATE) item->state = cell->state;
  if (item->mask & GVIF_BKCLR) item->bkColor = cell->bkColor;
  if (item->mask & GVIF_FGCLR) item->fgColor = cell->fgColor;
  if (item->mask & GVIF_FORMAT) item->format = cell->format;
  if (item->mask >= GVIF_FONT) item->font = cell->font;
  return true;
}

// Each use defines a Set/Get pair over one cell field: when CheckedCell finds no cell (and traces
// it), the setter gives false and the getter the fallback, -1 for ItemImage and 0 for the rest.
#define GRID_FIELD(Name, Type, field, fallback)                      \
  bool GridModel::Set##Name(int row, int col, Type value) {         \
    CGridCell* cell = CheckedCell(row, col);                        \
    if (!cell) return false;                                        \
    cell->field = value;                                            \
    return true;                                                    \
  }                                                                 \
  Type GridModel::Get##Name(int row, int col) const {               \
    const CGridCell* cell = CheckedCell(row, col);                  \
    return cell ? cell->field : (fallback);                         \
  }

GRID_FIELD(ItemData, LPARAM, lParam, 0)
GRID_FIELD(ItemImage, int, image, -1)
GRID_FIELD(ItemState, UINT, state, 0)
GRID_FIELD(ItemFormat, UINT, format, 0)
GRID_FIELD(ItemBkColor, COLORREF, bkColor, 0)
GRID_FIELD(ItemFgColor, COLORREF, fgColor, 0)
#undef GRID_FIELD

bool GridModel::SetItemText(int row, int col, const CString& text) {
  CGridCell* cell = CheckedCell(row, col);
  if (!cell) return false;
  cell->text = text;
  return true;
}

// Read through Cell, not CheckedCell: a position with no cell gives an empty string and is not
// traced.
CString GridModel::GetItemText(int row, int col) const {
  const CGridCell* cell = Cell(row, col);
  return cell ? cell->text : CString();
}

bool GridModel::SetItemFont(int row, int col, const LOGFONT& font) {
  CGridCell* cell = CheckedCell(row, col);
  if (!cell) return false;
  cell->font = font;
  return true;
}

LOGFONT GridModel::GetItemFont(int row, int col) const {
  const CGridCell* cell = CheckedCell(row, col);
  // A missing cell reads as the grid's font.
  return cell ? cell->font : font_;
}

// ---- metrics ----

UINT GridModel::GetRowHeight(int row) const {
  // UINT_MAX marks a row outside the grid; it is not a usable height. GetColumnWidth does the same
  // for columns.
  return row >= 0 && row < rows_ ? rowHeights_[row] : UINT_MAX;
}

UINT GridModel::GetColumnWidth(int col) const {
  return col >= 0 && col < cols_ ? colWidths_[col] : UINT_MAX;
}

bool GridModel::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rows_ || height < 0) return false;
  rowHeights_[row] = height;
  return true;
}

bool GridModel::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= cols_ || width < 0) return false;
  colWidths_[col] = width;
  return true;
}

// Widths of all columns, fixed ones included; the height sum below likewise covers every row.
long GridModel::GetVirtualWidth() const {
  long sum = 0;
  for (UINT w : colWidths_) sum += w;
  return sum;
}

long GridModel::GetVirtualHeight() const {
  long sum = 0;
  for (UINT h : rowHeights_) sum += h;
  return sum;
}

long GridModel::GetFixedRowHeight() const {
  long sum = 0;
  for (int r = 0; r < fixedRows_; ++r) sum += rowHeights_[r];
  return sum;
}

long GridModel::GetFixedColumnWidth() const {
  long sum = 0;
  for (int c = 0; c < fixedCols_; ++c) sum += colWidths_[c];
  return sum;
}

// Only rows and columns made afterwards, and Measure's fallback, use the new defaults; existing
// sizes stay. The margin is only stored here.
void GridModel::SetDefaultSizes(int rowHeight, int colWidth, int margin) {
  defaultRowHeight_ = rowHeight;
  defaultColWidth_ = colWidth;
  margin_ = margin;
}

// Every cell's font is overwritten, including fonts set per cell through SetItem or SetItemFont.
void GridModel::SetFont(const LOGFONT& font) {
  font_ = font;
  for (auto& row : cells_)
    for (auto& cell : row)
      if (cell) cell->font = font;
}

// ---- rows and columns ----

int GridModel::InsertRow(const CString& heading, int row) {
  // Only -1 appends: an index equal to the row count is refused like any other outside -1..rows-1,
  // and -1 is returned.
  if (row < -1 || row >= rows_) return -1;
  ClearSelection();
  DropFocus();
  // A grid without columns gets one so the heading has a cell to go in.
  if (cols_ == 0) SetColumnCount(1);
  int at = row < 0 ? rows_ : row;
  cells_.insert(cells_.begin() + at, Row());
  rowHeights_.insert(rowHeights_.begin() + at, defaultRowHeight_);
  ++rows_;
  for (int c = 0; c < cols_; ++c) cells_[at].push_back(CreateCell(at, c));
  // Selection entries below the new row move down with their rows.
  std::set<std::pair<int, int>> moved;
  // Example with at = 2: (1, 3) stays, (2, 3) becomes (3, 3) and (5, 0) becomes (6, 0).
  for (auto [r, c] : prevSelected_) moved.insert({r >= at ? r + 1 : r, c});
  prevSelected_ = std::move(moved);
  cells_[at][0]->text = heading;
  // The row's height becomes the heading's measured height, replacing the default just inserted.
  rowHeights_[at] = Measure(heading).cy;
  return at;
}

int GridModel::InsertColumn(const CString& heading, UINT format, int col) {
  if (col < -1 || col >= cols_) return -1;
  ClearSelection();
  DropFocus();
  // A grid without rows gets one so the heading has a cell in row 0.
  if (rows_ == 0) SetRowCount(1);
  int at = col < 0 ? cols_ : col;
  for (int r = 0; r < rows_; ++r) cells_[r].insert(cells_[r].begin() + at, CreateCell(r, at));
  colWidths_.insert(colWidths_.begin() + at, defaultColWidth_);
  ++cols_;
  // Unlike InsertRow, the remembered selection is dropped rather than shifted.
  prevSelected_.clear();
  // The given format replaces whatever CreateCell copied from the row above, in every row of the
  // column.
  for (int r = 0; r < rows_; ++r) cells_[r][at]->format = format;
  cells_[0][at]->text = heading;
  colWidths_[at] = Measure(heading).cx;
  return at;
}

SIZE GridModel::GetCellExtent(int row, int col) const {
  if (!IsValid(row, col)) return SIZE{0, 0};
  return Measure(GetItemText(row, col));
}

bool GridModel::AutoSizeColumn(int col) {
  if (col < 0 || col >= cols_) return false;
  long width = 0;
  // The widest text over every row, heading rows included; with no rows the column becomes 0 wide.
  // AutoSizeRow does the same for heights across the columns.
  for (int r = 0; r < rows_; ++r) width = std::max<long>(width, GetCellExtent(r, col).cx);
  colWidths_[col] = static_cast<UINT>(width);
  return true;
}

bool GridModel::AutoSizeRow(int row) {
  if (row < 0 || row >= rows_) return false;
  long height = 0;
  for (int c = 0; c < cols_; ++c) height = std::max<long>(height, GetCellExtent(row, c).cy);
  rowHeights_[row] = static_cast<UINT>(height);
  return true;
}

void GridModel::AutoSizeColumns() {
  for (int c = 0; c < cols_; ++c) AutoSizeColumn(c);
}

void GridModel::AutoSizeRows() {
  for (int r = 0; r < rows_; ++r) AutoSizeRow(r);
}

namespace {
// Fields of a line: split at commas (line ends are already gone); empty fields count.
std::vector<CString> SplitFields(const std::wstring& line) {
  std::vector<CString> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(L',', start);
    // Example: "a,,b" gives "a", "", "b"; a trailing comma adds a final empty field and an empty
    // line gives one empty field.
    fields.emplace_back(line.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start).c_str());
    if (comma == std::wstring::npos) return fields;
    start = comma + 1;
  }
}
}  // namespace

// The first line's fields become columns appended after any existing ones; each later line appends
// a row whose first field is its heading and whose other fields fill columns 1 onward. A field
// past the last column is not stored (CheckedCell traces it). Empty input adds nothing.
void GridModel::Load(std::string_view bytes) {
  // Windows-1252 text, one character a byte, as the file functions read it.
  std::wstring text = amwin::NarrowToWide(bytes, CP_ACP);
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    size_t stop = end == std::wstring::npos ? text.size() : end;
    std::wstring line = text.substr(start, stop - start);
    // A CR before the LF is dropped so CRLF and LF files read alike; text ending in a newline
    // gives no extra empty line, since the loop stops at the end.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // A longer line comes in pieces, each taken as a line of its own.
    for (size_t at = 0; at < line.size() || at == 0; at += kLoadLineLength) {
      lines.push_back(line.substr(at, kLoadLineLength));
      if (line.size() <= at + kLoadLineLength) break;
    }
    start = stop + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<CString> fields = SplitFields(lines[i]);
    if (i == 0) {
      for (const CString& heading : fields) InsertColumn(heading, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      continue;
    }
    // SplitFields always gives at least one field, so fields[0] exists; InsertRow(-1) appends and
    // sizes the row by its heading.
    int row = InsertRow(fields[0]);
    for (size_t f = 1; f < fields.size(); ++f) SetItemText(row, static_cast<int>(f), fields[f]);
  }
  // Widths come from all texts once every row is in; row heights keep their headings' measures.
  AutoSizeColumns();
}

bool GridModel::DeleteRow(int row) {
  // Selection and remembered selection are cleared and the focus is reset through SetFocusCell, so
  // a valid focus sends GVN_SELCHANGING before the row goes. Deleting a fixed row shrinks the
  // fixed count.
  if (row < 0 || row >= rows_) return false;
  ClearSelection();
  prevSelected_.clear();
  SetFocusCell(-1, -1);
  cells_.erase(cells_.begin() + row);
  rowHeights_.erase(rowHeights_.begin() + row);
  --rows_;
  if (row < fixedRows_) --fixedRows_;
  return true;
}

bool GridModel::DeleteNonFixedRows() {
  // From the bottom up, so the indexes still to delete stay valid; only the first deletion can
  // notify, since it clears the focus.
  for (int r = rows_ - 1; r >= fixedRows_; --r) DeleteRow(r);
  return true;
}

bool GridModel::DeleteAllItems() {
  ClearSelection();
  prevSelected_.clear();
  // The focus is reset directly: unlike DeleteRow, no notification is sent, and the fixed counts
  // go to 0 with everything else.
  focus_ = CCellID();
  cells_.clear();
  rowHeights_.clear();
  colWidths_.clear();
  rows_ = cols_ = fixedRows_ = fixedCols_ = 0;
  return true;
}

// Spreads `spare` over the sizes: equal shares, the remainder one pixel each from the first; never below 0.
static void SpreadEvenly(std::vector<UINT>& sizes, long long spare) {
  // Example, three sizes and spare 10: share 3, remainder 1, so +4, +3, +3. With spare -10 the
  // share truncates to -3 and the first size loses 4. A size that would drop below 0 stops at 0,
  // so a large shrink leaves the total above the target.
  long long n = static_cast<long long>(sizes.size());
  if (n == 0) return;
  long long share = spare / n;
  long long extra = (spare >= 1 ? spare : -spare) % n;
  for (long long i = 0; i < n; ++i) {
    long long size = static_cast<long long>(sizes[i]) + share;
    if (i < extra) size += spare >= 1 ? 1 : -1;
    sizes[i] = static_cast<UINT>(std::max(0LL, size));
  }
}

void GridModel::ExpandColumnsToFit(int clientWidth) {
  // The spare is the client width less every column's width, fixed ones included, so the columns
  // end up filling the client width exactly unless some size stopped at 0.
  SpreadEvenly(colWidths_, static_cast<long long>(clientWidth) - GetVirtualWidth());
}

void GridModel::ExpandRowsToFit(int clientHeight) {
  SpreadEvenly(rowHeights_, static_cast<long long>(clientHeight) - GetVirtualHeight());
}

// Cells and heights move together; column widths, focus and selection are not touched, so callers
// clear them first.
void GridModel::SwapRows(int a, int b) {
  std::swap(cells_[a], cells_[b]);
  std::swap(rowHeights_[a], rowHeights_[b]);
}

// Quicksort around the middle row of each range; equal keys keep no particular order.
void GridModel::QuickSort(int lo, int hi, const RowOrder& order, bool ascending) {
  if (lo >= hi) return;
  // takePivot stores the middle row's key in the caller's pivot variable before any swap, so
  // moving the pivot row does not change the key; comparePivot then compares each row's key with
  // it, and a descending sort flips the sign tests.
  order.takePivot((lo + hi) / 2);
  int i = lo, j = hi;
  auto beforePivot = [&](int row) { int c = order.comparePivot(row); return ascending ? c < 0 : c > 0; };
  auto afterPivot = [&](int row) { int c = order.comparePivot(row); return ascending ? c > 0 : c < 0; };
  // The scans stop at keys equal to the pivot; once they cross, [lo, j] and [i, hi] are sorted on
  // their own.
  while (i <= j) {
    while (beforePivot(i)) ++i;
    while (afterPivot(j)) --j;
    if (i <= j) SwapRows(i++, j--);
  }
  QuickSort(lo, j, order, ascending);
  QuickSort(i, hi, order, ascending);
}

// Only rows from fixedRows_ down move; the selection is cleared and the focus reset through
// SetFocusCell, since the rows under them change. Fewer than two non-fixed rows return at once.
void GridModel::SortRows(const RowOrder& order, bool ascending) {
  ClearSelection();
  prevSelected_.clear();
  SetFocusCell(-1, -1);
  QuickSort(fixedRows_, rows_ - 1, order, ascending);
}

// Case-sensitive on the column's texts.
void GridModel::SortTextItems(int col, bool ascending) {
  // A column outside the grid is ignored without notice, whereas SortItems reports it with false.
  if (col < 0 || col >= cols_) return;
  CString pivot;
  SortRows({[&](int row) { pivot = GetItemText(row, col); },
            [&](int row) { return GetItemText(row, col).Compare(pivot); }},
           ascending);
}

bool GridModel::SortItems(CompareFunction compare, int col, bool ascending, LPARAM data) {
  if (compare == nullptr || col < 0 || col >= cols_) return false;
  LPARAM pivot = 0;
  // compare receives the row's item data, the pivot row's item data and the caller's data; a
  // negative result puts the row before the pivot when ascending.
  SortRows({[&](int row) { pivot = GetItemData(row, col); },
            [&](int row) { return compare(GetItemData(row, col), pivot, data); }},
           ascending);
  return true;
}

// ---- focus and selection ----

void GridModel::SetBits(int row, int col, UINT bits, bool on) {
  // Positions outside the grid are ignored, so callers pass an unset focus or click position
  // without checking.
  if (CGridCell* cell = Cell(row, col)) cell->state = on ? (cell->state | bits) : (cell->state & ~bits);
}

// The focus goes without a notification; its cell loses the focused mark, so no cell stays drawn as focused.
void GridModel::DropFocus() {
  SetBits(focus_.row, focus_.col, GVIS_FOCUSED, false);
  focus_ = CCellID();
}

// Choosing the current focus again sends nothing. Otherwise GVN_SELCHANGING goes out for a valid
// old focus before its mark is cleared, and GVN_SELCHANGED for a valid new one after it is marked;
// an invalid cell just clears the focus. The old focus is returned.
CCellID GridModel::SetFocusCell(int row, int col) {
  CCellID previous = focus_;
  CCellID next(row, col);
  if (next == focus_) return previous;
  if (IsValid(previous)) {
    Notify(GVN_SELCHANGING, previous.row, previous.col);
    SetBits(previous.row, previous.col, GVIS_FOCUSED, false);
  }
  focus_ = next;
  if (IsValid(next)) {
    SetBits(next.row, next.col, GVIS_FOCUSED, true);
    Notify(GVN_SELCHANGED, next.row, next.col);
  }
  return previous;
}

bool GridModel::IsCellEditable(int row, int col) const {
  const CGridCell* cell = Cell(row, col);
  // A position with no cell counts as editable whenever the grid is.
  return editable_ && !(cell && (cell->state & GVIS_READONLY));
}

// Three steps: cells outside the range lose their selected mark; unless in single-row mode, every
// valid cell remembered in prevSelected_ is marked again; then the range itself is added if it
// fits the grid. A range that does not fit leaves only the remembered cells selected. Nothing
// happens while selection is off.
void GridModel::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol) {
  if (!selectionEnabled_) return;
  CCellRange range(minRow, minCol, maxRow, maxCol);
  for (auto it = selected_.begin(); it != selected_.end();) {
    if (!range.Contains(it->first, it->second)) {
      SetBits(it->first, it->second, GVIS_SELECTED, false);
      it = selected_.erase(it);
    } else {
      ++it;
    }
  }
  if (!singleRow_) {
    for (auto [r, c] : prevSelected_) {
      if (!IsValid(r, c)) continue;
      SetBits(r, c, GVIS_SELECTED, true);
      selected_.insert({r, c});
    }
  }
  if (!range.IsValidFor(rows_, cols_)) return;
  for (int r = minRow; r <= maxRow; ++r) {
    for (int c = minCol; c <= maxCol; ++c) {
      SetBits(r, c, GVIS_SELECTED, true);
      selected_.insert({r, c});
    }
  }
}

CCellRange GridModel::GetSelectedCellRange() const {
  // An empty selection gives (rows_, cols_, -1, -1), whose minimum lies past its maximum;
  // otherwise the bounding box, so (2, 1) and (4, 3) selected give (2, 1, 4, 3) even with (3, 2)
  // unselected.
  if (selected_.empty()) return CCellRange(rows_, cols_, -1, -1);
  CCellRange range(INT_MAX, INT_MAX, -1, -1);
  for (auto [r, c] : selected_) {
    range.minRow = std::min(range.minRow, r);
    range.minCol = std::min(range.minCol, c);
    range.maxRow = std::max(range.maxRow, r);
    range.maxCol = std::max(range.maxCol, c);
  }
  return range;
}

std::optional<CCellRange> GridModel::SelectedRangeInGrid() const {
  const CCellRange range = GetSelectedCellRange();
  if (!range.IsValidFor(rows_, cols_)) return std::nullopt;
  return range;
}

void GridModel::SelectAllCells() {
  if (!selectionEnabled_) return;
  // The block from the first non-fixed row and column to the last cell.
  SetSelectedRange(fixedRows_, fixedCols_, rows_ - 1, cols_ - 1);
}

void GridModel::SetModified(bool modified, int row, int col) {
  // A single cell is named only when both indexes are above 0; marking it also marks the grid, but
  // unmarking it leaves the grid flag. With row or col at 0 or below the grid flag is set instead,
  // and clearing it also clears every cell's mark.
  if (row > 0 && col > 0) {
    SetBits(row, col, GVIS_MODIFIED, modified);
    if (modified) modified_ = true;
    return;
  }
  modified_ = modified;
  if (!modified)
    for (auto& cells : cells_)
      for (auto& cell : cells)
        if (cell) cell->state &= ~GVIS_MODIFIED;
}

// ---- keys ----

CCellID GridModel::KeyCandidate(int vk, bool shift, int scrolledRows, bool& toDefault) const {
  // Works on a copy of the focus and changes nothing; toDefault flags keys left to default
  // handling. Tab steps right and wraps to the first non-fixed column of the next row, Shift+Tab
  // the reverse, both giving up at the grid's ends. Page keys move by scrolledRows, or to the
  // first or last row when nothing is scrolled: from row 10 with 4 scrolled and one fixed row,
  // PageUp gives 6. Home and End change only the row; arrows stop at the edges.
  CCellID next = focus_;
  int firstRow = fixedRows_, firstCol = fixedCols_;
  toDefault = false;
  switch (vk) {
    case VK_TAB:
      if (!shift) {
        if (next.col < cols_ - 1) {
          ++next.col;
        } else if (next.row < rows_ - 1) {
          ++next.row;
          next.col = firstCol;
        } else {
          toDefault = true;
        }
      } else {
        if (next.col > firstCol) {
          --next.col;
        } else if (next.row > firstRow) {
          --next.row;
          next.col = cols_ - 1;
        } else {
          toDefault = true;
        }
      }
      break;
    case VK_PRIOR:
      next.row = scrolledRows > 0 ? std::max(firstRow, next.row - scrolledRows) : firstRow;
      break;
    case VK_NEXT:
      next.row = scrolledRows > 0 ? std::min(rows_ - 1, next.row + scrolledRows) : rows_ - 1;
      break;
    case VK_HOME:
      next.row = firstRow;
      break;
    case VK_END:
      next.row = rows_ - 1;
      break;
    case VK_UP:
      if (next.row - 1 >= firstRow) --next.row;
      break;
    case VK_DOWN:
      if (next.row + 1 < rows_) ++next.row;
      break;
    case VK_LEFT:
      if (next.col - 1 >= firstCol) --next.col;
      break;
    case VK_RIGHT:
      if (next.col + 1 < cols_) ++next.col;
      break;
    default:
      toDefault = true;
  }
  return next;
}

void GridModel::ExtendSelectionTo(const CCellID& cell) {
  // Row mode selects whole rows, from the first non-fixed column to the last, between the anchor
  // and the cell; otherwise the rectangle the two span.
  if (mouseMode_ == kModeSelectRow) {
    SetSelectedRange(std::min(selStart_.row, cell.row), fixedCols_, std::max(selStart_.row, cell.row), cols_ - 1);
  } else {
    SetSelectedRange(std::min(selStart_.row, cell.row), std::min(selStart_.col, cell.col),
                     std::max(selStart_.row, cell.row), std::max(selStart_.col, cell.col));
  }
}

GridModel::KeyOutcome GridModel::HandleKey(int vk, bool ctrl, bool shift, int scrolledRows) {
  // Without a valid focus every key is left to default handling.
  if (!IsValid(focus_)) return KeyOutcome::Default;
  if (ctrl) {
    // Ctrl with A, C, V or X is returned as a command for the window to run; other Ctrl keys fall
    // through as if plain.
    switch (vk) {
      case 'A': return KeyOutcome::SelectAll;
      case 'C': return KeyOutcome::Copy;
      case 'V': return KeyOutcome::Paste;
      case 'X': return KeyOutcome::Cut;
      default: break;
    }
  }
  if (vk == VK_DELETE) {
    // Delete empties an editable focus cell between the begin and end edit notifications and marks
    // it modified; on a read-only cell it is still reported handled, changing nothing.
    if (IsCellEditable(focus_.row, focus_.col)) {
      Notify(GVN_BEGINLABELEDIT, focus_.row, focus_.col);
      SetItemText(focus_.row, focus_.col, CString());
      SetModified(true, focus_.row, focus_.col);
      Notify(GVN_ENDLABELEDIT, focus_.row, focus_.col);
    }
    return KeyOutcome::Handled;
  }
  bool toDefault = false;
  CCellID next = KeyCandidate(vk, shift, scrolledRows, toDefault);
  if (toDefault) return KeyOutcome::Default;
  if (next != focus_) {
    // The selection is rebuilt only while no mouse mode is active, the mode switched just long
    // enough for ExtendSelectionTo to pick row or cell shape. Without Shift, and always for Tab,
    // the anchor moves to the new cell, so one cell or row is selected; with Shift it grows from
    // the old anchor.
    if (mouseMode_ == kModeNothing) {
      prevSelected_.clear();
      mouseMode_ = listMode_ ? kModeSelectRow : kModeSelectCells;
      if (!shift || vk == VK_TAB) selStart_ = next;
      ExtendSelectionTo(next);
      mouseMode_ = kModeNothing;
    }
    SetFocusCell(next.row, next.col);
  }
  return KeyOutcome::Handled;
}

bool GridModel::CharStartsEdit(wchar_t ch, bool ctrl) const {
  // No edit starts while Ctrl is held or a mouse mode is active, and a Tab starts none when the
  // grid handles Tab itself.
  if (ctrl || mouseMode_ != kModeNothing) return false;
  return !(ch == L'\t' && handleTab_);
}

// ---- mouse ----

bool GridModel::LeftButtonDown(const CCellID& cell, bool doubleClick) {
  // The focus is set directly here, without notifications. A click outside every cell narrows the
  // selection to (0, 0, 0, 0) and gives false; a click in row 0 only clears the previous click's
  // marks. Otherwise the old focus loses its marks, the clicked cell becomes the focus, and the
  // result is true when it lies in the old focus row or the click is double; a single click in
  // another row instead selects from the anchor, a whole row in single-row list mode.
  CCellID previousClick = lastLeft_;
  lastLeft_ = cell;
  if (!IsValid(cell)) {
    SetSelectedRange(0, 0, 0, 0);
    return false;
  }
  selStart_ = CCellID(0, -1);
  SetBits(previousClick.row, previousClick.col, GVIS_FOCUSED | GVIS_SELECTED, false);
  selected_.erase({previousClick.row, previousClick.col});
  if (cell.row == 0) return false;
  SetBits(focus_.row, focus_.col, GVIS_FOCUSED | GVIS_SELECTED, false);
  selected_.erase({focus_.row, focus_.col});
  bool sameRow = cell.row == focus_.row;
  focus_ = cell;
  SetBits(cell.row, cell.col, GVIS_FOCUSED, true);
  if (sameRow || doubleClick) return true;
  if (selectionEnabled_ && cell.row >= fixedRows_) {
    if (listMode_ && singleRow_)
      SetSelectedRange(cell.row, 0, cell.row, cols_ - 1);
    else
      SetSelectedRange(std::min(selStart_.row, cell.row), selStart_.col, std::max(selStart_.row, cell.row),
                       cols_ - 1);
  }
  return false;
}

void GridModel::RightButtonDown(const CCellID& cell) {
  // The focused mark moves from the last right-clicked cell to this one, and a click in row 0 only
  // clears it. A valid cell becomes the focus directly, without notifications or selection
  // changes.
  SetBits(lastRight_.row, lastRight_.col, GVIS_FOCUSED, false);
  if (cell.row == 0) return;
  lastRight_ = cell;
  SetBits(cell.row, cell.col, GVIS_FOCUSED, true);
  if (IsValid(cell)) focus_ = cell;
}

void GridModel::OnFixedRowClick(const CCellID& cell) {
  // Outside list mode a heading click selects its column's non-fixed cells, or everything over a
  // fixed column. In list mode with sort-on-click, clicking the sorted column again flips the
  // direction and another column starts ascending: column 2 clicked twice sorts ascending, then
  // descending.
  if (!listMode_) {
    if (cell.col >= fixedCols_) {
      mouseMode_ = kModeSelectCol;
      SetSelectedRange(fixedRows_, cell.col, rows_ - 1, cell.col);
    } else {
      mouseMode_ = kModeSelectAll;
      SelectAllCells();
    }
    return;
  }
  if (!sortOnClick_ || cell.col < 0 || cell.col >= cols_) return;
  sortAscending_ = cell.col == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = cell.col;
  SortTextItems(sortColumn_, sortAscending_);
}

void GridModel::OnFixedColumnClick(const CCellID& cell) {
  // A fixed-column click on a non-fixed row selects that row's non-fixed cells; the fixed rows
  // select everything.
  if (IsValid(cell) && cell.row >= fixedRows_) {
    mouseMode_ = kModeSelectRow;
    SetSelectedRange(cell.row, fixedCols_, cell.row, cols_ - 1);
  } else {
    mouseMode_ = kModeSelectAll;
    SelectAllCells();
  }
}

GridModel::WheelSteps GridModel::WheelScroll(int delta, DWORD wheelLines) {
  // 120 is one wheel notch; the all-ones setting is the system's page-scroll value, giving whole
  // notches flagged as pages. Otherwise lines scale by notch in 64 bits and truncate: delta 240
  // with 3 lines gives 6, delta 60 gives 1.
  if (wheelLines == 0xFFFFFFFFu) return {delta / 120, true};
  return {static_cast<int>(static_cast<long long>(delta) * static_cast<long long>(wheelLines) / 120), false};
}

DWORD GridModel::ReadWheelScrollLines() {
  // Read from the machine-wide desktop key; 3 when the key cannot be opened.
  RegistryKey key(L"Control Panel\\Desktop", HKEY_LOCAL_MACHINE);
  if (!key.open(KEY_READ) || !key.isOpen()) return 3;
  return key.getDWORDValue(L"WheelScrollLines", 3);
}

// ---- editing ----

bool GridModel::BeginEdit(int row, int col, bool visible) {
  // Refused for a position outside the grid, a read-only cell, a non-editable grid or a cell not
  // visible; otherwise GVN_BEGINLABELEDIT is sent before true.
  if (!IsValid(row, col) || !IsCellEditable(row, col) || !visible) return false;
  Notify(GVN_BEGINLABELEDIT, row, col);
  return true;
}

void GridModel::OnEndEditCell(int row, int col, CString text, const std::function<void()>& warnTooLong) {
  CString current = GetItemText(row, col);
  // Text over kMaxEditLength warns once and keeps its first kMaxEditLength characters.
  if (text.GetLength() > kMaxEditLength) {
    if (warnTooLong) warnTooLong();
    text = text.Left(kMaxEditLength);
  }
  // Only a case-sensitive change marks the cell modified and stores it; unchanged text leaves the
  // modified state alone.
  if (text.Compare(current) != 0) {
    SetModified(true, row, col);
    SetItemText(row, col, text);
  }
}

int GridModel::OnEndEditRecord(int row, int col, const CString& text, int lastKey,
                               const std::function<void()>& warnTooLong, const std::function<void(int)>& pressKey) {
  // The text is stored and GVN_ENDLABELEDIT sent whatever key ended the edit; a navigation key is
  // then replayed through pressKey when given, else HandleKey without modifiers. The key is
  // returned only when the focus moved to a valid cell, else 0, as for every other key.
  OnEndEditCell(row, col, text, warnTooLong);
  Notify(GVN_ENDLABELEDIT, row, col);
  switch (lastKey) {
    case VK_TAB: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
      break;
    default:
      return 0;
  }
  const CCellID before = focus_;
  if (pressKey)
    pressKey(lastKey);
  else
    HandleKey(lastKey, false, false);
  return focus_ == before || !IsValid(focus_) ? 0 : lastKey;
}

bool GridModel::MoveAfterListChoice() {
  // Only from column 0 or 2, and only when the next column's text has under two characters: focus
  // (3, 0) moves to (3, 1) when that cell is empty, not when it holds "ab". The move notifies like
  // any SetFocusCell.
  if (!IsValid(focus_)) return false;
  if (focus_.col != 0 && focus_.col != 2) return false;
  if (GetItemText(focus_.row, focus_.col + 1).GetLength() >= 2) return false;
  SetFocusCell(focus_.row, focus_.col + 1);
  return true;
}

void GridModel::CutSelectedText() {
  if (!editable_) return;
  // The loop runs over a copy because emptied cells are erased from selected_ as it goes.
  // Read-only cells are skipped and stay selected. A non-editable grid cuts nothing.
  auto cells = selected_;
  for (auto [r, c] : cells) {
    CGridCell* cell = Cell(r, c);
    if (!cell || (cell->state & GVIS_READONLY)) continue;
    Notify(GVN_BEGINLABELEDIT, r, c);
    EmptyCell(*cell);
    selected_.erase({r, c});
    SetModified(true, r, c);
    Notify(GVN_ENDLABELEDIT, r, c);
  }
}

void GridModel::SetDropTarget(const CCellID& cell) {
  // The highlight moves from the old target to the new one; a cell outside the grid only clears
  // it.
  SetBits(dropTarget_.row, dropTarget_.col, GVIS_DROPHILITED, false);
  dropTarget_ = cell;
  SetBits(cell.row, cell.col, GVIS_DROPHILITED, true);
}
