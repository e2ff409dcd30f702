// The outlying mail relay entry dialog.
#include "monitor/connections/CEditOutlyingMailRelayDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CEditRelaySourceDlg.h"
#include "platform/ui/CEdit.h"

namespace {
// EM_LIMITTEXT caps how many characters the edit control accepts while the user types.
void Limit(CWnd& dialog, int id, int chars) { dialog.GetDlgItem(id)->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
}  // namespace

BEGIN_MESSAGE_MAP(CEditOutlyingMailRelayDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditOutlyingMailRelayDlg::CEditOutlyingMailRelayDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

BOOL CEditOutlyingMailRelayDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Limit(*this, kAddress, 50);
  Limit(*this, kDescription, 150);
  // The fields are prefilled only when the caller set values, as when editing an entry; when
  // adding they start empty.
  if (!m_strAddress.IsEmpty()) SetDlgItemText(kAddress, m_strAddress);
  if (!m_strDescription.IsEmpty()) SetDlgItemText(kDescription, m_strDescription);
  return TRUE;
}

void CEditOutlyingMailRelayDlg::OnOK() {
  // CheckRelayFields reads both controls into the members and shows its own message. A non-zero
  // result is the id of the failing control, which gets the focus while the dialog stays open.
  int bad = CheckRelayFields(*this, kAddress, kDescription, m_strAddress, m_strDescription);
  if (bad != 0) {
    GetDlgItem(bad)->SetFocus();
    return;
  }
  EndDialog(IDOK);
}

BOOL CEditOutlyingMailRelayDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(327);
  return TRUE;
}
