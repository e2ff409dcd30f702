// A tree whose items carry a check box drawn from a state image list (1 unchecked, 2 checked): the
// administrator account dialog lets the user tick the queues an administrator may manage. A left click on
// an item's check box toggles it; a click on its label does not, and a double click does nothing.
#pragma once

#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"

class CQueuesCtrl : public CTreeCtrl {
 public:
  enum { kUnchecked = 1, kChecked = 2 };

  // The state images from bitmap 172 (16 pixels each, magenta transparent); called by the owning dialog.
  BOOL SetupImages() { return SetupImages(172, 16); }
  // The same from another strip, `width` pixels an image (the queue editor's administrators: 222, 18).
  BOOL SetupImages(UINT bitmap, int width);
  int GetCheckState(HTREEITEM item) const;
  BOOL SetCheckState(HTREEITEM item, int index);
  BOOL SetItemStateBits(HTREEITEM item, UINT state, UINT mask) { return SetItemState(item, state, mask); }

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CImageList m_images;
};
