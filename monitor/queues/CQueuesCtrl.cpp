// The queue tree with check boxes.
#include "monitor/queues/CQueuesCtrl.h"

#include "platform/ui/MessageMap.h"

BEGIN_MESSAGE_MAP(CQueuesCtrl, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CQueuesCtrl::SetupImages(UINT bitmap, int width) {
  // Splits the strip into images of the given width with magenta masked out; on failure, no state
  // image list is attached.
  if (!m_images.Create(bitmap, width, 5, RGB(255, 0, 255))) {
    return FALSE;
  }
  SetImageList(&m_images, TVSIL_STATE);
  return TRUE;
}

int CQueuesCtrl::GetCheckState(HTREEITEM item) const {
  // The state image index sits in bits 12 to 15: 0 means no check box.
  return static_cast<int>((GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
}

BOOL CQueuesCtrl::SetCheckState(HTREEITEM item, int index) {
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK);
}

void CQueuesCtrl::OnLButtonDown(UINT flags, CPoint point) {
  UINT hit = 0;
  HTREEITEM item = HitTest(point, &hit);
  if (item != nullptr && (hit & TVHT_ONITEMSTATEICON) != 0) {
    const int state = GetCheckState(item);
    // Only the two check states flip; an item with no state image or another index stays as it is.
    if (state == kUnchecked || state == kChecked) SetCheckState(item, state == kChecked ? kUnchecked : kChecked);
  }
  CTreeCtrl::OnLButtonDown(flags, point);
}

void CQueuesCtrl::OnLButtonDblClk(UINT, CPoint) {}
