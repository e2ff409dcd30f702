// The blacklist entry dialog.
#include "monitor/connections/CEditAllowDenyEntryDlg.h"

#include <cwchar>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/connections/DottedAddress.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

// Both radio clicks go through ShowForm and then UpdateData(TRUE), so m_form always follows the
// checked radio: 0 for the domain radio, 1 for the IP radio.
BEGIN_MESSAGE_MAP(CEditAllowDenyEntryDlg, CDialog)
  ON_BN_CLICKED(kDomainRadio, OnDomainForm)
  ON_BN_CLICKED(kIPRadio, OnIPForm)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditAllowDenyEntryDlg::CEditAllowDenyEntryDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CEditAllowDenyEntryDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kIP, m_ipAddress);
  DDX_Control(dx, kText, m_text);
  DDX_Text(dx, kComment, m_strComment);
  DDV_MaxChars(dx, m_strComment, 250);
  DDX_Radio(dx, kDomainRadio, m_form);
}

void CEditAllowDenyEntryDlg::ShowForm(int form) {
  m_form = form;
  GetDlgItem(kText)->ShowWindow(form == 0 ? SW_SHOW : SW_HIDE);
  GetDlgItem(kIP)->ShowWindow(form == 1 ? SW_SHOW : SW_HIDE);
}

BOOL CEditAllowDenyEntryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // m_strAddress is set before DoModal, so a non-empty value means an existing entry is being
  // edited; the flag only picks the help topic.
  m_editing = !m_strAddress.IsEmpty();
  GetDlgItem(kComment)->SendMessage(EM_LIMITTEXT, 250);
  // An address made only of digits and dots opens in the address control, split into four fields.
  // Anything else, including an empty address, goes into the text box.
  if (!m_strAddress.IsEmpty() && OnlyDigitsAndDots(m_strAddress)) {
    const std::array<BYTE, 4> fields = DottedFields(m_strAddress);
    m_ipAddress.SetAddress(fields[0], fields[1], fields[2], fields[3]);
    ShowForm(1);
  } else {
    m_text.SetWindowText(m_strAddress);
    ShowForm(0);
  }
  // This pushes m_strComment and m_form to the controls, so the radio that matches the form
  // ShowForm chose gets checked.
  UpdateData(FALSE);
  return TRUE;
}

void CEditAllowDenyEntryDlg::OnDomainForm() {
  ShowForm(0);
  UpdateData(TRUE);
}

void CEditAllowDenyEntryDlg::OnIPForm() {
  ShowForm(1);
  UpdateData(TRUE);
}

void CEditAllowDenyEntryDlg::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  if (m_form == 1) {
    std::array<BYTE, 4> f = {0, 0, 0, 0};
    m_ipAddress.GetAddress(f[0], f[1], f[2], f[3]);
    // Counted to the last filled field, not by filled fields: "10..0.5" is one address, not the prefix "10".
    const CString address = DottedPrefix(f, m_ipAddress.GetTypedFieldCount());
    // When no field was typed the prefix is empty, and m_strAddress keeps the value it came in
    // with.
    if (!address.IsEmpty()) m_strAddress = address;
  } else {
    m_text.GetWindowText(m_strAddress);
  }
  for (POSITION p = m_existing.GetHeadPosition(); p != nullptr;) {
    // A match counts only if the typed address also differs, ignoring case, from the edited
    // entry's previous address. This lets an edited entry keep its own address, even in another
    // letter case.
    if (m_existing.GetNext(p).CompareNoCase(m_strAddress) == 0 && m_strAddress.CompareNoCase(m_strPrevious) != 0) {
      AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
      return;
    }
  }
  bool digits = OnlyDigitsAndDots(m_strAddress);
  bool valid = m_form == 1 ? (!m_strAddress.IsEmpty() && digits) : (m_strAddress.FindOneOf(L" ;:,") < 0 && !digits);
  if (!valid) {
    AfxMessageBox(LoadResString(1399), MB_ICONEXCLAMATION);
    return;
  }
  CDialog::OnOK();
}

BOOL CEditAllowDenyEntryDlg::OnHelpInfo(HELPINFO*) {
  // Help topic 328 is shown when editing and 701 when adding.
  ShowHelpTopic(m_editing ? 328 : 701);
  return TRUE;
}
