// CTreeCtrl: the tree view. Its items (text, images, state, item data, children) live in the window and need
// no display; the layer draws the tree and turns clicks and keys into selection, expansion and the TVN_/NM_
// notifications the owner hears. A selection the user makes is asked of the parent first (TVN_SELCHANGING:
// non-zero keeps the old item); a click on an item's state image is reported as TVHT_ONITEMSTATEICON, so an
// owner can toggle a check-box state image itself (TVS_CHECKBOXES makes the tree toggle 1 and 2 on its own).
// Handles stay valid until their item is deleted; the tree owns its items, not the image lists it shows.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/UiConstants.h"

struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;

#define TVI_ROOT ((HTREEITEM)(INT_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(INT_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(INT_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(INT_PTR)-0x0FFFD)

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMW TVITEM;
typedef TVITEMW* LPTVITEM;

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
typedef TVINSERTSTRUCTW TVINSERTSTRUCT;
typedef TVINSERTSTRUCTW* LPTVINSERTSTRUCT;

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWW NMTREEVIEW;
typedef NMTREEVIEWW* LPNMTREEVIEW;

struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};
typedef NMTVDISPINFOW NMTVDISPINFO;
typedef NMTVDISPINFOW TV_DISPINFO;
typedef NMTVDISPINFOW* LPNMTVDISPINFO;

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
typedef NMTVKEYDOWN* LPNMTVKEYDOWN;

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

#define TVIF_TEXT 0x1u
#define TVIF_IMAGE 0x2u
#define TVIF_PARAM 0x4u
#define TVIF_STATE 0x8u
#define TVIF_HANDLE 0x10u
#define TVIF_SELECTEDIMAGE 0x20u
#define TVIF_CHILDREN 0x40u

#define TVIS_SELECTED 0x2u
#define TVIS_CUT 0x4u
#define TVIS_DROPHILITED 0x8u
#define TVIS_BOLD 0x10u
#define TVIS_EXPANDED 0x20u
#define TVIS_EXPANDEDONCE 0x40u
#define TVIS_OVERLAYMASK 0x0F00u
#define TVIS_STATEIMAGEMASK 0xF000u
#ifndef INDEXTOSTATEIMAGEMASK
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
#endif

#define I_CHILDRENCALLBACK (-1)
#ifndef LPSTR_TEXTCALLBACKW
#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW
#endif

#define TVE_COLLAPSE 0x1u
#define TVE_EXPAND 0x2u
#define TVE_TOGGLE 0x3u
#define TVE_COLLAPSERESET 0x8000u

#define TVGN_ROOT 0x0u
#define TVGN_NEXT 0x1u
#define TVGN_PREVIOUS 0x2u
#define TVGN_PARENT 0x3u
#define TVGN_CHILD 0x4u
#define TVGN_FIRSTVISIBLE 0x5u
#define TVGN_NEXTVISIBLE 0x6u
#define TVGN_PREVIOUSVISIBLE 0x7u
#define TVGN_DROPHILITE 0x8u
#define TVGN_CARET 0x9u
#define TVGN_LASTVISIBLE 0xAu

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

#define TVC_UNKNOWN 0x0u
#define TVC_BYMOUSE 0x1u
#define TVC_BYKEYBOARD 0x2u

#define TVHT_NOWHERE 0x1u
#define TVHT_ONITEMICON 0x2u
#define TVHT_ONITEMLABEL 0x4u
#define TVHT_ONITEMINDENT 0x8u
#define TVHT_ONITEMBUTTON 0x10u
#define TVHT_ONITEMRIGHT 0x20u
#define TVHT_ONITEMSTATEICON 0x40u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x100u
#define TVHT_BELOW 0x200u
#define TVHT_TORIGHT 0x400u
#define TVHT_TOLEFT 0x800u

#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGINGW (TVN_FIRST - 50u)
#define TVN_SELCHANGEDW (TVN_FIRST - 51u)
#define TVN_GETDISPINFOW (TVN_FIRST - 52u)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54u)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55u)
#define TVN_DELETEITEMW (TVN_FIRST - 58u)
#define TVN_KEYDOWN (TVN_FIRST - 12u)
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW
#define TVN_GETDISPINFO TVN_GETDISPINFOW
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGW
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDW
#define TVN_DELETEITEM TVN_DELETEITEMW

class CTreeCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CTreeCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Inserting: under `parent` (TVI_ROOT: top level) after `after` (TVI_FIRST, TVI_LAST, TVI_SORT or a child of
  // `parent`). A text of LPSTR_TEXTCALLBACK is asked of the parent window with TVN_GETDISPINFO when needed.
  HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert);
  HTREEITEM InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM data, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  // The parent hears TVN_DELETEITEM for the item and each descendant; a deleted selection leaves none.
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();

  UINT GetCount() const;
  BOOL ItemHasChildren(HTREEITEM item) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;

  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  BOOL GetItem(TVITEMW* item) const;
  BOOL SetItem(TVITEMW* item);
  // The state image index 2 is checked, 1 (or none) unchecked.
  BOOL GetCheck(HTREEITEM item) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);

  // Selection by the program: TVN_SELCHANGING/TVN_SELCHANGED with TVC_UNKNOWN; a refusal returns FALSE.
  // A null item clears the selection.
  BOOL SelectItem(HTREEITEM item);
  BOOL Select(HTREEITEM item, UINT code);
  // TVN_ITEMEXPANDING (non-zero refuses), the change, TVN_ITEMEXPANDED; FALSE when nothing changed.
  BOOL Expand(HTREEITEM item, UINT code);
  // Expands the item's ancestors and scrolls it into view.
  BOOL EnsureVisible(HTREEITEM item);
  // The item's row (whole row, or from its label with `textOnly`) in client coordinates; FALSE when hidden.
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  UINT GetVisibleCount() const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  int GetItemHeight() const;
  // Sorts an item's children by their texts (ignoring case); `recurse` sorts the whole subtree.
  BOOL SortChildren(HTREEITEM item, BOOL recurse = FALSE);

  // The tree shows the lists' images; it does not own them. Returns the previous one.
  CImageList* SetImageList(CImageList* list, int type);
  CImageList* GetImageList(int type) const;
};

namespace amui {
// Where a point falls, for the harness and for tests: the label's centre, the state image's centre, or the
// expand button's centre of an item shown now (false when the item is hidden or has no such part).
enum class TreePart { Label, StateIcon, Button };
bool TreeItemPoint(HWND tree, HTREEITEM item, TreePart part, POINT& client);
// The visible rows' texts, indented by two spaces a level, for tests that compare a tree's shape.
std::vector<std::wstring> TreeOutline(HWND tree);
}  // namespace amui
