// The installer's application object: starts the window layer, shows the main dialog modally and ends the
// program when the dialog closes (a run closes it whatever its result).
#pragma once

#include "platform/win/WinTypes.h"

class Chotfix_setupApp {
 public:
  // FALSE always: there is nothing to run once the dialog has closed. FALSE too when there is no display.
  BOOL InitInstance();
  // Whether InitInstance found a display and showed the dialog.
  bool Shown() const { return m_bShown; }
  // The dialog's result: IDABORT when the installer could not start (the box said why).
  INT_PTR DialogResult() const { return m_nDialogResult; }
  // The installer keeps no per-user settings; the key name is recorded for the class library only.
  const wchar_t* RegistryKey() const { return m_pszRegistryKey; }

 private:
  const wchar_t* m_pszRegistryKey = nullptr;
  bool m_bShown = false;
  INT_PTR m_nDialogResult = 0;
};
