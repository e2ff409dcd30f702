// The grid's drop target: registration and the drag events handed to the grid.
#include "Common/Gui/GridCtrl/GridDropTarget.h"

#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "family/qelplatform/Tracer.h"

// Revoking here unregisters the window before the grid that holds this target as a member is gone,
// and clears the grid pointer, so later events find no grid.
CGridDropTarget::~CGridDropTarget() { Revoke(); }

BOOL CGridDropTarget::Register(CGridCtrl* grid) {
  // A target that is already registered refuses first, so a second call keeps the first grid.
  if (m_bRegistered) return FALSE;
  if (grid == nullptr) {
    Tracer::Assert("pGridCtrl", "GridDropTarget", __LINE__);
    return FALSE;
  }
  if (!grid->IsKindOf(RUNTIME_CLASS(CGridCtrl))) {
    Tracer::Assert("pGridCtrl->IsKindOf(RUNTIME_CLASS(CGridCtrl))", "GridDropTarget", __LINE__);
    return FALSE;
  }
  // The pointer and flag are set only after the base registration succeeds, so on failure GridFor
  // keeps answering null and every event is refused.
  if (!COleDropTarget::Register(grid)) return FALSE;
  m_pGridCtrl = grid;
  m_bRegistered = TRUE;
  return TRUE;
}

void CGridDropTarget::Revoke() {
  m_bRegistered = FALSE;
  m_pGridCtrl = nullptr;
  COleDropTarget::Revoke();
}

CGridCtrl* CGridDropTarget::GridFor(CWnd* window) const {
  // The window is matched by handle rather than by CWnd object, so any wrapper for the grid's
  // window counts; before Register or after Revoke there is no grid.
  return m_pGridCtrl != nullptr && window != nullptr && window->m_hWnd == m_pGridCtrl->m_hWnd ? m_pGridCtrl
                                                                                                 : nullptr;
}

DROPEFFECT CGridDropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) {
  Tracer::TraceLocation(L"In CGridDropTarget::OnDragEnter\n");
  CGridCtrl* grid = GridFor(window);
  return grid != nullptr ? grid->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CGridDropTarget::OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) {
  CGridCtrl* grid = GridFor(window);
  return grid != nullptr ? grid->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void CGridDropTarget::OnDragLeave(CWnd* window) {
  Tracer::TraceLocation(L"In CGridDropTarget::OnDragLeave\n");
  if (CGridCtrl* grid = GridFor(window)) grid->OnDragLeave();
}

BOOL CGridDropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  Tracer::TraceLocation(L"In CGridDropTarget::OnDrop\n");
  CGridCtrl* grid = GridFor(window);
  return grid != nullptr && grid->OnDrop(data, effect, point);
}

// Nothing is scrolled here; over the grid's window this gives the same choice as dragging (Ctrl
// copies, anything else moves), and elsewhere none.
DROPEFFECT CGridDropTarget::OnDragScroll(CWnd* window, DWORD keyState, CPoint) {
  if (GridFor(window) == nullptr) return DROPEFFECT_NONE;
  return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}
