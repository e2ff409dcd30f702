// CTabCtrl: the tab control. Its tabs and current tab live in the window (display-free); the layer draws it.
// A tab chosen by the user asks the parent first with TCN_SELCHANGING (a non-zero answer keeps the old tab),
// then changes and tells the parent TCN_SELCHANGE; TCM_SETCURSEL from the program notifies nobody.
#pragma once

#include "platform/ui/CWnd.h"

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMW TCITEM;

struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};

#define TCIF_TEXT 0x1u
#define TCIF_IMAGE 0x2u
#define TCIF_PARAM 0x8u
#define TCHT_NOWHERE 0x1u
#define TCHT_ONITEM 0x6u
#define TCM_FIRST 0x1300u
#define TCM_GETITEMCOUNT (TCM_FIRST + 4u)
#define TCM_DELETEITEM (TCM_FIRST + 8u)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9u)
#define TCM_GETITEMRECT (TCM_FIRST + 10u)
#define TCM_GETCURSEL (TCM_FIRST + 11u)
#define TCM_SETCURSEL (TCM_FIRST + 12u)
#define TCM_HITTEST (TCM_FIRST + 13u)
#define TCM_ADJUSTRECT (TCM_FIRST + 40u)
#define TCM_GETCURFOCUS (TCM_FIRST + 47u)
#define TCM_SETCURFOCUS (TCM_FIRST + 48u)
#define TCM_GETITEMW (TCM_FIRST + 60u)
#define TCM_SETITEMW (TCM_FIRST + 61u)
#define TCM_INSERTITEMW (TCM_FIRST + 62u)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

class CTabCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CTabCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int InsertItem(int item, LPCTSTR text);
  int InsertItem(int item, TCITEMW* tabItem);
  BOOL GetItem(int item, TCITEMW* tabItem) const;
  BOOL SetItem(int item, TCITEMW* tabItem);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int item);
  int GetCurFocus() const;
  void SetCurFocus(int item);
  BOOL GetItemRect(int item, LPRECT rect) const;
  int HitTest(TCHITTESTINFO* info) const;
  // larger: the window rectangle for a display rectangle; else the display rectangle inside a window rectangle.
  void AdjustRect(BOOL larger, LPRECT rect);
};

namespace amui {
// A tab chosen by the user (a click, an arrow key, the harness): TCN_SELCHANGING may refuse it; true when the
// current tab changed.
bool InputTabSelect(HWND tab, int index);
}  // namespace amui
