// The grid control's window: painting, hit testing, and input handed to the model.
#include "Common/Gui/GridCtrl/GridCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "Common/Gui/GridCtrl/GridClipboard.h"
#include "Common/Gui/GridCtrl/InPlaceEdit.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CTime.h"
#include "platform/ui/WinUser.h"

BEGIN_MESSAGE_MAP(CGridCtrl, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_KILLFOCUS()
  ON_WM_VSCROLL()
  ON_WM_MOUSEMOVE()
  ON_WM_GETDLGCODE()
  ON_WM_CHAR()
  ON_NOTIFY(GVN_ENDLABELEDIT, IDC_INPLACE_CONTROL, OnEndInPlaceEdit)
END_MESSAGE_MAP()

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols) : model_(rows, cols, fixedRows, fixedCols) {
  wheelLines_ = GridModel::ReadWheelScrollLines();
  model_.SetNotifySink([this](int code, int row, int col) { SendGridNotify(code, row, col); });
}

CGridCtrl::~CGridCtrl() {
  if (m_hWnd) DestroyWindow();
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
  if (!parent || !parent->GetSafeHwnd()) Tracer::Assert("pParentWnd->GetSafeHwnd()", "GridCtrl", __LINE__);
  if (!CreateEx(0, L"KVGridCtrl", L"", style, rect, parent, id)) return FALSE;
  ApplyFontMetrics();
  titleTip_.Create(this);
  return TRUE;
}

// Margin and default sizes from the window's font, as the grid's own font sets them.
void CGridCtrl::ApplyFontMetrics() {
  CClientDC dc(this);
  if (CFont* font = GetFont()) dc.SelectObject(font->GetSafeHandle());
  TEXTMETRICW tm{};
  dc.GetTextMetrics(&tm);
  int margin = dc.GetTextExtent(CString(L" ")).cx;
  int rowHeight = tm.tmHeight + tm.tmExternalLeading + 2 * margin;
  model_.SetDefaultSizes(rowHeight, 12 * tm.tmAveCharWidth + 2 * margin, margin);
  for (int r = 0; r < model_.GetRowCount(); ++r) model_.SetRowHeight(r, rowHeight);
  for (int c = 0; c < model_.GetColumnCount(); ++c) model_.SetColumnWidth(c, model_.GetDefaultColumnWidth());
  model_.SetMeasurer([this, rowHeight](const CString& text, const LOGFONT&) {
    CClientDC measure(this);
    if (CFont* font = GetFont()) measure.SelectObject(font->GetSafeHandle());
    CSize size = measure.GetTextExtent(text);
    return SIZE{size.cx + 2 * model_.GetCellMargin(), rowHeight};
  });
}

void CGridCtrl::SendGridNotify(int code, int row, int col) {
  CWnd* target = GetOwner() ? GetOwner() : GetParent();
  if (!m_hWnd || !target || !target->GetSafeHwnd()) return;
  NM_GRIDVIEW record{};
  record.hdr.hwndFrom = m_hWnd;
  record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  record.hdr.code = static_cast<UINT>(code);
  record.iRow = row;
  record.iColumn = col;
  target->SendMessage(WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

int CGridCtrl::InsertRow(LPCTSTR heading, int row) {
  int at = model_.InsertRow(heading, row);
  if (at >= 0 && m_hWnd) Invalidate();
  return at;
}

BOOL CGridCtrl::DeleteRow(int row) {
  BOOL done = model_.DeleteRow(row);
  if (done && m_hWnd) Invalidate();
  return done;
}

BOOL CGridCtrl::DeleteNonFixedRows() {
  model_.DeleteNonFixedRows();
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CGridCtrl::ExpandColumnsToFit() {
  if (!m_hWnd || model_.GetColumnCount() == 0) return;
  RECT client;
  GetClientRect(&client);
  model_.ExpandColumnsToFit(client.right - client.left);
  Invalidate();
}

bool CGridCtrl::GetCellRect(int row, int col, RECT* rect) const {
  if (!model_.IsValid(row, col)) return false;
  long x = 0, y = 0;
  for (int c = 0; c < col; ++c) x += model_.GetColumnWidth(c);
  int fixedRows = model_.GetFixedRowCount();
  if (row >= fixedRows && row < fixedRows + scrolled_) return false;
  for (int r = 0; r < row; ++r)
    if (r < fixedRows || r >= fixedRows + scrolled_) y += model_.GetRowHeight(r);
  rect->left = x;
  rect->top = y;
  rect->right = x + static_cast<long>(model_.GetColumnWidth(col));
  rect->bottom = y + static_cast<long>(model_.GetRowHeight(row));
  return true;
}

CCellID CGridCtrl::CellFromPoint(POINT point) const {
  CCellID cell;
  long y = 0;
  for (int r = 0; r < model_.GetRowCount(); ++r) {
    if (r >= model_.GetFixedRowCount() && r < model_.GetFixedRowCount() + scrolled_) continue;
    long h = model_.GetRowHeight(r);
    if (point.y >= y && point.y < y + h) cell.row = r;
    y += h;
  }
  long x = 0;
  for (int c = 0; c < model_.GetColumnCount(); ++c) {
    long w = model_.GetColumnWidth(c);
    if (point.x >= x && point.x < x + w) cell.col = c;
    x += w;
  }
  return cell.row >= 0 && cell.col >= 0 ? cell : CCellID();
}

void CGridCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  if (CFont* font = GetFont()) dc.SelectObject(font->GetSafeHandle());
  dc.SetBkMode(TRANSPARENT);
  for (int r = 0; r < model_.GetRowCount(); ++r) {
    for (int c = 0; c < model_.GetColumnCount(); ++c) {
      RECT rect;
      if (!GetCellRect(r, c, &rect)) continue;
      if (model_.IsCellFixed(r, c))
        DrawFixedCell(&dc, r, c, rect);
      else
        DrawCell(&dc, r, c, rect);
    }
  }
  CPen pen(PS_SOLID, 1, kGridLineColor);
  HGDIOBJ old = dc.SelectObject(pen.GetSafeHandle());
  long width = model_.GetVirtualWidth(), height = model_.GetVirtualHeight();
  for (int r = model_.GetFixedRowCount(); r < model_.GetFixedRowCount() + scrolled_; ++r)
    height -= model_.GetRowHeight(r);
  long y = 0;
  for (int r = 0; r < model_.GetRowCount(); ++r) {
    if (r >= model_.GetFixedRowCount() && r < model_.GetFixedRowCount() + scrolled_) continue;
    y += model_.GetRowHeight(r);
    dc.MoveTo(0, y - 1);
    dc.LineTo(width, y - 1);
  }
  long x = 0;
  for (int c = 0; c < model_.GetColumnCount(); ++c) {
    x += model_.GetColumnWidth(c);
    dc.MoveTo(x - 1, 0);
    dc.LineTo(x - 1, height);
  }
  dc.SelectObject(old);
  // The focus frame goes over the grid lines.
  CCellID focus = model_.GetFocusCell();
  RECT rect;
  if (GetCellRect(focus.row, focus.col, &rect) && !model_.IsCellFixed(focus.row, focus.col)) {
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    int saved = dc.SaveDC();
    dc.SelectObject(black.GetSafeHandle());
    dc.SelectObject(GetStockObject(NULL_BRUSH));
    dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    dc.RestoreDC(saved);
  }
}

void CGridCtrl::DrawCell(CDC* dc, int row, int col, const RECT& rect) {
  UINT state = model_.GetItemState(row, col);
  COLORREF bk = model_.GetItemBkColor(row, col);
  COLORREF fg = model_.GetItemFgColor(row, col);
  if (bk == CLR_DEFAULT) bk = GetSysColor(COLOR_WINDOW);
  if (fg == CLR_DEFAULT) fg = GetSysColor(COLOR_WINDOWTEXT);
  if ((state & GVIS_SELECTED) && !(state & GVIS_FOCUSED)) {
    bk = GetSysColor(COLOR_HIGHLIGHT);
    fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  dc->FillSolidRect(&rect, bk);
  dc->SetTextColor(fg);
  RECT text = rect;
  text.left += model_.GetCellMargin();
  text.right -= model_.GetCellMargin();
  dc->DrawText(model_.GetItemText(row, col), &text, model_.GetItemFormat(row, col) | DT_SINGLELINE | DT_VCENTER);
}

void CGridCtrl::DrawFixedCell(CDC* dc, int row, int col, const RECT& rect) {
  COLORREF bk = model_.GetItemBkColor(row, col);
  COLORREF fg = model_.GetItemFgColor(row, col);
  dc->FillSolidRect(&rect, bk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : bk);
  dc->SetTextColor(fg == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : fg);
  RECT text = rect;
  text.left += model_.GetCellMargin();
  text.right -= model_.GetCellMargin();
  dc->DrawText(model_.GetItemText(row, col), &text, model_.GetItemFormat(row, col) | DT_SINGLELINE | DT_VCENTER);
}

void CGridCtrl::OnLButtonDown(UINT, CPoint point) {
  titleTip_.Hide();
  SetFocus();
  bool edit = model_.LeftButtonDown(CellFromPoint(point), false);
  Invalidate();
  if (edit) PostMessage(kStartClickEdit);
}

void CGridCtrl::OnLButtonDblClk(UINT, CPoint point) {
  SetFocus();
  bool edit = model_.LeftButtonDown(CellFromPoint(point), true);
  Invalidate();
  if (edit) PostMessage(kStartClickEdit);
}

void CGridCtrl::OnChar(UINT ch, UINT, UINT) {
  CCellID focus = model_.GetFocusCell();
  if (model_.IsValid(focus) && model_.CharStartsEdit(static_cast<wchar_t>(ch), ctrlDown_))
    OnEditCell(focus.row, focus.col, ch);
  else
    Default();
}

void CGridCtrl::OnEditCell(int row, int col, UINT firstKey) {
  RECT rect;
  if (!GetCellRect(row, col, &rect) || !model_.BeginEdit(row, col)) return;
  UINT format = model_.GetItemFormat(row, col);
  DWORD style = (format & DT_RIGHT) ? ES_RIGHT : (format & DT_CENTER) ? ES_CENTER : 0;
  CreateInPlaceEditControl(rect, style, IDC_INPLACE_CONTROL, row, col, model_.GetItemText(row, col), firstKey);
}

void CGridCtrl::CreateInPlaceEditControl(const RECT& rect, DWORD style, UINT id, int row, int col,
                                         const CString& text, UINT firstKey) {
  CInPlaceEdit::Start(this, rect, style, id, row, col, text, firstKey);
}

void CGridCtrl::OnEndInPlaceEdit(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_hWnd) return;
  const GV_ITEM& item = reinterpret_cast<GV_DISPINFO*>(header)->item;
  int next = model_.OnEndEditRecord(item.row, item.col, item.text, static_cast<int>(item.lParam), [] {
    AfxMessageBox(L"The content should be less than 200 characters.\r\nToo long text will be truncated.", MB_OK);
  });
  Invalidate();
  if (next) OnEditCell(model_.GetFocusCell().row, model_.GetFocusCell().col, static_cast<UINT>(next));
}

void CGridCtrl::OnRButtonDown(UINT, CPoint point) {
  titleTip_.Hide();
  model_.RightButtonDown(CellFromPoint(point));
  SetFocus();
  Invalidate();
}

void CGridCtrl::OnKeyDown(UINT key, UINT, UINT) {
  titleTip_.Hide();
  if (key == VK_CONTROL || key == VK_SHIFT) {
    (key == VK_CONTROL ? ctrlDown_ : shiftDown_) = true;
    return;
  }
  int before = scrolled_;
  if (key == VK_PRIOR || key == VK_NEXT) SendMessage(WM_VSCROLL, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
  if (key == VK_HOME || key == VK_END) SendMessage(WM_VSCROLL, key == VK_HOME ? SB_TOP : SB_BOTTOM);
  GridModel::KeyOutcome outcome =
      model_.HandleKey(static_cast<int>(key), ctrlDown_, shiftDown_, std::abs(scrolled_ - before));
  EnsureVisible(model_.GetFocusCell().row);
  if (outcome == GridModel::KeyOutcome::Default) {
    Default();
    return;
  }
  RunKeyCommand(outcome);
  Invalidate();
}

void CGridCtrl::OnKeyUp(UINT key, UINT, UINT) {
  if (key == VK_CONTROL) ctrlDown_ = false;
  if (key == VK_SHIFT) shiftDown_ = false;
}

void CGridCtrl::OnKillFocus(CWnd*) {
  ctrlDown_ = shiftDown_ = false;
}

void CGridCtrl::RunKeyCommand(GridModel::KeyOutcome command) {
  switch (command) {
    case GridModel::KeyOutcome::SelectAll: model_.SelectAllCells(); break;
    case GridModel::KeyOutcome::Copy: OnEditCopy(); break;
    case GridModel::KeyOutcome::Cut: OnEditCut(); break;
    case GridModel::KeyOutcome::Paste: OnEditPaste(); break;
    default: break;
  }
}

void CGridCtrl::OnEditCopy() {
  if (auto text = GridClipboard::CopyText(model_)) amui::SetClipboardText(std::wstring(text->GetString()));
}

void CGridCtrl::OnEditCut() {
  if (!model_.IsEditable()) return;
  OnEditCopy();
  model_.CutSelectedText();
  if (m_hWnd) Invalidate();
}

void CGridCtrl::OnEditPaste() {
  if (!model_.IsEditable()) return;
  CCellID target = model_.GetFocusCell();
  if (!model_.IsValid(target)) target = CCellID(model_.GetFixedRowCount(), model_.GetFixedColumnCount());
  std::wstring text;
  if (!amui::GetClipboardText(text)) return;
  GridClipboard::PasteText(model_, target.row, target.col, CString(text.c_str()));
  if (m_hWnd) Invalidate();
}

UINT CGridCtrl::OnGetDlgCode() {
  return DLGC_WANTARROWS | DLGC_WANTCHARS | (model_.GetHandleTabKey() ? DLGC_WANTTAB : 0);
}

int CGridCtrl::GetMaxScrolledRows() const {
  if (!m_hWnd) return 0;
  RECT client;
  GetClientRect(&client);
  long room = (client.bottom - client.top) - model_.GetFixedRowHeight();
  int fixedRows = model_.GetFixedRowCount(), rows = model_.GetRowCount();
  long used = 0;
  int first = rows;
  while (first > fixedRows && used + static_cast<long>(model_.GetRowHeight(first - 1)) <= room)
    used += model_.GetRowHeight(--first);
  return first - fixedRows;
}

void CGridCtrl::ScrollTo(int scrolled) {
  scrolled = std::max(0, std::min(scrolled, GetMaxScrolledRows()));
  if (scrolled == scrolled_) return;
  scrolled_ = scrolled;
  Invalidate();
}

// Scrolls a non-fixed row into view.
void CGridCtrl::EnsureVisible(int row) {
  int fixedRows = model_.GetFixedRowCount();
  if (row < fixedRows || row >= model_.GetRowCount()) return;
  if (row < fixedRows + scrolled_) {
    ScrollTo(row - fixedRows);
    return;
  }
  while (scrolled_ < GetMaxScrolledRows()) {
    RECT rect, client;
    GetClientRect(&client);
    if (GetCellRect(row, 0, &rect) && rect.bottom <= client.bottom) break;
    ScrollTo(scrolled_ + 1);
  }
}

void CGridCtrl::OnVScroll(UINT code, UINT position, CWnd*) {
  titleTip_.Hide();
  RECT client;
  GetClientRect(&client);
  int page = std::max(1, static_cast<int>(((client.bottom - client.top) - model_.GetFixedRowHeight()) /
                                          std::max(1, model_.GetDefaultRowHeight())));
  switch (code) {
    case SB_LINEUP: ScrollTo(scrolled_ - 1); break;
    case SB_LINEDOWN: ScrollTo(scrolled_ + 1); break;
    case SB_PAGEUP: ScrollTo(scrolled_ - page); break;
    case SB_PAGEDOWN: ScrollTo(scrolled_ + page); break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: ScrollTo(static_cast<int>(position)); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(GetMaxScrolledRows()); break;
    default: break;
  }
}

// The wheel posts line (or page) scroll messages: 120 units a notch, the configured lines a notch.
LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStartClickEdit) {
    OnEditCell(model_.GetFocusCell().row, model_.GetFocusCell().col, VK_LBUTTON);
    return 0;
  }
  if (message != WM_MOUSEWHEEL) return CWnd::WindowProc(message, wParam, lParam);
  GridModel::WheelSteps steps = GridModel::WheelScroll(static_cast<short>(HIWORD(wParam)), wheelLines_);
  UINT code = steps.pages ? (steps.count > 0 ? SB_PAGEUP : SB_PAGEDOWN) : (steps.count > 0 ? SB_LINEUP : SB_LINEDOWN);
  for (int i = 0; i < std::abs(steps.count); ++i) PostMessage(WM_VSCROLL, code);
  return 0;
}

// Offers the title tip for the cell under the pointer; leaving the tip's cell hides it.
void CGridCtrl::OnMouseMove(UINT, CPoint point) {
  const RECT& hover = titleTip_.GetHoverRect();
  if (titleTip_.IsShown() &&
      !(point.x >= hover.left && point.x < hover.right && point.y >= hover.top && point.y < hover.bottom))
    titleTip_.Hide();
  if (model_.GetMouseMode() != GridModel::kModeNothing) return;
  CCellID cell = CellFromPoint(point);
  RECT rect;
  if (!GetCellRect(cell.row, cell.col, &rect)) return;
  RECT text = rect;
  text.left += model_.GetCellMargin();
  text.right -= model_.GetCellMargin();
  titleTip_.Show(text, model_.GetItemText(cell.row, cell.col), 0, rect);
}

int CGridCtrl::OnBeginPrinting(CDC* dc, const RECT& page) {
  if (!dc) {
    Tracer::Assert("pDC && pInfo", "GridCtrl", __LINE__);
    return 0;
  }
  if (model_.GetRowCount() <= model_.GetFixedRowCount()) return 0;
  printPage_ = page;
  printLine_ = dc->GetTextExtent(CString(L"Ag")).cy;
  // Header band (two lines and a gap), footer band (two lines) and the headings come off every page.
  long usable = (page.bottom - page.top) - 6 * printLine_ - model_.GetFixedRowHeight();
  std::vector<unsigned> heights;
  for (int r = 0; r < model_.GetRowCount(); ++r) heights.push_back(model_.GetRowHeight(r));
  printLayout_ = std::make_unique<GridPrintLayout>(heights, model_.GetFixedRowCount(), usable);
  return printLayout_->PageCount();
}

void CGridCtrl::OnPrint(CDC* dc, int page) {
  if (!dc || !printLayout_ || page < 1 || page > printLayout_->PageCount()) return;
  LONG left = printPage_.left + 4 * dc->GetTextExtent(CString(L"x")).cx;
  LONG right = printPage_.right - 4 * dc->GetTextExtent(CString(L"x")).cx;
  LONG y = printPage_.top;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // Header: the application title right, the first titled window above the grid centred.
  RECT band{left, y, right, y + 2 * printLine_};
  dc->DrawText(CString(AfxGetAppName()), &band, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  CString title;
  for (CWnd* w = GetParent(); w && title.IsEmpty(); w = w->GetParent()) w->GetWindowText(title);
  dc->DrawText(title, &band, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  y += 3 * printLine_;
  auto printRow = [&](int r) {
    LONG x = left;
    for (int c = 0; c < model_.GetColumnCount(); ++c) {
      RECT cell{x, y, x + static_cast<LONG>(model_.GetColumnWidth(c)), y + static_cast<LONG>(model_.GetRowHeight(r))};
      RECT text{cell.left + model_.GetCellMargin(), cell.top, cell.right - model_.GetCellMargin(), cell.bottom};
      dc->DrawText(model_.GetItemText(r, c), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      x = cell.right;
    }
    y += static_cast<LONG>(model_.GetRowHeight(r));
  };
  for (int r = 0; r < model_.GetFixedRowCount(); ++r) printRow(r);
  for (int r = printLayout_->FirstRow(page); r < printLayout_->EndRow(page); ++r) printRow(r);
  // Footer.
  RECT footer{left, printPage_.bottom - 2 * printLine_, right, printPage_.bottom - printLine_};
  CString number;
  number.Format(L"Page %d of %d", page, printLayout_->PageCount());
  dc->DrawText(number, &footer, DT_LEFT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  CString when = CTime::GetCurrentTime().Format(L"%c");
  dc->DrawText(when, &footer, DT_RIGHT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
}

void CGridCtrl::OnEndPrinting() {
  printLayout_.reset();
}
