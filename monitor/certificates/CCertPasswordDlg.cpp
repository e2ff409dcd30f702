// The PKCS#12 password question.
#include "monitor/certificates/CCertPasswordDlg.h"

#include "Common/Gui/GuiResources.h"
#include "platform/ui/DataExchange.h"

// Loads the dialog template from the GUI resource module, not from the running program's own
// resources.
CCertPasswordDlg::CCertPasswordDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CCertPasswordDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Moves the typed password between the edit field and m_strPassword.
  DDX_Text(dx, kPassword, m_strPassword);
}
