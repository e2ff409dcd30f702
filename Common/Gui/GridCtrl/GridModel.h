// The display-free state and rules of the grid control: cells, counts, focus, selection, and what keys, clicks,
// the wheel and the end of an edit do to them. Changes that the parent must hear about go out through the
// notification sink as (code, row, column) records; the window binding turns them into its events. The model owns
// its cells; it never draws, scrolls or measures itself (the binding passes client sizes and scroll results in).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/Gui/GridCtrl/GridTypes.h"

class GridModel {
 public:
  using NotifySink = std::function<void(int code, int row, int col)>;
  // Width and height of a text in a font (the binding measures; without one the default sizes stand in).
  using Measurer = std::function<SIZE(const CString& text, const LOGFONT& font)>;

  enum class KeyOutcome { Default, Handled, SelectAll, Copy, Paste, Cut };
  enum MouseMode { kModeNothing = 0, kModeSelectAll = 1, kModeSelectCol = 2, kModeSelectRow = 3,
                   kModeSelectCells = 4, kModeSizeRow = 6, kModeSizeCol = 8 };

  GridModel(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  ~GridModel();
  GridModel(const GridModel&) = delete;
  GridModel& operator=(const GridModel&) = delete;

  void SetNotifySink(NotifySink sink) { notify_ = std::move(sink); }
  void SetMeasurer(Measurer measurer) { measure_ = std::move(measurer); }

  // Counts. Shrinking deletes cells and resets a focus that lay there; a fixed count above the count grows it.
  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  bool SetFixedRowCount(int fixedRows);
  bool SetFixedColumnCount(int fixedCols);
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  int GetFixedRowCount() const { return fixedRows_; }
  int GetFixedColumnCount() const { return fixedCols_; }

  // Cell accessors: out of range a setter returns false, a getter its default.
  bool SetItem(const GV_ITEM* item);
  bool GetItem(GV_ITEM* item) const;
  bool SetItemText(int row, int col, const CString& text);
  CString GetItemText(int row, int col) const;
  bool SetItemData(int row, int col, LPARAM data);
  LPARAM GetItemData(int row, int col) const;
  bool SetItemImage(int row, int col, int image);
  int GetItemImage(int row, int col) const;
  bool SetItemState(int row, int col, UINT state);
  UINT GetItemState(int row, int col) const;
  bool SetItemFormat(int row, int col, UINT format);
  UINT GetItemFormat(int row, int col) const;
  bool SetItemBkColor(int row, int col, COLORREF color);
  COLORREF GetItemBkColor(int row, int col) const;
  bool SetItemFgColor(int row, int col, COLORREF color);
  COLORREF GetItemFgColor(int row, int col) const;
  bool SetItemFont(int row, int col, const LOGFONT& font);
  LOGFONT GetItemFont(int row, int col) const;

  // Metrics in pixels; out of range the size getters give UINT_MAX.
  UINT GetRowHeight(int row) const;
  UINT GetColumnWidth(int col) const;
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);
  long GetVirtualWidth() const;
  long GetVirtualHeight() const;
  long GetFixedRowHeight() const;
  long GetFixedColumnWidth() const;
  void SetDefaultSizes(int rowHeight, int colWidth, int margin);
  int GetDefaultRowHeight() const { return defaultRowHeight_; }
  int GetDefaultColumnWidth() const { return defaultColWidth_; }
  int GetCellMargin() const { return margin_; }
  // The grid's font; setting it also sets every existing cell's font.
  void SetFont(const LOGFONT& font);
  const LOGFONT& GetFont() const { return font_; }

  // Rows and columns.
  int InsertRow(const CString& heading, int row = -1);
  int InsertColumn(const CString& heading, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE, int col = -1);
  bool DeleteRow(int row);
  bool DeleteNonFixedRows();
  bool DeleteAllItems();
  // Spreads the spare client width over the columns (no column below width 0).
  void ExpandColumnsToFit(int clientWidth);
  void ExpandRowsToFit(int clientHeight);
  void SortTextItems(int col, bool ascending);
  // Orders the non-fixed rows by the caller's compare function over the item data of the column's cells
  // (negative: the first goes before the second); `data` is passed through. Out of range, or without a
  // function, nothing changes.
  using CompareFunction = int (*)(LPARAM first, LPARAM second, LPARAM data);
  bool SortItems(CompareFunction compare, int col, bool ascending, LPARAM data);
  // A cell's measured size (its text plus the margins); each column (row) as wide (high) as its largest cell.
  SIZE GetCellExtent(int row, int col) const;
  bool AutoSizeColumn(int col);
  bool AutoSizeRow(int row);
  void AutoSizeColumns();
  void AutoSizeRows();
  // The bytes of a comma-separated text file (Windows-1252): the first line the column headings (centred),
  // every further line a row; lines are taken in pieces of at most 1,024 characters; the columns are sized to
  // their cells afterwards.
  void Load(std::string_view bytes);
  static constexpr int kLoadLineLength = 1024;

  // Focus and selection.
  CCellID GetFocusCell() const { return focus_; }
  CCellID SetFocusCell(int row, int col);
  bool IsValid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
  bool IsCellFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
  bool IsCellEditable(int row, int col) const;
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol);
  void ClearSelection() { SetSelectedRange(-1, -1, -1, -1); }
  CCellRange GetSelectedCellRange() const;
  // The selected range when it lies within the grid (what copying takes and what enables Copy and Cut); none
  // otherwise.
  std::optional<CCellRange> SelectedRangeInGrid() const;
  CCellRange GetCellRange() const { return CCellRange(0, 0, rows_ - 1, cols_ - 1); }
  void SelectAllCells();
  void SetModified(bool modified, int row = -1, int col = -1);
  bool GetModified() const { return modified_; }

  // Settings.
  bool IsEditable() const { return editable_; }
  void SetEditable(bool editable) { editable_ = editable; }
  bool GetListMode() const { return listMode_; }
  void SetListMode(bool on) { listMode_ = on; }
  void SetSingleRowSelection(bool on) { singleRow_ = on; }
  bool IsSelectable() const { return selectionEnabled_; }
  void EnableSelection(bool on) { selectionEnabled_ = on; }
  bool GetHandleTabKey() const { return handleTab_; }
  void SetHandleTabKey(bool on) { handleTab_ = on; }
  int GetMouseMode() const { return mouseMode_; }
  void SetMouseMode(int mode) { mouseMode_ = mode; }
  bool GetSortOnClick() const { return sortOnClick_; }

  // Keys (Windows virtual-key codes). `scrolledRows` is how far Page Up/Down moved the first visible row (0 when
  // nothing scrolled).
  KeyOutcome HandleKey(int vk, bool ctrl, bool shift, int scrolledRows = 0);
  // Whether a typed character starts an edit of the focus cell.
  bool CharStartsEdit(wchar_t ch, bool ctrl) const;

  // Clicks on a cell ((-1, -1) for a point outside every cell). The result is true when an edit of the focus cell
  // starts with the click key.
  bool LeftButtonDown(const CCellID& cell, bool doubleClick);
  void RightButtonDown(const CCellID& cell);
  void OnFixedRowClick(const CCellID& cell);
  void OnFixedColumnClick(const CCellID& cell);
  CCellID GetLastLeftClicked() const { return lastLeft_; }

  // Wheel: the signed number of scroll steps (positive up) and whether they are pages, for a delta and a
  // lines-per-notch setting (0xFFFFFFFF asks for pages).
  struct WheelSteps { int count; bool pages; };
  static WheelSteps WheelScroll(int delta, DWORD wheelLines);
  // "WheelScrollLines" of HKEY_LOCAL_MACHINE "Control Panel\Desktop", 3 when absent.
  static DWORD ReadWheelScrollLines();

  // Editing. BeginEdit checks that the cell may be edited now and sends -175.
  bool BeginEdit(int row, int col, bool visible = true);
  static constexpr int kMaxEditLength = 200;
  // Stores an edit's result: over 200 characters `warnTooLong` runs and the text is cut; unchanged text marks
  // nothing.
  void OnEndEditCell(int row, int col, CString text, const std::function<void()>& warnTooLong);
  // The grid's handling of an editor's end record: stores, sends -176 and, for a navigation last key, presses
  // that key on the grid (`pressKey`; without one, the key rules here with nothing scrolled). The result is the
  // key that starts the next edit on the new focus cell, 0 for none (also when the focus did not move).
  int OnEndEditRecord(int row, int col, const CString& text, int lastKey, const std::function<void()>& warnTooLong,
                      const std::function<void(int key)>& pressKey = nullptr);
  // After an item of a column-0 list was chosen: moves into the next column when it holds fewer than 2
  // characters; true when an edit of it should start.
  bool MoveAfterListChoice();

  // Cut: clears every selected writable cell (-175, empty, modified, -176).
  void CutSelectedText();

  // Drop highlight of the cell under a drag (-1, -1 clears it).
  void SetDropTarget(const CCellID& cell);
  CCellID GetDropTarget() const { return dropTarget_; }

  void Notify(int code, int row, int col) const;

 private:
  using Row = std::vector<std::unique_ptr<CGridCell>>;
  CGridCell* Cell(int row, int col) const;
  CGridCell* CheckedCell(int row, int col) const;
  std::unique_ptr<CGridCell> CreateCell(int row, int col) const;
  static void EmptyCell(CGridCell& cell);
  void SetBits(int row, int col, UINT bits, bool on);
  void DropFocus();
  void ExtendSelectionTo(const CCellID& cell);
  CCellID KeyCandidate(int vk, bool shift, int scrolledRows, bool& toDefault) const;
  void SwapRows(int a, int b);
  // `takePivot` remembers a row's key; `comparePivot` orders a row's key against it.
  struct RowOrder {
    std::function<void(int row)> takePivot;
    std::function<int(int row)> comparePivot;
  };
  void QuickSort(int lo, int hi, const RowOrder& order, bool ascending);
  void SortRows(const RowOrder& order, bool ascending);
  SIZE Measure(const CString& text) const;

  int rows_ = 0, cols_ = 0, fixedRows_ = 0, fixedCols_ = 0;
  std::vector<Row> cells_;
  std::vector<UINT> rowHeights_, colWidths_;
  int defaultRowHeight_ = 10, defaultColWidth_ = 30, margin_ = 0;
  LOGFONT font_{};
  bool editable_ = true, listMode_ = false, singleRow_ = false, selectionEnabled_ = true;
  bool handleTab_ = true, sortOnClick_ = true, modified_ = false;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  CCellID focus_, selStart_, lastLeft_, lastRight_, dropTarget_;
  int mouseMode_ = kModeNothing;
  std::set<std::pair<int, int>> selected_, prevSelected_;
  NotifySink notify_;
  Measurer measure_;
};
