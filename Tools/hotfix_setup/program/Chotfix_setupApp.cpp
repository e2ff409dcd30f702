// The installer's program start: the window layer, then the main dialog as the only window.
#include "Tools/hotfix_setup/program/Chotfix_setupApp.h"

#include "Tools/hotfix_setup/dialog/Chotfix_setupDlg.h"
#include "platform/ui/wx/WxUi.h"

BOOL Chotfix_setupApp::InitInstance() {
  if (!amui::StartWx()) return FALSE;
  m_pszRegistryKey = L"Local AppWizard-Generated Applications";
  {
    Chotfix_setupDlg dialog;
    m_bShown = true;
    m_nDialogResult = dialog.DoModal();
  }
  amui::StopWx();
  return FALSE;
}
