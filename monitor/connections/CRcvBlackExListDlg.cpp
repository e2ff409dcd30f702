// The blacklist exclusion entry dialog.
#include "monitor/connections/CRcvBlackExListDlg.h"

#include <algorithm>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"

BEGIN_MESSAGE_MAP(CRcvBlackExListDlg, CDialog)
  ON_BN_CLICKED(kSender, OnType)
  ON_BN_CLICKED(kRecipient, OnType)
  ON_BN_CLICKED(kBoth, OnType)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CRcvBlackExListDlg::CRcvBlackExListDlg(BlackListExclusion& exclusion, const std::vector<BlackListExclusion>& current,
                                       UINT helpId, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent),
      m_exclusion(exclusion),
      m_current(current),
      m_original(exclusion.getAddress()),
      m_helpId(helpId),
      m_type(exclusion.getType()) {
  // The dialog template is loaded from the module that amGuiResources returns.
  SetTemplateModule(amGuiResources());
}

BOOL CRcvBlackExListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // m_type is clamped to 0..2, so any stored type checks one of the three consecutive radio ids
  // kSender..kBoth.
  CheckRadioButton(kSender, kBoth, kSender + std::clamp(m_type, 0, 2));
  SetDlgItemText(kAddress, m_exclusion.getAddress().c_str());
  return TRUE;
}

// The offset of the checked radio from kSender: 0, 1 or 2. It is clamped again in OnOK.
void CRcvBlackExListDlg::OnType() { m_type = GetCheckedRadioButton(kSender, kBoth) - kSender; }

void CRcvBlackExListDlg::OnOK() {
  CString address;
  GetDlgItemText(kAddress, address);
  // An empty address, or one containing a space, ';', ':' or ',', is refused and the dialog stays
  // open.
  if (address.IsEmpty() || address.FindOneOf(L" ;:,") >= 0) {
    AfxMessageBox(LoadResString(1399), MB_ICONEXCLAMATION);
    return;
  }
  // Checked only when the address changed, since m_current includes the entry being edited and
  // would match itself. The comparison is exact.
  if (address.GetStdString() != m_original) {
    for (const BlackListExclusion& other : m_current) {
      if (other.getAddress() == address.GetStdString()) {
        AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
        return;
      }
    }
  }
  // The caller's entry is written only after both checks pass.
  m_exclusion.setAddress(address.GetStdString());
  m_exclusion.setType(static_cast<BlackListExclusion::ExclusionType>(std::clamp(m_type, 0, 2)));
  CDialog::OnOK();
}

BOOL CRcvBlackExListDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(static_cast<int>(m_helpId));
  return TRUE;
}
