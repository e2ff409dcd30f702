// The reputation service's settings dialog.
#include "monitor/connections/CMRVEdit.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "Common/Gui/RegisteredMessages.h"
#include "monitor/connections/CMRVEditServerAddress.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CMRVEdit, CDialog)
  ON_REGISTERED_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CMRVEdit::CMRVEdit(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) { SetTemplateModule(amGuiResources()); }

void CMRVEdit::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kEdit, m_editLink);
  DDX_Text(dx, kAddress, m_strServerURL);
}

BOOL CMRVEdit::OnInitDialog() {
  // The default is filled in before CDialog::OnInitDialog so that the initial data exchange shows
  // it.
  if (m_strServerURL.IsEmpty()) m_strServerURL = m_strDefaultServerURL;
  CDialog::OnInitDialog();
  // The Edit link is drawn in blue, RGB(0, 0, 255).
  m_editLink.SetLinkColor(RGB(0, 0, 255));
  return TRUE;
}

LRESULT CMRVEdit::OnLinkClicked(WPARAM id, LPARAM) {
  // The registered link message carries the control id in wParam; clicks from any other control
  // are ignored.
  if (id != kEdit) return 0;
  CMRVEditServerAddress dlg(this);
  // The editor receives both the current address and the default, which its Reset button restores.
  dlg.m_strAddress = m_strServerURL;
  dlg.m_strDefaultAddress = m_strDefaultServerURL;
  if (dlg.DoModal() == IDOK) {
    // On IDOK the new address is stored and shown in the read-only field; on cancel both stay as
    // they were.
    m_strServerURL = dlg.m_strAddress;
    SetDlgItemText(kAddress, m_strServerURL);
  }
  return 0;
}

BOOL CMRVEdit::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(330);
  return TRUE;
}
