// The mail relay entry dialogs.
#include "monitor/connections/CEditRelaySourceDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/CIPValidatorFactory.h"
#include "monitor/core/CertificateCheck.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/DataExchange.h"

namespace {
// The same message is shown for an empty description and for one with a character outside the
// allowed set.
const wchar_t kBadDescription[] =
    L"Invalid Description. Description can only contain Alpha-Numeric characters and the following symbols: "
    L"! @ # $ % ^ & ' ) ( . - _ { } ~ .";

void Limit(CWnd& dialog, int id, int chars) { dialog.GetDlgItem(id)->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
}  // namespace

// The address is read and checked first. The description is read only if the address passes, so
// when the address fails, `description` keeps its earlier value.
int CheckRelayFields(CDialog& dialog, int addressId, int descriptionId, CString& address, CString& description) {
  dialog.GetDlgItemText(addressId, address);
  // The validator comes from the factory with kind 1; if the factory returns no validator, the
  // address counts as invalid.
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  if (!validator || !validator->IsValid(address.GetStdString())) {
    AfxMessageBox(L"Please enter a valid IP address.", MB_ICONEXCLAMATION);
    return addressId;
  }
  dialog.GetDlgItemText(descriptionId, description);
  if (description.IsEmpty()) {
    AfxMessageBox(kBadDescription, MB_ICONEXCLAMATION);
    return descriptionId;
  }
  // An uppercase copy is checked, so the allowed set needs only capital letters. SpanIncluding
  // returns the leading run of allowed characters, so a shorter run means a disallowed character.
  // For example, "Relay*1" gives "RELAY", length 5 against 7, and is rejected.
  CString upper(description);
  upper.MakeUpper();
  if (upper.SpanIncluding(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ 1234567890!@#$%^&')(.-_{}~").GetLength() != upper.GetLength()) {
    AfxMessageBox(kBadDescription, MB_ICONEXCLAMATION);
    return descriptionId;
  }
  return 0;
}

// The range 701 to 705 covers the type radios kOutbound to kOpen (701 to 704) and one id beyond
// them.
BEGIN_MESSAGE_MAP(CEditRelaySourceDlg, CDialog)
  ON_CONTROL_RANGE(BN_CLICKED, 701, 705, OnType)
  ON_BN_CLICKED(kRequireSSL, OnRequireSSL)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditRelaySourceDlg::CEditRelaySourceDlg(const DataManager* dataManager, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_dataManager(dataManager) {
  SetTemplateModule(amGuiResources());
}

void CEditRelaySourceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, kOutbound, m_nType);
  DDX_Check(dx, kTrusted, m_bTrusted);
}

BOOL CEditRelaySourceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A type outside 0 to 2 checks kOpen, so 3 or any out-of-range value shows as open. m_nType is
  // then read back from the buttons so it always matches the checked radio.
  CheckRadioButton(kOutbound, kOpen, m_nType >= 0 && m_nType <= 2 ? kOutbound + m_nType : kOpen);
  m_nType = GetCheckedRadioButton(kOutbound, kOpen) - kOutbound;
  Limit(*this, kAddress, 50);
  Limit(*this, kDescription, 150);
  if (!m_strAddress.IsEmpty()) SetDlgItemText(kAddress, m_strAddress);
  if (!m_strDescription.IsEmpty()) SetDlgItemText(kDescription, m_strDescription);
  CheckDlgButton(kRequireSSL, m_bRequireSSL ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kTrusted, m_bTrusted ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CEditRelaySourceDlg::OnType(UINT) {
  int checked = GetCheckedRadioButton(kOutbound, kOpen);
  // GetCheckedRadioButton returns 0 when no radio in the range is checked; m_nType is left
  // unchanged in that case.
  if (checked != 0) m_nType = checked - kOutbound;
}

void CEditRelaySourceDlg::OnRequireSSL() {
  m_bRequireSSL = IsDlgButtonChecked(kRequireSSL) == BST_CHECKED;
  // The certificate warning appears only when the box is turned on and a DataManager was passed to
  // the constructor.
  if (m_bRequireSSL && m_dataManager != nullptr) {
    WarnUnlessCertificateInstalled(m_dataManager);
  }
}

void CEditRelaySourceDlg::OnOK() {
  int bad = CheckRelayFields(*this, kAddress, kDescription, m_strAddress, m_strDescription);
  if (bad != 0) {
    GetDlgItem(bad)->SetFocus();
    return;
  }
  // The check boxes are read directly; UpdateData(TRUE) then exchanges m_nType and m_bTrusted
  // again through DDX.
  m_bRequireSSL = IsDlgButtonChecked(kRequireSSL) == BST_CHECKED;
  m_bTrusted = IsDlgButtonChecked(kTrusted) == BST_CHECKED;
  if (!UpdateData(TRUE)) {
    return;
  }
  EndDialog(IDOK);
}

void CEditRelaySourceDlg::OnCancel() {
  // After a cancelled run m_strAddress is empty, no longer the address that was passed in.
  m_strAddress.Empty();
  CDialog::OnCancel();
}

BOOL CEditRelaySourceDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(327);
  return TRUE;
}
