// CGridCtrl: the table window of the settings pages over GridModel. It paints the cells, turns clicks and keys
// into the model's rules and sends the model's notifications to its owner (or parent) as WM_NOTIFY with an
// NM_GRIDVIEW record. The window owns its model.
#pragma once

#include <memory>
#include <vector>

#include "Common/Gui/GridCtrl/GridColours.h"
#include "Common/Gui/GridCtrl/GridDropTarget.h"
#include "Common/Gui/GridCtrl/GridModel.h"
#include "Common/Gui/GridCtrl/GridPrintLayout.h"
#include "Common/Gui/GridCtrl/TitleTip.h"
#include "platform/ui/AfxWin.h"

struct NM_GRIDVIEW {
  NMHDR hdr;
  int32_t iRow;
  int32_t iColumn;
};

class CImageList;

class CGridCtrl : public CWnd {
 public:
  DECLARE_DYNCREATE(CGridCtrl)
  CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  ~CGridCtrl() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_TABSTOP | WS_VISIBLE);

  // What the pages use.
  BOOL SetItem(const GV_ITEM* item) { return model_.SetItem(item); }
  BOOL SetItemText(int row, int col, LPCTSTR text) { return model_.SetItemText(row, col, text); }
  virtual CString GetItemText(int row, int col) const { return model_.GetItemText(row, col); }
  int InsertRow(LPCTSTR heading, int row = -1);
  int InsertColumn(LPCTSTR heading, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE, int col = -1);
  BOOL DeleteRow(int row);
  BOOL DeleteNonFixedRows();
  // Every row, column and cell gone, all four counts 0.
  BOOL DeleteAllItems();
  void ExpandColumnsToFit();
  // Rows over the client height like columns over its width; ExpandToFit does columns, rows, then columns
  // again, since the rows' fit can take a scroll bar away and so change the client width.
  void ExpandRowsToFit();
  void ExpandToFit();
  // Drawing held back while a caller makes many changes (the window system drops the repaints); turning it back
  // on repaints the whole grid and, when asked, resets the scroll bars to the changed sizes.
  void SetRedraw(BOOL allow, BOOL resetScrollBars = FALSE);
  BOOL GetRedraw() const { return allowDraw_; }
  // Sorting the non-fixed rows (selection and focus cleared): by the column's texts, or by a compare function
  // over the cells' item data. SortItems is FALSE, changing nothing, for a bad column or no function.
  void SortTextItems(int col, BOOL ascending);
  BOOL SortItems(GridModel::CompareFunction compare, int col, BOOL ascending, LPARAM data = 0);
  CCellID GetFocusCell() const { return model_.GetFocusCell(); }
  int GetRowCount() const { return model_.GetRowCount(); }

  // Sizes from the cells' texts, and a comma-separated file loaded as headings and rows (FALSE, told to the
  // user, when it cannot be read or is no regular file).
  void AutoSizeColumns();
  void AutoSizeRows();
  BOOL Load(LPCTSTR path);

  GridModel& Model() { return model_; }
  // The cell under a client point, (-1, -1) outside every cell; and a cell's client rectangle (false when it
  // is scrolled out of view).
  CCellID CellFromPoint(POINT point) const;
  bool GetCellRect(int row, int col, RECT* rect) const;

  static constexpr COLORREF kGridLineColor = 0xC0C0C0;
  // Colours of the cells that set none of their own, and of the grid lines, on screen and on paper. Those taken
  // from the system's colours (all but the grid lines') follow them when they change, unless set here.
  void SetTextColor(COLORREF colour) { colours_.Set(GridColours::kText, colour); }
  COLORREF GetTextColor() const { return colours_.Get(GridColours::kText); }
  void SetTextBkColor(COLORREF colour) { colours_.Set(GridColours::kTextBk, colour); }
  COLORREF GetTextBkColor() const { return colours_.Get(GridColours::kTextBk); }
  void SetFixedTextColor(COLORREF colour) { colours_.Set(GridColours::kFixedText, colour); }
  COLORREF GetFixedTextColor() const { return colours_.Get(GridColours::kFixedText); }
  void SetFixedBkColor(COLORREF colour) { colours_.Set(GridColours::kFixedBk, colour); }
  COLORREF GetFixedBkColor() const { return colours_.Get(GridColours::kFixedBk); }
  // A further colour kept for callers, first the button shadow's.
  void SetShadowColor(COLORREF colour) { colours_.Set(GridColours::kShadow, colour); }
  COLORREF GetShadowColor() const { return colours_.Get(GridColours::kShadow); }
  void SetGridColor(COLORREF colour) { gridColour_ = colour; }
  COLORREF GetGridColor() const { return gridColour_; }
  // Which grid lines are drawn between the non-fixed cells; any other value is refused and changes nothing.
  enum GridLines { GVL_NONE = 0, GVL_HORZ = 1, GVL_VERT = 2, GVL_BOTH = 3 };
  BOOL SetGridLines(int lines);
  int GetGridLines() const { return gridLines_; }

  // Scrolling in pixels (vertical bar, wheel, keys; WM_HSCROLL and keys sideways, without a bar): the position
  // below the fixed rows (right of the fixed columns), and how many non-fixed rows (columns) it scrolls out of
  // the view; the view always starts with a whole row (column).
  CTitleTip& GetTitleTip() { return titleTip_; }
  long GetScrollPosition(bool rows) const { return rows ? vpos_ : hpos_; }
  int GetScrolledRows() const { return SkippedBy(vpos_, true); }
  int GetScrolledColumns() const { return SkippedBy(hpos_, false); }
  int GetMaxScrolledRows() const;
  int GetMaxScrolledColumns() const;
  void EnsureVisible(int row, int col = -1);
  bool IsCellFullyVisible(const CCellID& cell) const;
  // The vertical bar's range, page and position from the rows and the client size.
  virtual void ResetScrollBars();

  // Resizing by the pointer: a column by its right edge in the heading rows (off unless allowed), a row by its
  // lower edge in the fixed columns.
  void SetColumnResize(bool allow) { columnResize_ = allow; }
  void SetRowResize(bool allow) { rowResize_ = allow; }

  // Clipboard commands: the selection's text to the clipboard, and clipboard text pasted at the focus cell (or
  // the first non-fixed cell when there is none).
  virtual void OnEditCopy();
  virtual void OnEditCut();
  virtual void OnEditPaste();
  virtual void OnEditSelectAll();
  // A new image list (the caller's) holding the cell as drawn now; null for a cell that is not there.
  virtual CImageList* CreateDragImage(CCellID cell);
  // Whether each edit command may run now: copy with a selection, cut with one in an editable grid, paste into
  // a writable focus cell of an editable grid while the clipboard holds text, select all always.
  void OnUpdateEditCopy(CCmdUI* ui);
  void OnUpdateEditCut(CCmdUI* ui);
  void OnUpdateEditPaste(CCmdUI* ui);
  void OnUpdateEditSelectAll(CCmdUI* ui);
  // The data's text pasted from (row, col) by the clipboard rule; FALSE, changing nothing, when the data offers
  // no text or the rule refuses.
  virtual BOOL PasteTextToGrid(int row, int col, COleDataObject* data);

  // Dropping text on a cell, off unless turned on (the drop target is registered with the window either way).
  void EnableDragAndDrop(BOOL allow = TRUE) { dragAndDrop_ = allow != FALSE; }
  BOOL GetDragAndDrop() const { return dragAndDrop_; }
  // The drop target's events over the window: a non-fixed cell that takes an edit is highlighted while text is
  // dragged over it (copy with Ctrl, else move) and the drop pastes there; a read-only cell refuses.
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
  void OnDragLeave();
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);

  // Printing on any DC: OnBeginPrinting lays the rows out on pages of that device size (0 when there is nothing to
  // print), OnPrint draws one page (from 1) on a logical page mapped onto it: the application title and the
  // window title, the headings, the page's rows and "Page %d of %d" with the date and time.
  virtual int OnBeginPrinting(CDC* dc, const RECT& page);
  virtual void OnPrint(CDC* dc, int page);
  virtual void OnEndPrinting();
  // The print dialog, then every page on the printer (the document named by the application title); FALSE when
  // cancelled or failed.
  BOOL Print();

  // Editing in place: OnEditCell checks the cell, sends -175 and makes the editor; an editor's end record is
  // stored through the model (the 200-character rule) and -176 goes to the owner.
  virtual void OnEditCell(int row, int col, UINT firstKey);
  virtual void CreateInPlaceEditControl(const RECT& rect, DWORD style, UINT id, int row, int col,
                                        const CString& text, UINT firstKey);

 protected:
  void PreSubclassWindow() override;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnVScroll(UINT code, UINT position, CWnd* bar);
  void OnHScroll(UINT code, UINT position, CWnd* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnCaptureChanged(CWnd* window);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void OnSysColorChange();
  void OnSettingChange(UINT flags, LPCWSTR section);
  LRESULT OnSetFont(WPARAM font, LPARAM redraw);
  LRESULT OnGetFont(WPARAM, LPARAM);
  UINT OnGetDlgCode();
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnEndInPlaceEdit(NMHDR* header, LRESULT* result);
  virtual void DrawCell(CDC* dc, int row, int col, const RECT& rect);
  virtual void DrawFixedCell(CDC* dc, int row, int col, const RECT& rect);
  // The parts of a printed page: the headings, the titles above them and the page number below.
  virtual void PrintColumnHeadings(CDC* dc, LONG top);
  virtual void PrintHeader(CDC* dc, const RECT& band);
  virtual void PrintFooter(CDC* dc, const RECT& band, int page);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 private:
  struct Span { int index; LONG start; LONG end; };
  // The rows (columns) shown, fixed ones first, with their client positions.
  std::vector<Span> VisibleRows() const;
  std::vector<Span> VisibleColumns() const;
  static bool SpanFits(const std::vector<Span>& spans, int index, LONG end);
  void SendGridNotify(int code, int row, int col);
  void SetUpWindow();
  void ExpandToClient(bool rows);
  void ApplyFontMetrics();
  void RunKeyCommand(GridModel::KeyOutcome command);
  bool PressKey(UINT key);
  bool HasSelection() const;
  void DrawText(CDC* dc, int row, int col, const RECT& rect, int weight);
  int DividerAt(CPoint point, bool columns) const;

  // A click's edit starts once the click is done: the window system gives the clicked window the focus after
  // the button-down handler, which would end an editor made inside it at once.
  static constexpr UINT kStartClickEdit = WM_APP + 0x47;
  long ScrollRoom(bool rows) const;
  long ScrollLimit(bool rows) const;
  UINT LineSize(bool rows, int index) const;
  int FixedCount(bool rows) const;
  int Count(bool rows) const;
  int SkippedBy(long pos, bool rows) const;
  void ScrollToPos(long pos, bool rows);
  void ScrollLine(bool rows, bool forward);
  void Scroll(bool rows, UINT code, UINT position);
  void ScrollOneMore(UINT key, bool shift, bool wrapped);

  GridColours colours_;
  COLORREF gridColour_ = kGridLineColor;
  int gridLines_ = GVL_BOTH;
  BOOL allowDraw_ = TRUE;
  long vpos_ = 0;  // scroll positions in pixels
  long hpos_ = 0;
  DWORD wheelLines_ = 3;
  bool columnResize_ = false;
  bool rowResize_ = true;
  int resizing_ = -1;     // the row or column being resized by the pointer, -1 for none
  long resizeStart_ = 0;  // its top or left edge in client coordinates
  CFont font_;

  GridModel model_;
  CTitleTip titleTip_;
  CGridDropTarget dropTarget_;
  bool dragAndDrop_ = false;
  bool ole_ = false;  // OLE entered for the thread by this grid, left again by its end
  void PrintRow(CDC* dc, int row, LONG top);
  void MakeBoldPrintFont(CFont& bold) const;
  struct PrintMetrics {
    SIZE charSize{1, 1};  // of the printer font
    SIZE device{1, 1};    // the page in device units
    SIZE logical{1, 1};   // the page in logical units
  };
  std::unique_ptr<GridPrintLayout> printLayout_;
  PrintMetrics print_;
  CFont printFont_;
  bool printing_ = false;
  LONG printTop_ = 0;
};

// Dialog data exchange for a grid placed in a dialog template: the grid takes over the dialog's item.
void DDX_GridControl(CDataExchange* dx, int id, CGridCtrl& grid);
