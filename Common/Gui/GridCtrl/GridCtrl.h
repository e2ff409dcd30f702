// CGridCtrl: the table window of the settings pages over GridModel. It paints the cells, turns clicks and keys
// into the model's rules and sends the model's notifications to its owner (or parent) as WM_NOTIFY with an
// NM_GRIDVIEW record. The window owns its model.
#pragma once

#include <memory>

#include "Common/Gui/GridCtrl/GridModel.h"
#include "Common/Gui/GridCtrl/GridPrintLayout.h"
#include "Common/Gui/GridCtrl/TitleTip.h"
#include "platform/ui/AfxWin.h"

// Scroll request codes of WM_VSCROLL (the window layer's constants do not list them).
#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#endif

struct NM_GRIDVIEW {
  NMHDR hdr;
  int32_t iRow;
  int32_t iColumn;
};

class CGridCtrl : public CWnd {
 public:
  CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  ~CGridCtrl() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_TABSTOP | WS_VISIBLE);

  // What the pages use.
  BOOL SetItem(const GV_ITEM* item) { return model_.SetItem(item); }
  BOOL SetItemText(int row, int col, LPCTSTR text) { return model_.SetItemText(row, col, text); }
  virtual CString GetItemText(int row, int col) const { return model_.GetItemText(row, col); }
  int InsertRow(LPCTSTR heading, int row = -1);
  BOOL DeleteRow(int row);
  BOOL DeleteNonFixedRows();
  void ExpandColumnsToFit();
  CCellID GetFocusCell() const { return model_.GetFocusCell(); }
  int GetRowCount() const { return model_.GetRowCount(); }

  GridModel& Model() { return model_; }
  // The cell under a client point, (-1, -1) outside every cell; and a cell's client rectangle.
  CCellID CellFromPoint(POINT point) const;
  bool GetCellRect(int row, int col, RECT* rect) const;

  static constexpr COLORREF kGridLineColor = 0xC0C0C0;

  // Vertical scrolling by whole rows: how many non-fixed rows are scrolled out above the view.
  CTitleTip& GetTitleTip() { return titleTip_; }
  int GetScrolledRows() const { return scrolled_; }
  int GetMaxScrolledRows() const;
  void EnsureVisible(int row);

  // Clipboard commands: the selection's text to the clipboard, and clipboard text pasted at the focus cell (or
  // the first non-fixed cell when there is none).
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();

  // Printing on any DC, in its device units: OnBeginPrinting lays the rows out on pages of the DC's size (0 when
  // there is nothing to print), OnPrint draws one page (from 1): the application title and the window title, the
  // headings, the page's rows and "Page %d of %d" with the date and time.
  virtual int OnBeginPrinting(CDC* dc, const RECT& page);
  virtual void OnPrint(CDC* dc, int page);
  virtual void OnEndPrinting();

  // Editing in place: OnEditCell checks the cell, sends -175 and makes the editor; an editor's end record is
  // stored through the model (the 200-character rule) and -176 goes to the owner.
  virtual void OnEditCell(int row, int col, UINT firstKey);
  virtual void CreateInPlaceEditControl(const RECT& rect, DWORD style, UINT id, int row, int col,
                                        const CString& text, UINT firstKey);

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnKillFocus(CWnd* next);
  void OnVScroll(UINT code, UINT position, CWnd* bar);
  void OnMouseMove(UINT flags, CPoint point);
  UINT OnGetDlgCode();
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnEndInPlaceEdit(NMHDR* header, LRESULT* result);
  virtual void DrawCell(CDC* dc, int row, int col, const RECT& rect);
  virtual void DrawFixedCell(CDC* dc, int row, int col, const RECT& rect);
  DECLARE_MESSAGE_MAP()

 private:
  void SendGridNotify(int code, int row, int col);
  void ApplyFontMetrics();
  void RunKeyCommand(GridModel::KeyOutcome command);

  // Modifier keys as their own key messages reported them (the window layer has no key-state query).
  // A click's edit starts once the click is done: the window system gives the clicked window the focus after
  // the button-down handler, which would end an editor made inside it at once.
  static constexpr UINT kStartClickEdit = WM_APP + 0x47;
  void ScrollTo(int scrolled);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int scrolled_ = 0;
  DWORD wheelLines_ = 3;
  bool ctrlDown_ = false;
  bool shiftDown_ = false;

  GridModel model_;
  CTitleTip titleTip_;
  std::unique_ptr<GridPrintLayout> printLayout_;
  RECT printPage_{};
  int printLine_ = 0;
};
