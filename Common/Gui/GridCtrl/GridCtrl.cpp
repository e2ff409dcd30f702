// The grid control's window: painting, hit testing, scrolling, resizing, and input handed to the model.
#include "Common/Gui/GridCtrl/GridCtrl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "Common/Gui/GridCtrl/GridClipboard.h"
#include "Common/Gui/GridCtrl/InPlaceEdit.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/TextFile.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CFileException.h"
#include "platform/afx/CTime.h"
#include "platform/com/Ole.h"
#include "platform/ui/CImageList.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/SystemParameters.h"
#include "platform/ui/WinUser.h"

IMPLEMENT_DYNCREATE(CGridCtrl, CWnd)

BEGIN_MESSAGE_MAP(CGridCtrl, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_CAPTURECHANGED()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_SETTINGCHANGE()
  ON_MESSAGE(WM_SETFONT, OnSetFont)
  ON_MESSAGE(WM_GETFONT, OnGetFont)
  ON_WM_GETDLGCODE()
  ON_WM_CHAR()
  ON_NOTIFY(GVN_ENDLABELEDIT, IDC_INPLACE_CONTROL, OnEndInPlaceEdit)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCut)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
  ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
END_MESSAGE_MAP()

namespace {
bool Down(int vk) { return GetKeyState(vk) < 0; }
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
    : colours_([](int index) { return GetSysColor(index); }), model_(rows, cols, fixedRows, fixedCols) {
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) model_.SetFont(metrics.lfMessageFont);
  wheelLines_ = GridModel::ReadWheelScrollLines();
  model_.SetNotifySink([this](int code, int row, int col) { SendGridNotify(code, row, col); });
  // Dropping text needs OLE on the thread; without it the grid works on, with no drop target.
  ole_ = SUCCEEDED(OleInitialize(nullptr));
  if (!ole_) AfxMessageBox(LoadResString(8), MB_OK);
}

CGridCtrl::~CGridCtrl() {
  if (m_hWnd) DestroyWindow();
  if (ole_) OleUninitialize();
}

BOOL CGridCtrl::SetGridLines(int lines) {
  if (lines < GVL_NONE || lines > GVL_BOTH) return FALSE;
  gridLines_ = lines;
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CGridCtrl::SetRedraw(BOOL allow, BOOL resetScrollBars) {
  allowDraw_ = allow ? TRUE : FALSE;
  if (!m_hWnd) return;
  CWnd::SetRedraw(allowDraw_);
  if (!allowDraw_) return;
  if (resetScrollBars) ResetScrollBars();
  Invalidate();
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
  if (!parent || !parent->GetSafeHwnd()) Tracer::Assert("pParentWnd->GetSafeHwnd()", "GridCtrl", __LINE__);
  if (!CreateEx(0, L"KVGridCtrl", L"", style, rect, parent, id)) return FALSE;
  SetUpWindow();
  return TRUE;
}

void CGridCtrl::PreSubclassWindow() {
  CWnd::PreSubclassWindow();
  SetUpWindow();
}

// What a new or subclassed window needs: its own font set as any other (margin and default sizes follow from
// it), the title tip and the scroll bars.
void CGridCtrl::SetUpWindow() {
  CFont own;
  own.CreateFontIndirect(&model_.GetFont());
  SetFont(&own, FALSE);
  // Every row and column takes the default size that the font gives.
  for (int r = 0; r < model_.GetRowCount(); ++r) model_.SetRowHeight(r, model_.GetDefaultRowHeight());
  for (int c = 0; c < model_.GetColumnCount(); ++c) model_.SetColumnWidth(c, model_.GetDefaultColumnWidth());
  if (!titleTip_.GetSafeHwnd()) titleTip_.Create(this);
  if (ole_) dropTarget_.Register(this);
  ResetScrollBars();
}

// Colours still as the system gave them take the system's new ones.
void CGridCtrl::OnSysColorChange() {
  CWnd::OnSysColorChange();
  colours_.Reread();
  Invalidate();
}

void CGridCtrl::OnSettingChange(UINT flags, LPCWSTR section) {
  CWnd::OnSettingChange(flags, section);
  colours_.Reread();
  Invalidate();
}

// The target goes with the window, so that a window made again for the grid registers it anew.
void CGridCtrl::OnDestroy() {
  dropTarget_.Revoke();
  CWnd::OnDestroy();
}

LRESULT CGridCtrl::OnSetFont(WPARAM font, LPARAM redraw) {
  LOGFONT logFont{};
  if (!font || !::GetObject(reinterpret_cast<HGDIOBJ>(font), sizeof logFont, &logFont)) return 0;
  font_.DeleteObject();
  font_.CreateFontIndirect(&logFont);
  Default();  // the window's own font is now the grid's copy of it
  CWnd::DefWindowProc(WM_SETFONT, reinterpret_cast<WPARAM>(font_.GetSafeHandle()), 0);
  model_.SetFont(logFont);
  ApplyFontMetrics();
  if (redraw) Invalidate();
  return 0;
}

LRESULT CGridCtrl::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(font_.GetSafeHandle()); }

// Margin and default sizes from the grid's font: a space's width, the character height with the leading, and
// twelve average characters. Rows and columns already there keep their sizes.
void CGridCtrl::ApplyFontMetrics() {
  CClientDC dc(this);
  dc.SelectObject(&font_);
  TEXTMETRICW tm{};
  dc.GetTextMetrics(&tm);
  int margin = dc.GetTextExtent(CString(L" ")).cx;
  int rowHeight = tm.tmHeight + tm.tmExternalLeading + 2 * margin;
  model_.SetDefaultSizes(rowHeight, 12 * tm.tmAveCharWidth + 2 * margin, margin);
  model_.SetMeasurer([this, rowHeight](const CString& text, const LOGFONT&) {
    CClientDC measure(this);
    measure.SelectObject(&font_);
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
  if (at >= 0 && m_hWnd) {
    ResetScrollBars();
    Invalidate();
  }
  return at;
}

int CGridCtrl::InsertColumn(LPCTSTR heading, UINT format, int col) {
  int at = model_.InsertColumn(heading, format, col);
  if (at >= 0 && m_hWnd) {
    ResetScrollBars();
    Invalidate();
  }
  return at;
}

BOOL CGridCtrl::DeleteRow(int row) {
  BOOL done = model_.DeleteRow(row);
  if (done && m_hWnd) {
    ScrollToPos(vpos_, true);
    ResetScrollBars();
    Invalidate();
  }
  return done;
}

BOOL CGridCtrl::DeleteNonFixedRows() {
  model_.DeleteNonFixedRows();
  if (m_hWnd) {
    ScrollToPos(0, true);
    ResetScrollBars();
    Invalidate();
  }
  return TRUE;
}

BOOL CGridCtrl::DeleteAllItems() {
  model_.DeleteAllItems();
  if (m_hWnd) {
    ScrollToPos(0, true);
    ScrollToPos(0, false);
    ResetScrollBars();
    Invalidate();
  }
  return TRUE;
}

void CGridCtrl::ExpandColumnsToFit() { ExpandToClient(false); }

void CGridCtrl::ExpandRowsToFit() { ExpandToClient(true); }

void CGridCtrl::ExpandToClient(bool rows) {
  if (!m_hWnd || Count(rows) == 0) return;
  RECT client;
  GetClientRect(&client);
  if (rows)
    model_.ExpandRowsToFit(client.bottom - client.top);
  else
    model_.ExpandColumnsToFit(client.right - client.left);
  ResetScrollBars();
  Invalidate();
}

void CGridCtrl::ExpandToFit() {
  ExpandColumnsToFit();
  ExpandRowsToFit();
  ExpandColumnsToFit();
}

void CGridCtrl::SortTextItems(int col, BOOL ascending) {
  model_.SortTextItems(col, ascending != FALSE);
  if (m_hWnd) Invalidate();
}

BOOL CGridCtrl::SortItems(GridModel::CompareFunction compare, int col, BOOL ascending, LPARAM data) {
  if (!model_.SortItems(compare, col, ascending != FALSE, data)) return FALSE;
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CGridCtrl::AutoSizeColumns() {
  model_.AutoSizeColumns();
  if (m_hWnd) {
    ResetScrollBars();
    Invalidate();
  }
}

void CGridCtrl::AutoSizeRows() {
  model_.AutoSizeRows();
  if (m_hWnd) {
    ResetScrollBars();
    Invalidate();
  }
}

// A file that cannot be read is reported to the user with the file error's own text; a FIFO, a device or a
// folder at the name is refused at once, never waited on.
BOOL CGridCtrl::Load(LPCTSTR path) {
  std::string bytes;
  try {
    bytes = textfile::ReadBytes(path);
  } catch (const CFileException& error) {
    wchar_t text[512] = L"";
    error.GetErrorMessage(text, 512);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  } catch (const textfile::ImportRefused& refused) {
    AfxMessageBox(refused.NotRegularFileText(), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  model_.Load(bytes);
  if (m_hWnd) {
    ResetScrollBars();
    Invalidate();
  }
  return TRUE;
}

// ---- geometry ----

std::vector<CGridCtrl::Span> CGridCtrl::VisibleRows() const {
  std::vector<Span> rows;
  long y = 0;
  int fixed = model_.GetFixedRowCount(), scrolled = GetScrolledRows();
  for (int r = 0; r < model_.GetRowCount(); ++r) {
    if (r >= fixed && r < fixed + scrolled) continue;
    long h = model_.GetRowHeight(r);
    rows.push_back(Span{r, static_cast<LONG>(y), static_cast<LONG>(y + h)});
    y += h;
  }
  return rows;
}

std::vector<CGridCtrl::Span> CGridCtrl::VisibleColumns() const {
  std::vector<Span> cols;
  long x = 0;
  int fixed = model_.GetFixedColumnCount(), scrolled = GetScrolledColumns();
  for (int c = 0; c < model_.GetColumnCount(); ++c) {
    if (c >= fixed && c < fixed + scrolled) continue;
    long w = model_.GetColumnWidth(c);
    cols.push_back(Span{c, static_cast<LONG>(x), static_cast<LONG>(x + w)});
    x += w;
  }
  return cols;
}

bool CGridCtrl::GetCellRect(int row, int col, RECT* rect) const {
  if (!model_.IsValid(row, col)) return false;
  bool found = false;
  for (const Span& r : VisibleRows())
    if (r.index == row) {
      rect->top = r.start;
      rect->bottom = r.end;
      found = true;
    }
  if (!found) return false;
  for (const Span& c : VisibleColumns())
    if (c.index == col) {
      rect->left = c.start;
      rect->right = c.end;
      return true;
    }
  return false;
}

CCellID CGridCtrl::CellFromPoint(POINT point) const {
  CCellID cell;
  for (const Span& r : VisibleRows())
    if (point.y >= r.start && point.y < r.end) cell.row = r.index;
  for (const Span& c : VisibleColumns())
    if (point.x >= c.start && point.x < c.end) cell.col = c.index;
  return cell.row >= 0 && cell.col >= 0 ? cell : CCellID();
}

// The row or column whose lower (right) edge lies within two pixels of the point, where it can be dragged:
// column edges in the heading rows, row edges in the fixed columns. -1 for none.
int CGridCtrl::DividerAt(CPoint point, bool columns) const {
  if (columns ? point.y >= model_.GetFixedRowHeight() : point.x >= model_.GetFixedColumnWidth()) return -1;
  for (const Span& s : columns ? VisibleColumns() : VisibleRows()) {
    long at = columns ? point.x : point.y;
    if (std::abs(at - (s.end - 1)) <= 2) return s.index;
  }
  return -1;
}

// ---- painting ----

void CGridCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  dc.SelectObject(&font_);
  dc.SetBkMode(TRANSPARENT);
  std::vector<Span> rows = VisibleRows(), cols = VisibleColumns();
  for (const Span& r : rows)
    for (const Span& c : cols) {
      RECT rect{c.start, r.start, c.end, r.end};
      if (model_.IsCellFixed(r.index, c.index))
        DrawFixedCell(&dc, r.index, c.index, rect);
      else
        DrawCell(&dc, r.index, c.index, rect);
    }
  long width = cols.empty() ? 0 : cols.back().end;
  long height = rows.empty() ? 0 : rows.back().end;
  CPen pen(PS_SOLID, 1, gridColour_);
  HGDIOBJ old = dc.SelectObject(pen.GetSafeHandle());
  for (const Span& r : rows) {
    if (!(gridLines_ & GVL_HORZ) || r.index < model_.GetFixedRowCount()) continue;
    dc.MoveTo(0, r.end - 1);
    dc.LineTo(width, r.end - 1);
  }
  for (const Span& c : cols) {
    if (!(gridLines_ & GVL_VERT) || c.index < model_.GetFixedColumnCount()) continue;
    dc.MoveTo(c.end - 1, model_.GetFixedRowHeight());
    dc.LineTo(c.end - 1, height);
  }
  dc.SelectObject(old);
  // The focus frame and the drop highlight go over the grid lines.
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  int saved = dc.SaveDC();
  dc.SelectObject(black.GetSafeHandle());
  dc.SelectObject(GetStockObject(NULL_BRUSH));
  for (const Span& r : rows)
    for (const Span& c : cols) {
      UINT state = model_.GetItemState(r.index, c.index);
      if (model_.IsCellFixed(r.index, c.index) || !(state & (GVIS_FOCUSED | GVIS_DROPHILITED))) continue;
      dc.Rectangle(c.start, r.start, c.end, r.end);
    }
  dc.RestoreDC(saved);
}

void CGridCtrl::DrawText(CDC* dc, int row, int col, const RECT& rect, int weight) {
  // The cell's own font on the screen and on paper alike; a cell without one takes the DC's (the grid's on the
  // screen, the printer font on paper).
  LOGFONT lf = model_.GetItemFont(row, col);
  if (lf.lfHeight == 0 && lf.lfFaceName[0] == 0) lf = dc->CurrentLogFont();
  CFont font;
  if (weight) lf.lfWeight = weight;
  font.CreateFontIndirect(&lf);
  CFont* old = dc->SelectObject(&font);
  RECT text = rect;
  text.left += model_.GetCellMargin();
  text.right -= model_.GetCellMargin();
  dc->DrawText(model_.GetItemText(row, col), &text, model_.GetItemFormat(row, col));
  dc->SelectObject(old);
}

void CGridCtrl::DrawCell(CDC* dc, int row, int col, const RECT& rect) {
  if (!allowDraw_) return;
  UINT state = model_.GetItemState(row, col);
  COLORREF bk = model_.GetItemBkColor(row, col);
  COLORREF fg = model_.GetItemFgColor(row, col);
  if (bk == CLR_DEFAULT) bk = colours_.Get(GridColours::kTextBk);
  if (fg == CLR_DEFAULT) fg = colours_.Get(GridColours::kText);
  if (printing_) {  // on paper: no state, no background
    dc->SetTextColor(fg);
    DrawText(dc, row, col, rect, 0);
    return;
  }
  if ((state & GVIS_SELECTED) && !(state & GVIS_FOCUSED)) {
    bk = GetSysColor(COLOR_HIGHLIGHT);
    fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  dc->FillSolidRect(&rect, bk);
  dc->SetTextColor(fg);
  DrawText(dc, row, col, rect, 0);
}

// A fixed cell in the focus cell's row or column is drawn sunken with its text at weight 600; the others
// raised: a light line along the top and left, a dark one along the bottom and right.
void CGridCtrl::DrawFixedCell(CDC* dc, int row, int col, const RECT& rect) {
  COLORREF bk = model_.GetItemBkColor(row, col);
  COLORREF fg = model_.GetItemFgColor(row, col);
  dc->SetTextColor(fg == CLR_DEFAULT ? colours_.Get(GridColours::kFixedText) : fg);
  CCellID focus = model_.GetFocusCell();
  bool marked = model_.IsValid(focus) && (focus.row == row || focus.col == col);
  if (printing_) {  // on paper: no background and no edges, the focus headings bold all the same
    DrawText(dc, row, col, rect, marked ? 600 : 0);
    return;
  }
  dc->FillSolidRect(&rect, bk == CLR_DEFAULT ? colours_.Get(GridColours::kFixedBk) : bk);
  RECT edge{rect.left, rect.top, rect.right, rect.bottom};
  if (marked)
    dc->Draw3dRect(&edge, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
  else
    dc->Draw3dRect(&edge, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  DrawText(dc, row, col, rect, marked ? 600 : 0);
}

// ---- pointer ----

void CGridCtrl::OnLButtonDown(UINT, CPoint point) {
  titleTip_.Hide();
  SetFocus();
  int mode = model_.GetMouseMode();
  if (mode == GridModel::kModeSizeCol || mode == GridModel::kModeSizeRow) {
    bool columns = mode == GridModel::kModeSizeCol;
    resizing_ = DividerAt(point, columns);
    if (resizing_ >= 0) {
      RECT rect;
      GetCellRect(columns ? 0 : resizing_, columns ? resizing_ : 0, &rect);
      // The edge keeps its distance from the pointer where it was grabbed.
      resizeStart_ = columns ? rect.left + point.x - (rect.right - 1) : rect.top + point.y - (rect.bottom - 1);
      SetCapture();
      return;
    }
    model_.SetMouseMode(GridModel::kModeNothing);
  }
  bool edit = model_.LeftButtonDown(CellFromPoint(point), false);
  Invalidate();
  if (edit) PostMessage(kStartClickEdit);
}

void CGridCtrl::OnLButtonUp(UINT, CPoint) {
  if (resizing_ < 0) return;
  resizing_ = -1;
  model_.SetMouseMode(GridModel::kModeNothing);
  ReleaseCapture();
  ResetScrollBars();
  Invalidate();
}

void CGridCtrl::OnCaptureChanged(CWnd* window) {
  if (window == this || resizing_ < 0) return;
  resizing_ = -1;
  model_.SetMouseMode(GridModel::kModeNothing);
  ResetScrollBars();
  Invalidate();
}

void CGridCtrl::OnLButtonDblClk(UINT, CPoint point) {
  SetFocus();
  bool edit = model_.LeftButtonDown(CellFromPoint(point), true);
  Invalidate();
  if (edit) PostMessage(kStartClickEdit);
}

void CGridCtrl::OnRButtonDown(UINT, CPoint point) {
  titleTip_.Hide();
  model_.RightButtonDown(CellFromPoint(point));
  SetFocus();
  Invalidate();
}

// Dragging a divider resizes; otherwise the pointer's place decides the mode and the cursor, and in mode 0 the
// title tip is offered for the cell under it.
void CGridCtrl::OnMouseMove(UINT flags, CPoint point) {
  RECT client;
  GetClientRect(&client);
  if (resizing_ >= 0) {
    bool columns = model_.GetMouseMode() == GridModel::kModeSizeCol;
    long size = std::max(0L, static_cast<long>(columns ? point.x : point.y) - resizeStart_ + 1);
    if (columns)
      model_.SetColumnWidth(resizing_, static_cast<int>(size));
    else
      model_.SetRowHeight(resizing_, static_cast<int>(size));
    Invalidate();
    return;
  }
  if (!Inside(client, point)) return;
  const RECT& hover = titleTip_.GetHoverRect();
  if (titleTip_.IsShown() && !Inside(hover, point)) titleTip_.Hide();
  if (!(flags & MK_LBUTTON) || model_.GetMouseMode() == GridModel::kModeNothing) {
    if (columnResize_ && DividerAt(point, true) >= 0) {
      SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      model_.SetMouseMode(GridModel::kModeSizeCol);
    } else if (rowResize_ && DividerAt(point, false) >= 0) {
      SetCursor(LoadCursor(nullptr, IDC_SIZENS));
      model_.SetMouseMode(GridModel::kModeSizeRow);
    } else {
      if (model_.GetMouseMode() != GridModel::kModeNothing) SetCursor(LoadCursor(nullptr, IDC_ARROW));
      model_.SetMouseMode(GridModel::kModeNothing);
    }
  }
  if (model_.GetMouseMode() != GridModel::kModeNothing) return;
  CCellID cell = CellFromPoint(point);
  RECT rect;
  if (!GetCellRect(cell.row, cell.col, &rect)) return;
  RECT text = rect;
  text.left += model_.GetCellMargin();
  text.right -= model_.GetCellMargin();
  LOGFONT font = model_.GetItemFont(cell.row, cell.col);
  titleTip_.Show(text, model_.GetItemText(cell.row, cell.col), 0, &rect, &font);
}

BOOL CGridCtrl::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return CWnd::OnSetCursor(window, hitTest, message);
  int mode = model_.GetMouseMode();
  SetCursor(LoadCursor(nullptr, mode == GridModel::kModeSizeCol   ? IDC_SIZEWE
                                : mode == GridModel::kModeSizeRow ? IDC_SIZENS
                                                                  : IDC_ARROW));
  return TRUE;
}

// ---- keys and editing ----

void CGridCtrl::OnChar(UINT ch, UINT, UINT) {
  CCellID focus = model_.GetFocusCell();
  if (model_.IsValid(focus) && model_.CharStartsEdit(static_cast<wchar_t>(ch), Down(VK_CONTROL)))
    OnEditCell(focus.row, focus.col, ch);
  else
    Default();
}

void CGridCtrl::OnEditCell(int row, int col, UINT firstKey) {
  EnsureVisible(row, col);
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
  auto warn = [] {
    AfxMessageBox(L"The content should be less than 200 characters.\r\nToo long text will be truncated.", MB_OK);
  };
  // The key goes through the grid's own key handling, so that it scrolls as a key pressed on the grid does.
  int next = model_.OnEndEditRecord(item.row, item.col, item.text, static_cast<int>(item.lParam), warn,
                                    [this](int key) { PressKey(static_cast<UINT>(key)); });
  Invalidate();
  if (next) OnEditCell(model_.GetFocusCell().row, model_.GetFocusCell().col, static_cast<UINT>(next));
}

void CGridCtrl::OnKeyDown(UINT key, UINT, UINT) {
  if (!PressKey(key)) Default();
}

// A key's focus move, scrolling and commands; false when the key is left to the default handling.
bool CGridCtrl::PressKey(UINT key) {
  titleTip_.Hide();
  // Without a focus cell every key is the default handling's, the paging keys too: nothing scrolls.
  if (!model_.IsValid(model_.GetFocusCell())) return false;
  if (key == VK_CONTROL || key == VK_SHIFT) return true;
  int before = GetScrolledRows();
  if (key == VK_PRIOR || key == VK_NEXT) SendMessage(WM_VSCROLL, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
  if (key == VK_HOME || key == VK_END) SendMessage(WM_VSCROLL, key == VK_HOME ? SB_TOP : SB_BOTTOM);
  const CCellID from = model_.GetFocusCell();
  const bool shift = Down(VK_SHIFT);
  GridModel::KeyOutcome outcome =
      model_.HandleKey(static_cast<int>(key), Down(VK_CONTROL), shift, std::abs(GetScrolledRows() - before));
  if (outcome == GridModel::KeyOutcome::Default) return false;
  RunKeyCommand(outcome);
  const CCellID to = model_.GetFocusCell();
  if (to != from && model_.IsValid(to) && !IsCellFullyVisible(to)) {
    EnsureVisible(to.row, to.col);
    ScrollOneMore(key, shift, to.row != from.row);
  }
  Invalidate();
  return true;
}

// After a key move brought the focus cell into view: one more line in the key's direction, so that the cell
// beyond it shows too. A Tab that wrapped goes one row on and back to the leftmost position (Shift+Tab: one row
// back and to the rightmost).
void CGridCtrl::ScrollOneMore(UINT key, bool shift, bool wrapped) {
  switch (key) {
    case VK_TAB:
      if (!wrapped) {
        ScrollLine(false, !shift);
      } else {
        ScrollLine(true, !shift);
        ScrollToPos(shift ? ScrollLimit(false) : 0, false);
      }
      break;
    case VK_LEFT: case VK_RIGHT: ScrollLine(false, key == VK_RIGHT); break;
    case VK_UP: case VK_DOWN: ScrollLine(true, key == VK_DOWN); break;
    default: break;
  }
}

void CGridCtrl::RunKeyCommand(GridModel::KeyOutcome command) {
  switch (command) {
    case GridModel::KeyOutcome::SelectAll: OnEditSelectAll(); break;
    case GridModel::KeyOutcome::Copy: OnEditCopy(); break;
    case GridModel::KeyOutcome::Cut: OnEditCut(); break;
    case GridModel::KeyOutcome::Paste: OnEditPaste(); break;
    default: break;
  }
}

void CGridCtrl::OnEditCopy() {
  if (auto text = GridClipboard::CopyText(model_)) amui::SetClipboardText(std::wstring(text->GetString()));
}

// The selection is copied whatever the grid allows; only clearing it needs an editable grid.
void CGridCtrl::OnEditCut() {
  OnEditCopy();
  model_.CutSelectedText();
  if (m_hWnd) Invalidate();
}

void CGridCtrl::OnEditPaste() {
  if (!model_.IsEditable()) return;
  CCellID target = model_.GetFocusCell();
  if (!model_.IsValid(target))
    target = CCellID(model_.GetFixedRowCount() + GetScrolledRows(), model_.GetFixedColumnCount() + GetScrolledColumns());
  COleDataObject data;
  if (!data.AttachClipboard()) return;
  PasteTextToGrid(target.row, target.col, &data);
}

CImageList* CGridCtrl::CreateDragImage(CCellID cell) {
  RECT rect;
  if (!model_.IsValid(cell) || !GetCellRect(cell.row, cell.col, &rect)) return nullptr;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return nullptr;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, width, height);
  CBitmap* old = dc.SelectObject(&bitmap);
  const RECT at{0, 0, width, height};
  if (model_.IsCellFixed(cell.row, cell.col))
    DrawFixedCell(&dc, cell.row, cell.col, at);
  else
    DrawCell(&dc, cell.row, cell.col, at);
  dc.SelectObject(old);
  auto images = std::make_unique<CImageList>();
  if (!images->Create(width, height, ILC_COLOR32, 1, 1) || images->Add(&bitmap, static_cast<CBitmap*>(nullptr)) < 0)
    return nullptr;
  return images.release();
}

void CGridCtrl::OnEditSelectAll() {
  model_.SelectAllCells();
  if (m_hWnd) Invalidate();
}

bool CGridCtrl::HasSelection() const { return model_.SelectedRangeInGrid().has_value(); }

void CGridCtrl::OnUpdateEditCopy(CCmdUI* ui) { ui->Enable(HasSelection()); }

void CGridCtrl::OnUpdateEditCut(CCmdUI* ui) { ui->Enable(model_.IsEditable() && HasSelection()); }

void CGridCtrl::OnUpdateEditPaste(CCmdUI* ui) {
  const CCellID focus = model_.GetFocusCell();
  COleDataObject data;
  ui->Enable(model_.IsValid(focus) && model_.IsCellEditable(focus.row, focus.col) &&
             data.AttachClipboard() && data.IsDataAvailable(CF_TEXT));
}

void CGridCtrl::OnUpdateEditSelectAll(CCmdUI* ui) { ui->Enable(TRUE); }

BOOL CGridCtrl::PasteTextToGrid(int row, int col, COleDataObject* data) {
  CString text;
  if (data == nullptr || !data->IsDataAvailable(CF_TEXT) || !data->GetText(text)) return FALSE;
  if (!GridClipboard::PasteText(model_, row, col, text)) return FALSE;
  if (m_hWnd) Invalidate();
  return TRUE;
}

// ---- dropping text ----

DROPEFFECT CGridCtrl::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragOver(data, keyState, point);
}

DROPEFFECT CGridCtrl::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  if (!dragAndDrop_ || !model_.IsEditable() || data == nullptr || !data->IsDataAvailable(CF_TEXT))
    return DROPEFFECT_NONE;
  CCellID cell = CellFromPoint(point);
  if (!model_.IsValid(cell) || model_.IsCellFixed(cell.row, cell.col) || !model_.IsCellEditable(cell.row, cell.col))
    return DROPEFFECT_NONE;
  if (cell != model_.GetDropTarget()) {
    model_.SetDropTarget(cell);
    Invalidate();
  }
  return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CGridCtrl::OnDragLeave() {
  if (!model_.IsValid(model_.GetDropTarget())) return;
  model_.SetDropTarget(CCellID());
  Invalidate();
}

// The drop pastes at the cell the drag highlighted last. A refused drop clears the highlight too: no leave
// follows a drop.
BOOL CGridCtrl::OnDrop(COleDataObject* data, DROPEFFECT, CPoint) {
  CCellID target = model_.GetDropTarget();
  OnDragLeave();
  if (!dragAndDrop_ || !model_.IsEditable() || !model_.IsValid(target) ||
      (model_.GetItemState(target.row, target.col) & GVIS_READONLY))
    return FALSE;
  model_.SetMouseMode(GridModel::kModeNothing);
  return PasteTextToGrid(target.row, target.col, data);
}

UINT CGridCtrl::OnGetDlgCode() {
  return DLGC_WANTARROWS | DLGC_WANTCHARS | (model_.GetHandleTabKey() && !Down(VK_CONTROL) ? DLGC_WANTTAB : 0);
}

// ---- scrolling ----

// Scroll positions are pixels below the fixed rows (right of the fixed columns). The rows (columns) shown are
// those from the first whose top lies at or below the position; the position goes no further than leaves the
// last ones filling the room.
long CGridCtrl::ScrollRoom(bool rows) const {
  if (!m_hWnd) return 0;
  RECT client;
  GetClientRect(&client);
  return rows ? (client.bottom - client.top) - model_.GetFixedRowHeight()
              : (client.right - client.left) - model_.GetFixedColumnWidth();
}

long CGridCtrl::ScrollLimit(bool rows) const {
  if (!m_hWnd) return 0;
  long span = rows ? model_.GetVirtualHeight() - model_.GetFixedRowHeight()
                   : model_.GetVirtualWidth() - model_.GetFixedColumnWidth();
  return std::clamp(span - ScrollRoom(rows), 0L, static_cast<long>(INT_MAX));
}

UINT CGridCtrl::LineSize(bool rows, int index) const {
  return rows ? model_.GetRowHeight(index) : model_.GetColumnWidth(index);
}

int CGridCtrl::FixedCount(bool rows) const { return rows ? model_.GetFixedRowCount() : model_.GetFixedColumnCount(); }

int CGridCtrl::Count(bool rows) const { return rows ? model_.GetRowCount() : model_.GetColumnCount(); }

int CGridCtrl::SkippedBy(long pos, bool rows) const {
  const int fixed = FixedCount(rows);
  const int count = Count(rows);
  int skipped = 0;
  for (long sum = 0; sum < pos && fixed + skipped < count; ++skipped) sum += LineSize(rows, fixed + skipped);
  return skipped;
}

int CGridCtrl::GetMaxScrolledRows() const { return SkippedBy(ScrollLimit(true), true); }

int CGridCtrl::GetMaxScrolledColumns() const { return SkippedBy(ScrollLimit(false), false); }

void CGridCtrl::ScrollToPos(long pos, bool rows) {
  pos = std::clamp(pos, 0L, ScrollLimit(rows));
  long& current = rows ? vpos_ : hpos_;
  if (pos == current) return;
  current = pos;
  if (rows && m_hWnd) SetScrollPos(m_hWnd, SB_VERT, static_cast<int>(pos), TRUE);
  if (m_hWnd) Invalidate();
}

// One line: back by the size of the line before the first one shown, on by the size of the first one shown.
void CGridCtrl::ScrollLine(bool rows, bool forward) {
  const long pos = rows ? vpos_ : hpos_;
  const int fixed = FixedCount(rows);
  const int first = fixed + SkippedBy(pos, rows);
  if (!forward) {
    if (pos > 0 && first > fixed) ScrollToPos(std::max(0L, pos - static_cast<long>(LineSize(rows, first - 1))), rows);
  } else if (pos < ScrollLimit(rows) && first < Count(rows)) {
    ScrollToPos(pos + static_cast<long>(LineSize(rows, first)), rows);
  }
}

// The vertical bar in pixels: the page is the room below the headings, the range the rows below them. The
// horizontal extent is kept for WM_HSCROLL only; no horizontal bar is shown. Nothing while drawing is held.
void CGridCtrl::ResetScrollBars() {
  if (!m_hWnd || !allowDraw_) return;
  const long page = ScrollRoom(true), across = ScrollRoom(false);
  if (page <= 0 || across <= 0) return;
  const long long vspan = static_cast<long long>(model_.GetVirtualHeight()) - model_.GetFixedRowHeight();
  const long long hspan = static_cast<long long>(model_.GetVirtualWidth()) - model_.GetFixedColumnWidth();
  const long long vmax = vspan > page ? vspan - 1 : 0, hmax = hspan > across ? hspan - 1 : 0;
  if (vmax >= INT_MAX || hmax >= INT_MAX)
    Tracer::Assert("m_nVScrollMax < INT_MAX && m_nHScrollMax < INT_MAX", "GridCtrl", __LINE__);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                  static_cast<int>(std::min<long long>(vmax, INT_MAX)), static_cast<UINT>(page),
                  static_cast<int>(vpos_), 0};
  SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
  ScrollToPos(vpos_, true);
  ScrollToPos(hpos_, false);
}

void CGridCtrl::OnSize(UINT type, int cx, int cy) {
  static bool inSize = false;  // one guard for every grid: a bar shown while sizing sizes again
  if (inSize) return;
  inSize = true;
  SetFocus();  // which ends an edit in place
  CWnd::OnSize(type, cx, cy);
  ResetScrollBars();
  inSize = false;
}

// Whether line `index` is shown and ends at or before `end`.
bool CGridCtrl::SpanFits(const std::vector<Span>& spans, int index, LONG end) {
  for (const Span& s : spans)
    if (s.index == index) return s.end <= end;
  return false;
}

// Whether the cell lies wholly inside the client area (fixed rows and columns always do).
bool CGridCtrl::IsCellFullyVisible(const CCellID& cell) const {
  RECT client;
  GetClientRect(&client);
  return SpanFits(VisibleRows(), cell.row, client.bottom) && SpanFits(VisibleColumns(), cell.col, client.right);
}

// Scrolls a cell into view line by line (a column of -1 scrolls only vertically).
void CGridCtrl::EnsureVisible(int row, int col) {
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  auto bringIn = [&](bool rows, int index) {
    const int fixed = FixedCount(rows);
    const int count = Count(rows);
    if (index < fixed || index >= count) return;
    for (int i = 0; i < count && index < fixed + SkippedBy(rows ? vpos_ : hpos_, rows); ++i) ScrollLine(rows, false);
    const LONG end = rows ? client.bottom : client.right;
    for (int i = 0; i < count; ++i) {
      if (SpanFits(rows ? VisibleRows() : VisibleColumns(), index, end)) return;
      const long before = rows ? vpos_ : hpos_;
      ScrollLine(rows, true);
      if ((rows ? vpos_ : hpos_) == before) return;
    }
  };
  bringIn(true, row);
  bringIn(false, col);
}

// Scrolling first takes the focus, which ends an edit in place.
void CGridCtrl::OnVScroll(UINT code, UINT position, CWnd*) {
  if (GetFocus() != this) SetFocus();
  titleTip_.Hide();
  Scroll(true, code, position);
}

void CGridCtrl::OnHScroll(UINT code, UINT position, CWnd*) {
  if (GetFocus() != this) SetFocus();
  titleTip_.Hide();
  Scroll(false, code, position);
}

// A scroll request over rows or columns: a line is the size of the row (column) leaving or entering the view, a
// page the room beside the fixed ones, a thumb its own position. SB_LINEUP/SB_LINELEFT and the other pairs share
// their codes.
void CGridCtrl::Scroll(bool rows, UINT code, UINT position) {
  const long pos = rows ? vpos_ : hpos_;
  switch (code) {
    case SB_LINEUP: ScrollLine(rows, false); break;
    case SB_LINEDOWN: ScrollLine(rows, true); break;
    case SB_PAGEUP: ScrollToPos(pos - ScrollRoom(rows), rows); break;
    case SB_PAGEDOWN: ScrollToPos(pos + ScrollRoom(rows), rows); break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: ScrollToPos(static_cast<long>(position), rows); break;
    case SB_TOP: ScrollToPos(0, rows); break;
    case SB_BOTTOM: ScrollToPos(ScrollLimit(rows), rows); break;
    default: break;
  }
}

// The wheel posts line (or page) scroll messages: 120 units a notch, the configured lines a notch.
BOOL CGridCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  GridModel::WheelSteps steps = GridModel::WheelScroll(delta, wheelLines_);
  UINT code = steps.pages ? (steps.count > 0 ? SB_PAGEUP : SB_PAGEDOWN) : (steps.count > 0 ? SB_LINEUP : SB_LINEDOWN);
  for (int i = 0; i < std::abs(steps.count); ++i) PostMessage(WM_VSCROLL, code);
  return TRUE;
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStartClickEdit) {
    OnEditCell(model_.GetFocusCell().row, model_.GetFocusCell().col, VK_LBUTTON);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void DDX_GridControl(CDataExchange* dx, int id, CGridCtrl& grid) {
  if (grid.GetSafeHwnd()) return;
  if (dx->m_bSaveAndValidate) Tracer::Assert("!pDX->m_bSaveAndValidate", "GridCtrl", __LINE__);
  grid.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// ---- printing ----

namespace {
// What a print job asks of the grid, in the grid's printing slots.
class GridPrintClient : public amui::PrintClient {
 public:
  explicit GridPrintClient(CGridCtrl& grid) : grid_(grid) {}
  int BeginPrinting(CDC* dc, const RECT& page) override { return grid_.OnBeginPrinting(dc, page); }
  bool PrintPage(CDC* dc, int page) override {
    grid_.OnPrint(dc, page);
    return true;
  }
  void EndPrinting() override { grid_.OnEndPrinting(); }

 private:
  CGridCtrl& grid_;
};

// The application title: the resource module's string 57344, else the application's name.
CString ApplicationTitle() {
  std::wstring title;
  if (!amres::LoadStringText(AfxGetResourceHandle(), 57344, title) || title.empty()) return AfxGetAppName();
  return CString(title.c_str());
}
}  // namespace

BOOL CGridCtrl::Print() {
  GridPrintClient client(*this);
  return amui::RunPrintJob(m_hWnd, std::wstring(ApplicationTitle().GetString()), client) ? TRUE : FALSE;
}

// The printer font (9 units high, the face of string 9), the character size it gives, and the logical page:
// as wide as the grid plus 8 characters, as high as the device page's proportions make it. Rows are counted
// onto pages of the usable height: the page less 6 character heights and the headings.
int CGridCtrl::OnBeginPrinting(CDC* dc, const RECT& page) {
  if (!dc) {
    Tracer::Assert("pDC && pInfo", "GridCtrl", __LINE__);
    return 0;
  }
  if (model_.GetRowCount() <= model_.GetFixedRowCount()) return 0;
  CString face = LoadResString(9);
  LOGFONT lf{};
  lf.lfHeight = -9;
  lf.lfWeight = FW_NORMAL;
  wcsncpy(lf.lfFaceName, face.IsEmpty() ? L"Tahoma" : face.GetString(), LF_FACESIZE - 1);
  printFont_.DeleteObject();
  printFont_.CreateFontIndirect(&lf);
  CFont* old = dc->SelectObject(&printFont_);
  CSize letters = dc->GetTextExtent(CString(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"));
  dc->SelectObject(old);
  print_.charSize = SIZE{std::max<LONG>(1, letters.cx / 52), std::max<LONG>(1, letters.cy)};
  print_.device = SIZE{std::max<LONG>(1, page.right - page.left), std::max<LONG>(1, page.bottom - page.top)};
  print_.logical.cx = static_cast<LONG>(model_.GetVirtualWidth()) + 8 * print_.charSize.cx;
  print_.logical.cy = static_cast<LONG>(static_cast<long long>(print_.logical.cx) * print_.device.cy / print_.device.cx);
  long usable = print_.logical.cy - 6 * print_.charSize.cy - model_.GetFixedRowHeight();
  std::vector<unsigned> heights;
  for (int r = 0; r < model_.GetRowCount(); ++r) heights.push_back(model_.GetRowHeight(r));
  printLayout_ = std::make_unique<GridPrintLayout>(heights, model_.GetFixedRowCount(), usable);
  return printLayout_->PageCount();
}

namespace {
void Line(CDC* dc, LONG x0, LONG y0, LONG x1, LONG y1) {
  dc->MoveTo(x0, y0);
  dc->LineTo(x1, y1);
}
}  // namespace

// One printed row: its cells without state, and the grid lines the setting asks for along their edges (the top
// and left edges too for the first row and column).
void CGridCtrl::PrintRow(CDC* dc, int row, LONG top) {
  LONG x = 0;
  LONG bottom = top + static_cast<LONG>(model_.GetRowHeight(row));
  CPen pen(PS_SOLID, 1, gridColour_);
  for (int c = 0; c < model_.GetColumnCount(); ++c) {
    RECT cell{x, top, x + static_cast<LONG>(model_.GetColumnWidth(c)), bottom};
    if (model_.IsCellFixed(row, c))
      DrawFixedCell(dc, row, c, cell);
    else
      DrawCell(dc, row, c, cell);
    CPen* oldPen = dc->SelectObject(&pen);
    if (gridLines_ & GVL_VERT) {
      Line(dc, cell.right, cell.top, cell.right, cell.bottom);
      if (c == 0) Line(dc, cell.left, cell.top, cell.left, cell.bottom);
    }
    if (gridLines_ & GVL_HORZ) {
      Line(dc, cell.left, cell.bottom, cell.right, cell.bottom);
      if (row == 0 || top == printTop_) Line(dc, cell.left, cell.top, cell.right, cell.top);
    }
    dc->SelectObject(oldPen);
    x = cell.right;
  }
}

void CGridCtrl::PrintColumnHeadings(CDC* dc, LONG top) {
  printTop_ = top;
  for (int r = 0; r < model_.GetFixedRowCount(); ++r) {
    PrintRow(dc, r, top);
    top += static_cast<LONG>(model_.GetRowHeight(r));
  }
}

namespace {
// A line across a band in the black stock pen.
void BlackLine(CDC* dc, const RECT& band, LONG y) {
  CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
  dc->MoveTo(band.left, y);
  dc->LineTo(band.right, y);
  dc->SelectObject(oldPen);
}
}  // namespace

void CGridCtrl::MakeBoldPrintFont(CFont& bold) const {
  LOGFONT lf{};
  printFont_.GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  bold.CreateFontIndirect(&lf);
}

namespace {
// The text cut to `width` with "..." at its end; all of it when it fits, nothing when not even "..." does.
CString FitText(CDC* dc, const CString& text, long width) {
  if (dc->GetTextExtent(text).cx <= width) return text;
  for (int n = text.GetLength() - 1; n >= 0; --n) {
    CString cut = text.Left(n) + L"...";
    if (dc->GetTextExtent(cut).cx <= width) return cut;
  }
  return CString();
}
}  // namespace

// The application title right, the first titled window above the grid centred, bold, never over each other;
// a line below.
void CGridCtrl::PrintHeader(CDC* dc, const RECT& band) {
  CFont bold;
  MakeBoldPrintFont(bold);
  CFont* old = dc->SelectObject(&bold);
  dc->SetBkMode(TRANSPARENT);
  CString application = ApplicationTitle();
  CString title;
  for (CWnd* w = GetParent(); w && title.IsEmpty(); w = w->GetParent()) w->GetWindowText(title);
  GridPrintLayout::HeaderTitles place = GridPrintLayout::PlaceHeaderTitles(
      band.left, band.right, dc->GetTextExtent(application).cx, dc->GetTextExtent(title).cx, 2 * print_.charSize.cx);
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
  auto at = [&band](const GridPrintLayout::Span& span) {
    return RECT{static_cast<LONG>(span.left), band.top, static_cast<LONG>(span.right), band.bottom};
  };
  RECT rect = at(place.application);
  dc->DrawText(FitText(dc, application, rect.right - rect.left), &rect, format | DT_RIGHT);
  rect = at(place.window);
  dc->DrawText(FitText(dc, title, rect.right - rect.left), &rect, format | DT_LEFT);
  dc->SelectObject(old);
  BlackLine(dc, band, band.bottom);
}

// A line above; "Page n of N" left and the date and time right, bold.
void CGridCtrl::PrintFooter(CDC* dc, const RECT& band, int page) {
  BlackLine(dc, band, band.top);
  CFont bold;
  MakeBoldPrintFont(bold);
  CFont* old = dc->SelectObject(&bold);
  CString number;
  number.Format(L"Page %d of %d", page, printLayout_->PageCount());
  RECT rect = band;
  dc->DrawText(number, &rect, DT_LEFT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_BOTTOM);
  rect = band;
  dc->DrawText(CTime::GetCurrentTime().Format(L"%c"), &rect, DT_RIGHT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_BOTTOM);
  dc->SelectObject(old);
}

// One page on the logical page mapped anisotropically onto the device page, four characters in from the left.
void CGridCtrl::OnPrint(CDC* dc, int page) {
  if (!dc || !printLayout_ || page < 1 || page > printLayout_->PageCount()) return;
  CFont* oldFont = dc->SelectObject(&printFont_);
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(print_.logical.cx, print_.logical.cy);
  dc->SetViewportExt(print_.device.cx, print_.device.cy);
  dc->SetWindowOrg(-4 * print_.charSize.cx, 0);
  dc->SetBkMode(TRANSPARENT);
  printing_ = true;
  LONG width = print_.logical.cx - 8 * print_.charSize.cx;
  LONG y = 0;
  PrintHeader(dc, RECT{0, y, width, y + 2 * print_.charSize.cy});
  y += 3 * print_.charSize.cy;
  PrintColumnHeadings(dc, y);
  y += static_cast<LONG>(model_.GetFixedRowHeight());
  for (int r = printLayout_->FirstRow(page); r < printLayout_->EndRow(page); ++r) {
    PrintRow(dc, r, y);
    y += static_cast<LONG>(model_.GetRowHeight(r));
  }
  LONG bottom = print_.logical.cy - print_.charSize.cy / 2;
  PrintFooter(dc, RECT{0, bottom - 2 * print_.charSize.cy, width, bottom}, page);
  printing_ = false;
  dc->SetWindowOrg(0, 0);
  dc->SetMapMode(MM_TEXT);
  dc->SelectObject(oldFont);
}

void CGridCtrl::OnEndPrinting() {
  printLayout_.reset();
  printFont_.DeleteObject();
}
