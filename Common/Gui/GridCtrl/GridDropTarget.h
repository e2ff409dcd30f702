// CGridDropTarget: the grid's drop target. Registered once on the grid's window, it hands the drags over that
// window to the grid (CGridCtrl::OnDragEnter and the rest), which highlights the cell under the pointer and
// pastes the dropped text there. The grid owns it as a member.
#pragma once

#include "platform/ui/COleDropTarget.h"

class CGridCtrl;

class CGridDropTarget : public COleDropTarget {
 public:
  CGridDropTarget() = default;
  ~CGridDropTarget() override;

  // Once only (a second call is FALSE); FALSE, registering nothing, when the window is missing or no grid.
  BOOL Register(CGridCtrl* grid);
  void Revoke() override;

  DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave(CWnd* window) override;
  BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  DROPEFFECT OnDragScroll(CWnd* window, DWORD keyState, CPoint point) override;

 private:
  // The grid when the event is for its own window.
  CGridCtrl* GridFor(CWnd* window) const;

  CGridCtrl* m_pGridCtrl = nullptr;
  BOOL m_bRegistered = FALSE;
};
