// CListCtrl: the report-view list. Its rows, columns and item states live in the window (display-free); a
// window system shows them. SortItems compares while the rows keep their old order and reorders once, so a
// callback that reads rows by the index kept in their item data sees the rows it was given.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/AfxCollBase.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WndRecord.h"

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
};
typedef LVCOLUMNW LVCOLUMN;

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef LVITEMW LVITEM;

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW NMITEMACTIVATE;
typedef NMLISTVIEW* LPNMITEMACTIVATE;

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
typedef NMLVKEYDOWN* LPNMLVKEYDOWN;

typedef int (*PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

#define LVIF_TEXT 0x1u
#define LVIF_IMAGE 0x2u
#define LVIF_PARAM 0x4u
#define LVIF_STATE 0x8u
#define LVIS_FOCUSED 0x1u
#define LVIS_SELECTED 0x2u
#define LVIS_STATEIMAGEMASK 0xF000u
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
#define LVNI_ALL 0x0u
#define LVNI_FOCUSED 0x1u
#define LVNI_SELECTED 0x2u
#define LVCF_FMT 0x1u
#define LVCF_WIDTH 0x2u
#define LVCF_TEXT 0x4u
#define LVCF_SUBITEM 0x8u
#define LVCFMT_LEFT 0
#define LVCFMT_RIGHT 1
#define LVCFMT_CENTER 2
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVIF_ALL (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE)
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2


class CListCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CListCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  int InsertColumn(int column, const LVCOLUMNW* info);
  BOOL DeleteColumn(int column);
  int GetColumnCount() const;
  BOOL SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  CString GetColumnText(int column) const;

  int InsertItem(int item, LPCTSTR text);
  int InsertItem(int item, LPCTSTR text, int image);
  int InsertItem(const LVITEMW* item);
  int InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM data);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  CString GetItemText(int item, int subItem) const;
  int GetItemText(int item, int subItem, LPTSTR buffer, int length) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  BOOL SetItem(const LVITEMW* item);
  BOOL GetItem(LVITEMW* item) const;
  int GetNextItem(int start, int flags) const;
  UINT GetSelectedCount() const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& position) const;
  BOOL GetCheck(int item) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const;
  BOOL EnsureVisible(int item, BOOL partialOK);
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
  // The list shows the rows' images from the small list; it does not own the lists. Returns the previous one.
  CImageList* SetImageList(CImageList* list, int type);
  CImageList* GetImageList(int type) const;
};

namespace amui {
// The list's rows as a window system reads them.
struct ListColumn {
  std::wstring text;
  int width;
  int format;
};
struct ListRow {
  std::vector<std::wstring> texts;
  LPARAM data = 0;
  UINT state = 0;
  int image = -1;
};
struct ListModel : ControlState {
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  DWORD extendedStyle = 0;
  HIMAGELIST imageLists[3] = {nullptr, nullptr, nullptr};  // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE
};
ListModel& ListOf(HWND list);
// The user selects rows: the old selection goes, the rows get selected and focused, LVN_ITEMCHANGED for each
// change; a click (NM_CLICK) or double click (NM_DBLCLK) follows when asked.
void InputListSelect(HWND list, const std::vector<int>& rows, UINT thenNotify = 0);
// The user ticks or clears a row's check box (LVS_EX_CHECKBOXES): state image 2 or 1, LVN_ITEMCHANGED.
void InputListCheck(HWND list, int row, bool check);
}  // namespace amui
