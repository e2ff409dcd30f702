// The DNS lookup warning.
#include "monitor/connections/CDNSEnableWarning.h"

#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

CDNSEnableWarning::CDNSEnableWarning(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  // The dialog template is loaded from the GUI resource module.
  SetTemplateModule(amGuiResources());
}

void CDNSEnableWarning::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The caller reads `m_bDontShow` after IDOK.
  DDX_Check(dx, kDontShow, m_bDontShow);
}

BOOL CDNSEnableWarning::OnInitDialog() {
  CDialog::OnInitDialog();
  // The title is the application name followed by " - Warning".
  SetWindowText(CString(AfxGetAppName()) + L" - Warning");
  return TRUE;
}
