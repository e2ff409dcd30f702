// The protected domain entry dialog.
#include "monitor/connections/CEditProtDomainDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/ui/KyrDataExchange.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CEditProtDomainDlg, CDialog)
  ON_EN_CHANGE(kDomain, OnDomainChange)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditProtDomainDlg::CEditProtDomainDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CEditProtDomainDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kDomain, m_strDomain);
  DDX_Text(dx, kAdmin, m_strAdminEmail);
  // DDV_EmailAddress checks the administrator address; when it fails, UpdateData returns FALSE and
  // OnOK leaves the dialog open.
  DDV_EmailAddress(dx, m_strAdminEmail, 1530);
}

void CEditProtDomainDlg::OnDomainChange() {
  CString domain;
  CString address;
  GetDlgItemText(kDomain, domain);
  GetDlgItemText(kAdmin, address);
  const int at = address.Find(L'@');
  if (at >= 0) SetDlgItemText(kAdmin, address.Left(at + 1) + domain);
}

void CEditProtDomainDlg::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  // Both fields are checked after the exchange, so the members hold the typed text.
  if (m_strDomain.IsEmpty() || m_strAdminEmail.IsEmpty()) {
    AfxMessageBox(L"You must enter both the protected domain name and the email address of its Mail Administrator.",
                  MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}

BOOL CEditProtDomainDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(325);
  return TRUE;
}
