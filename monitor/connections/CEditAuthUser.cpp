// The remote user entry dialog.
#include "monitor/connections/CEditAuthUser.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CEditAuthUser, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditAuthUser::CEditAuthUser(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CEditAuthUser::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kUser, m_strUserName);
  // Each of the three fields is capped at 200 characters; a longer one makes UpdateData fail, and
  // OnOK then returns with the dialog still open.
  DDV_MaxChars(dx, m_strUserName, 200);
  DDX_Text(dx, kPassword, m_strPassword);
  DDV_MaxChars(dx, m_strPassword, 200);
  DDX_Text(dx, kConfirm, m_strConfirm);
  DDV_MaxChars(dx, m_strConfirm, 200);
}

void CEditAuthUser::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  // All three fields must be non-empty before the length and match checks run.
  if (m_strUserName.IsEmpty() || m_strPassword.IsEmpty() || m_strConfirm.IsEmpty()) {
    AfxMessageBox(L"Invalid user name or password. Please try again.", MB_ICONEXCLAMATION);
    return;
  }
  // Only the password's length is checked. The confirmation must then equal it, so it meets the
  // same six-character minimum.
  if (m_strPassword.GetLength() < 6) {
    AfxMessageBox(L"Password should have at least 6 characters.", MB_ICONWARNING);
    GetDlgItem(kPassword)->SetFocus();
    return;
  }
  if (m_strPassword != m_strConfirm) {
    AfxMessageBox(L"The passwords must be exactly the same. Please try again.", MB_ICONEXCLAMATION);
    // On a mismatch only the confirmation is cleared, both the member and the control, and it gets
    // the focus; the password stays as typed.
    m_strConfirm.Empty();
    SetDlgItemText(kConfirm, L"");
    GetDlgItem(kConfirm)->SetFocus();
    return;
  }
  // EndDialog is called directly because UpdateData(TRUE) has already read the fields.
  EndDialog(IDOK);
}

BOOL CEditAuthUser::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(333);
  return TRUE;
}
