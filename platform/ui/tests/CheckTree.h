// A tree whose owner toggles its check boxes itself, as the queue list does: a press on an item's state image
// flips it between unchecked (1) and checked (2) before the tree's own handling.
#pragma once

#include "platform/ui/AfxWin.h"
#include "platform/ui/CTreeCtrl.h"

class CheckTree : public CTreeCtrl {
 protected:
  void OnLButtonDown(UINT flags, CPoint point) {
    UINT hit = 0;
    HTREEITEM item = HitTest(point, &hit);
    if (item != nullptr && (hit & TVHT_ONITEMSTATEICON)) SetCheck(item, !GetCheck(item));
    CTreeCtrl::OnLButtonDown(flags, point);
  }
  DECLARE_MESSAGE_MAP()
};

// Defined here: each test program includes this header from one file only.
BEGIN_MESSAGE_MAP(CheckTree, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()
