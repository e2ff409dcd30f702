// Drop targets: registration on a window's record and the drag events' dispatch to the target.
#include "platform/ui/COleDropTarget.h"

#include "platform/ui/WindowClasses.h"

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

void COleDataObject::SetText(std::wstring text) {
  // Setting the text also marks it as offered, so IsDataAvailable and GetText both answer TRUE
  // afterwards.
  m_text = std::move(text);
  m_offersText = m_hasText = true;
}

// When the clipboard holds no text this returns FALSE and leaves the object as it was, including
// any earlier offer.
BOOL COleDataObject::AttachClipboard() {
  std::wstring text;
  if (!amui::GetClipboardText(text)) return FALSE;
  SetText(std::move(text));
  return TRUE;
}

// Only the offer is checked, not the text itself: after OfferText alone, CF_TEXT is available
// while GetText still fails until SetText.
BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  return m_offersText && (format == CF_TEXT || format == CF_UNICODETEXT);
}

BOOL COleDataObject::GetText(CString& text) const {
  if (!m_hasText) return FALSE;
  text = m_text.c_str();
  return TRUE;
}

// Revoking here keeps the window from pointing at a destroyed target.
COleDropTarget::~COleDropTarget() { Revoke(); }

// A target serves one window at a time: while m_hWnd is set, even a second, different window is
// refused until Revoke. A dead window is refused too.
BOOL COleDropTarget::Register(CWnd* window) {
  if (window == nullptr || !amui::IsLiveWindow(window->m_hWnd) || window->m_hWnd->dropTarget != nullptr ||
      m_hWnd != nullptr) {
    return FALSE;
  }
  m_hWnd = window->m_hWnd;
  m_hWnd->dropTarget = this;
  if (m_hWnd->peer != nullptr) m_hWnd->peer->DropTargetChanged();
  return TRUE;
}

void COleDropTarget::Revoke() {
  // The window's pointer is cleared only while it still names this target; m_hWnd is cleared in
  // every case, so a second Revoke does nothing.
  if (amui::IsLiveWindow(m_hWnd) && m_hWnd->dropTarget == this) {
    m_hWnd->dropTarget = nullptr;
    if (m_hWnd->peer != nullptr) m_hWnd->peer->DropTargetChanged();
  }
  m_hWnd = nullptr;
}

// The base handlers refuse every drag and drop; a derived target overrides them to accept.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }

namespace amui {
namespace {
// A dead window counts as having no target, so every drag event on it is refused.
COleDropTarget* TargetOf(HWND window) { return IsLiveWindow(window) ? window->dropTarget : nullptr; }
}  // namespace

DROPEFFECT DragEnter(HWND window, COleDataObject& data, DWORD keyState, POINT point) {
  COleDropTarget* target = TargetOf(window);
  return target != nullptr ? target->OnDragEnter(CWnd::FromHandle(window), &data, keyState, CPoint(point))
                           : DROPEFFECT_NONE;
}

DROPEFFECT DragOver(HWND window, COleDataObject& data, DWORD keyState, POINT point) {
  COleDropTarget* target = TargetOf(window);
  if (target == nullptr) return DROPEFFECT_NONE;
  DROPEFFECT scroll = target->OnDragScroll(CWnd::FromHandle(window), keyState, CPoint(point));
  // An answer carrying the scroll bit is returned whole, and OnDragOver is not called for this
  // move.
  if (scroll & DROPEFFECT_SCROLL) return scroll;
  target = TargetOf(window);  // the scroll check may have revoked it
  return target != nullptr ? target->OnDragOver(CWnd::FromHandle(window), &data, keyState, CPoint(point))
                           : DROPEFFECT_NONE;
}

void DragLeave(HWND window) {
  if (COleDropTarget* target = TargetOf(window)) target->OnDragLeave(CWnd::FromHandle(window));
}

BOOL Drop(HWND window, COleDataObject& data, DROPEFFECT effect, POINT point) {
  COleDropTarget* target = TargetOf(window);
  // With no target the drop fails and returns FALSE.
  return target != nullptr && target->OnDrop(CWnd::FromHandle(window), &data, effect, CPoint(point));
}

}  // namespace amui
