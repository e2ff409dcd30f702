// Command enabling: a menu, a tool bar or a host asks a window whether a command (ID_EDIT_COPY, ...) may run
// now. The window answers through an ON_UPDATE_COMMAND_UI entry of its message map, whose handler calls Enable.
#pragma once

#include "platform/ui/UiConstants.h"
#include "platform/win/WinTypes.h"

class CCmdTarget;

class CCmdUI {
 public:
  explicit CCmdUI(UINT id = 0) : m_nID(id) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL on = TRUE);

  // Asks the target's message map (our addition: the class library routes this from its frames). TRUE when
  // a handler answered; otherwise the command counts as disabled when disableIfNoHandler is set.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
  // The last answer: enabled unless a handler, or the missing handler, disabled it.
  BOOL IsEnabled() const { return m_bEnabled; }

  UINT m_nID;
  BOOL m_bEnableChanged = FALSE;

 private:
  BOOL m_bEnabled = TRUE;
};
