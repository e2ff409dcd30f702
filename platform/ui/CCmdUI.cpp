// Command enabling through the message maps' update entries.
#include "platform/ui/CCmdUI.h"

#include "platform/ui/CWnd.h"

// Any nonzero value becomes TRUE, and m_bEnableChanged records that a handler answered.
void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on ? TRUE : FALSE;
  m_bEnableChanged = TRUE;
}

// Both flags are reset first so an earlier answer cannot leak, and a null target counts as no
// handler.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  m_bEnableChanged = FALSE;
  m_bEnabled = TRUE;
  const BOOL answered = target != nullptr &&
                        target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), 0,
                                         reinterpret_cast<LPARAM>(this));
  if (!answered && disableIfNoHandler) m_bEnabled = FALSE;
  return answered;
}
