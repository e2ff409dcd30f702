// The reputation server address editor.
#include "monitor/connections/CMRVEditServerAddress.h"

#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CMRVEditServerAddress, CDialog)
  ON_BN_CLICKED(kReset, OnReset)
END_MESSAGE_MAP()

CMRVEditServerAddress::CMRVEditServerAddress(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CMRVEditServerAddress::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kAddress, m_strAddress);
}

BOOL CMRVEditServerAddress::OnInitDialog() {
  CDialog::OnInitDialog();
  // The opening address is remembered so OnOK can skip the confirmation when it is kept.
  m_strOpeningAddress = m_strAddress;
  SelectAddress();
  // The dialog returns FALSE because SelectAddress already set the focus.
  return FALSE;
}

void CMRVEditServerAddress::SelectAddress() {
  // EM_SETSEL with 0 and -1 selects all of the text, so typing replaces the address.
  GetDlgItem(kAddress)->SendMessage(EM_SETSEL, 0, -1);
  GetDlgItem(kAddress)->SetFocus();
}

// Reset changes only the control; m_strAddress picks up the default when OnOK exchanges the data.
void CMRVEditServerAddress::OnReset() { SetDlgItemText(kAddress, m_strDefaultAddress); }

void CMRVEditServerAddress::OnOK() {
  UpdateData(TRUE);
  // An empty address shows message 64 and keeps the dialog open with the field selected.
  if (m_strAddress.IsEmpty()) {
    AfxMessageBox(LoadResString(64), MB_ICONEXCLAMATION);
    SelectAddress();
    return;
  }
  // Confirmation is asked only when the address differs, ignoring case, from both the opening
  // address and the default. No is the default button and keeps the dialog open. For example, with
  // opening "a" and default "b", typing "B" closes without a prompt.
  if (m_strAddress.CompareNoCase(m_strOpeningAddress) != 0 && m_strAddress.CompareNoCase(m_strDefaultAddress) != 0 &&
      AfxMessageBox(LoadResString(65), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
    SelectAddress();
    return;
  }
  EndDialog(IDOK);
}
