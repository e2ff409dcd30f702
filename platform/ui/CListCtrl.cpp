// The report-view list's model and its notifications.
#include "platform/ui/CListCtrl.h"

#include <algorithm>
#include <cwchar>
#include <numeric>
#include <utility>

#include "platform/ui/CDC.h"
#include "platform/ui/WindowClasses.h"

// Each list window keeps a ListModel of columns, rows, extended style and image-list handles in
// its state, created on first use by ListOf. CListCtrl methods edit that model directly and tell
// the display peer. Row state changes go through ApplyState, the one place that sends
// LVN_ITEMCHANGED to the parent and enforces single selection and a single focus. InputListSelect
// and InputListCheck stand for the user and use the same path. Selected-item positions are row
// indices offset by one.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace amui {

ListModel& ListOf(HWND list) {
  static ListModel none;
  // For a window that is not live, a shared static model is reset and returned. Reads give an
  // empty list, and writes are thrown away at the next such call.
  if (!IsLiveWindow(list)) {
    none = ListModel{};
    return none;
  }
  auto* model = dynamic_cast<ListModel*>(list->state.get());
  if (model == nullptr) {
    // State of any other type is replaced by an empty model.
    list->state = std::make_unique<ListModel>();
    model = static_cast<ListModel*>(list->state.get());
  }
  return *model;
}

namespace {

void NotifyChanged(HWND list, int item, UINT oldState, UINT newState) {
  NMLISTVIEW nm{};
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = item;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  // The row's item data travels in lParam beside its index.
  nm.lParam = ListOf(list).rows[static_cast<size_t>(item)].data;
  NotifyParent(list, &nm.hdr);
}

bool ValidRow(HWND list, int item) { return item >= 0 && item < static_cast<int>(ListOf(list).rows.size()); }

// Sets masked state bits of one row (all rows for -1) and reports each change.
BOOL ApplyState(HWND list, int item, UINT state, UINT mask) {
  ListModel& model = ListOf(list);
  // -1 means every row; any other item must be a valid row.
  if (item != -1 && !ValidRow(list, item)) return FALSE;
  int first = item == -1 ? 0 : item;
  int last = item == -1 ? static_cast<int>(model.rows.size()) - 1 : item;
  bool single = (list->style & LVS_SINGLESEL) != 0;
  for (int i = first; i <= last; ++i) {
    UINT old = model.rows[static_cast<size_t>(i)].state;
    UINT now = (old & ~mask) | (state & mask);
    // With LVS_SINGLESEL, a row that becomes selected first deselects every other selected row,
    // and each of those is reported before the row's own change.
    if (single && (now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) {
      for (int j = 0; j < static_cast<int>(model.rows.size()); ++j) {
        if (j != i && (model.rows[static_cast<size_t>(j)].state & LVIS_SELECTED)) {
          UINT o = model.rows[static_cast<size_t>(j)].state;
          model.rows[static_cast<size_t>(j)].state &= ~LVIS_SELECTED;
          NotifyChanged(list, j, o, o & ~LVIS_SELECTED);
        }
      }
    }
    // Gaining focus clears focus from all rows without notification; this row's new state is
    // written just after, so it keeps its focus.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
      for (auto& row : model.rows) row.state &= ~LVIS_FOCUSED;
    }
    model.rows[static_cast<size_t>(i)].state = now;
    if (now != old) NotifyChanged(list, i, old, now);
    // A parent's handler may destroy the list during a notification; the loop then stops and
    // returns FALSE without telling the peer.
    if (!IsLiveWindow(list)) return FALSE;
  }
  // The peer is told once after all rows, even when no bit changed.
  NotifyPeer(list, Change::Selection);
  return TRUE;
}

}  // namespace

void InputListSelect(HWND list, const std::vector<int>& rows, UINT thenNotify) {
  if (!IsLiveWindow(list)) return;
  ListModel& model = ListOf(list);
  for (int i = 0; i < static_cast<int>(model.rows.size()); ++i) {
    // Unwanted rows are deselected first, then the wanted rows are selected and focused in order.
    // Example: rows {2, 4} leave focus on 4. With LVS_SINGLESEL, selecting 4 deselects 2, so only
    // 4 stays selected.
    bool wanted = std::find(rows.begin(), rows.end(), i) != rows.end();
    if (!wanted && (model.rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) {
      ApplyState(list, i, 0, LVIS_SELECTED);
    }
  }
  for (int row : rows) ApplyState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (thenNotify != 0 && IsLiveWindow(list)) {
    NMITEMACTIVATE nm{};
    nm.hdr.code = thenNotify;
    // The notification names the last row given, or -1 for none.
    nm.iItem = rows.empty() ? -1 : rows.back();
    NotifyParent(list, &nm.hdr);
  }
}

void InputListCheck(HWND list, int row, bool check) {
  if (!IsLiveWindow(list) || !ValidRow(list, row)) return;
  // State image 2 means checked and 1 unchecked, matching GetCheck.
  ApplyState(list, row, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

}  // namespace amui

using amui::ListOf;

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysListView32", L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int) {
  amui::ListModel& model = ListOf(m_hWnd);
  // A negative column becomes 0 and one past the end appends. Only rows whose texts reach that
  // position get an empty cell inserted; shorter rows stay short and read as empty.
  int at = std::clamp(column, 0, static_cast<int>(model.columns.size()));
  // A negative width becomes 100.
  model.columns.insert(model.columns.begin() + at, amui::ListColumn{heading != nullptr ? heading : L"", width < 0 ? 100 : width, format});
  for (auto& row : model.rows) {
    if (static_cast<int>(row.texts.size()) > at) row.texts.insert(row.texts.begin() + at, L"");
  }
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return at;
}

int CListCtrl::InsertColumn(int column, const LVCOLUMNW* info) {
  if (info == nullptr) return -1;
  // Fields the mask leaves out default to an empty heading, left alignment and width -1, which
  // becomes 100.
  return InsertColumn(column, (info->mask & LVCF_TEXT) ? info->pszText : L"", (info->mask & LVCF_FMT) ? info->fmt : LVCFMT_LEFT,
                      (info->mask & LVCF_WIDTH) ? info->cx : -1);
}

BOOL CListCtrl::DeleteColumn(int column) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (column < 0 || column >= static_cast<int>(model.columns.size())) return FALSE;
  // Cells are erased along with the column so that later subitems stay aligned with their columns.
  model.columns.erase(model.columns.begin() + column);
  for (auto& row : model.rows) {
    if (static_cast<int>(row.texts.size()) > column) row.texts.erase(row.texts.begin() + column);
  }
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

int CListCtrl::GetColumnCount() const { return static_cast<int>(ListOf(m_hWnd).columns.size()); }

BOOL CListCtrl::SetColumnWidth(int column, int width) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (column < 0 || column >= static_cast<int>(model.columns.size())) return FALSE;
  if (width < 0) {  // fit the widest text (or the heading)
    CClientDC dc(this);
    // The heading is measured only for LVSCW_AUTOSIZE_USEHEADER; any other negative width measures
    // the cells alone. 12 pixels are added, so a widest text of 80 gives 92.
    int widest = width == LVSCW_AUTOSIZE_USEHEADER ? dc.GetTextExtent(model.columns[static_cast<size_t>(column)].text.c_str(), -1).cx : 0;
    for (auto& row : model.rows) {
      if (static_cast<int>(row.texts.size()) > column) {
        const std::wstring& t = row.texts[static_cast<size_t>(column)];
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(t.c_str(), static_cast<int>(t.size())).cx));
      }
    }
    width = widest + 12;
  }
  model.columns[static_cast<size_t>(column)].width = width;
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  return column >= 0 && column < static_cast<int>(model.columns.size()) ? model.columns[static_cast<size_t>(column)].width : 0;
}

CString CListCtrl::GetColumnText(int column) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  return column >= 0 && column < static_cast<int>(model.columns.size()) ? CString(model.columns[static_cast<size_t>(column)].text) : CString();
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM data) {
  amui::ListModel& model = ListOf(m_hWnd);
  // An index past the end appends; a negative index or a dead window is refused.
  if (!IsWindow(m_hWnd) || item < 0) return -1;
  int at = std::min(item, static_cast<int>(model.rows.size()));
  amui::ListRow row;
  // A new row holds only its item text; cells for later columns are created by SetItemText.
  row.texts.push_back((mask & LVIF_TEXT) && text != nullptr ? text : L"");
  if (mask & LVIF_PARAM) row.data = data;
  if (mask & LVIF_IMAGE) row.image = image;
  // Only the bits in stateMask are kept. Inserting sends no LVN_ITEMCHANGED and does not enforce
  // single selection.
  if (mask & LVIF_STATE) row.state = state & stateMask;
  model.rows.insert(model.rows.begin() + at, std::move(row));
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return at;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, -1, 0); }
int CListCtrl::InsertItem(int item, LPCTSTR text, int image) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0); }
int CListCtrl::InsertItem(const LVITEMW* item) {
  if (item == nullptr) return -1;
  return InsertItem(item->mask, item->iItem, item->pszText, item->state, item->stateMask, item->iImage, item->lParam);
}

BOOL CListCtrl::DeleteItem(int item) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (!amui::IsLiveWindow(m_hWnd) || item < 0 || item >= static_cast<int>(model.rows.size())) return FALSE;
  // The parent is not notified of deletions; only the peer is.
  model.rows.erase(model.rows.begin() + item);
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  if (!amui::IsLiveWindow(m_hWnd)) return FALSE;
  ListOf(m_hWnd).rows.clear();
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(ListOf(m_hWnd).rows.size()); }

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (item < 0 || item >= static_cast<int>(model.rows.size()) || subItem < 0 ||
      (subItem > 0 && subItem >= static_cast<int>(model.columns.size()))) {
    return FALSE;
  }
  auto& texts = model.rows[static_cast<size_t>(item)].texts;
  // Missing cells up to subItem are filled with empty strings.
  if (static_cast<int>(texts.size()) <= subItem) texts.resize(static_cast<size_t>(subItem) + 1);
  texts[static_cast<size_t>(subItem)] = text != nullptr ? text : L"";
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  if (item < 0 || item >= static_cast<int>(model.rows.size()) || subItem < 0) return CString();
  const auto& texts = model.rows[static_cast<size_t>(item)].texts;
  return subItem < static_cast<int>(texts.size()) ? CString(texts[static_cast<size_t>(subItem)]) : CString();
}

int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int length) const {
  if (buffer == nullptr || length <= 0) return 0;
  CString text = GetItemText(item, subItem);
  // The text is cut to length - 1 characters plus the terminator. Example: length 4 and "abcdef"
  // copy "abc" and return 3.
  int n = std::min(text.GetLength(), length - 1);
  std::wmemcpy(buffer, text.GetString(), static_cast<size_t>(n));
  buffer[n] = L'\0';
  return n;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (item < 0 || item >= static_cast<int>(model.rows.size())) return FALSE;
  // Item data changes are not reported to the peer.
  model.rows[static_cast<size_t>(item)].data = static_cast<LPARAM>(data);
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  return item >= 0 && item < static_cast<int>(model.rows.size()) ? static_cast<DWORD_PTR>(model.rows[static_cast<size_t>(item)].data) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) { return amui::ApplyState(m_hWnd, item, state, mask); }

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  return item >= 0 && item < static_cast<int>(model.rows.size()) ? model.rows[static_cast<size_t>(item)].state & mask : 0;
}

BOOL CListCtrl::SetItem(const LVITEMW* item) {
  if (item == nullptr || item->iItem < 0 || item->iItem >= GetItemCount()) return FALSE;
  if (item->mask & LVIF_TEXT) SetItemText(item->iItem, item->iSubItem, item->pszText);
  if (item->mask & LVIF_PARAM) SetItemData(item->iItem, static_cast<DWORD_PTR>(item->lParam));
  if (item->mask & LVIF_IMAGE) ListOf(m_hWnd).rows[static_cast<size_t>(item->iItem)].image = item->iImage;
  if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
  return TRUE;
}

BOOL CListCtrl::GetItem(LVITEMW* item) const {
  if (item == nullptr || item->iItem < 0 || item->iItem >= GetItemCount()) return FALSE;
  const amui::ListRow& row = ListOf(m_hWnd).rows[static_cast<size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) GetItemText(item->iItem, item->iSubItem, item->pszText, item->cchTextMax);
  if (item->mask & LVIF_PARAM) item->lParam = row.data;
  if (item->mask & LVIF_IMAGE) item->iImage = row.image;
  if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
  return TRUE;
}

int CListCtrl::GetNextItem(int start, int flags) const {
  const amui::ListModel& model = ListOf(m_hWnd);
  // The search starts after `start`, so -1 starts from the top. All requested flags must hold;
  // flags 0 returns the next row.
  for (int i = start + 1; i < static_cast<int>(model.rows.size()); ++i) {
    UINT state = model.rows[static_cast<size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  const amui::ListModel& model = ListOf(m_hWnd);
  return static_cast<UINT>(std::count_if(model.rows.begin(), model.rows.end(), [](const amui::ListRow& r) { return (r.state & LVIS_SELECTED) != 0; }));
}

// A position is the selected row's index plus one (null at the end).
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int first = GetNextItem(-1, LVNI_SELECTED);
  // The offset of one keeps row 0 from looking like the null end position.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  // Returns the row the position named and advances the position to the next selected row.
  // Example: rows 1 and 3 selected give position 2, then return 1 with position 4, then return 3
  // with position null.
  int current = static_cast<int>(reinterpret_cast<intptr_t>(position)) - 1;
  int next = GetNextItem(current, LVNI_SELECTED);
  position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next) + 1);
  return current;
}

// Only state image 2 counts as checked; 0 (no image) and 1 read as unchecked.
BOOL CListCtrl::GetCheck(int item) const { return (GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) == 2; }

BOOL CListCtrl::SetCheck(int item, BOOL check) {
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  DWORD old = std::exchange(ListOf(m_hWnd).extendedStyle, style);
  amui::NotifyPeer(m_hWnd, amui::Change::Style);
  return old;
}

DWORD CListCtrl::GetExtendedStyle() const { return ListOf(m_hWnd).extendedStyle; }

// This only checks the index; the model keeps no scroll position.
BOOL CListCtrl::EnsureVisible(int item, BOOL) { return item >= 0 && item < GetItemCount(); }

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
  amui::ListModel& model = ListOf(m_hWnd);
  if (compare == nullptr || !amui::IsLiveWindow(m_hWnd)) return FALSE;
  std::vector<size_t> order(model.rows.size());
  std::iota(order.begin(), order.end(), 0);
  // The comparer sees only item data. stable_sort keeps rows that compare equal in their old
  // order, and each row moves with its texts and state.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return compare(model.rows[a].data, model.rows[b].data, static_cast<LPARAM>(data)) < 0;
  });
  std::vector<amui::ListRow> sorted;
  sorted.reserve(order.size());
  // Rows are moved into a new vector in sorted order, so nothing is copied.
  for (size_t i : order) sorted.push_back(std::move(model.rows[i]));
  model.rows = std::move(sorted);
  amui::NotifyPeer(m_hWnd, amui::Change::Items);
  return TRUE;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int type) {
  if (type < LVSIL_NORMAL || type > LVSIL_STATE) return nullptr;
  // Only the handle is stored, so the caller's CImageList keeps ownership.
  HIMAGELIST& slot = amui::ListOf(m_hWnd).imageLists[type];
  HIMAGELIST previous = slot;
  slot = list != nullptr ? list->m_hImageList : nullptr;
  amui::NotifyPeer(m_hWnd, amui::Change::Image);
  // The previous list comes back through a FromHandle wrapper, which never owns it, or as null
  // when there was none.
  return CImageList::FromHandle(previous);
}

CImageList* CListCtrl::GetImageList(int type) const {
  if (type < LVSIL_NORMAL || type > LVSIL_STATE) return nullptr;
  return CImageList::FromHandle(amui::ListOf(m_hWnd).imageLists[type]);
}
