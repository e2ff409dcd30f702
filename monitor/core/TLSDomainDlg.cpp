// The TLS domain entry dialog.
#include "monitor/core/TLSDomainDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {
}

// F1 reaches OnHelpInfo through this map; every other message falls through to CDialog.
BEGIN_MESSAGE_MAP(TLSDomainDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

TLSDomainDlg::TLSDomainDlg(const TLSDomain& entry, CWnd* parent, UINT templateId)
    : CDialog(templateId, parent),
      m_strDomain(entry.getDomain().c_str()),
      m_strDescription(entry.getComment().c_str()),
      m_entry(entry) {
  // The template, this dialog's IDD or the one a derived dialog passes in, is looked up in the
  // module amGuiResources returns.
  SetTemplateModule(amGuiResources());
}

void TLSDomainDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Both directions use the same calls. When saving, a value over 40 or 80 characters fails
  // validation, and UpdateData(TRUE) returns FALSE.
  DDX_Text(dx, kDomain, m_strDomain);
  DDV_MaxChars(dx, m_strDomain, 40);
  DDX_Text(dx, kDescription, m_strDescription);
  DDV_MaxChars(dx, m_strDescription, 80);
}

void TLSDomainDlg::OnOK() {
  // A failed validation leaves the dialog open with the typed values.
  if (!UpdateData(TRUE)) {
    return;
  }
  // A domain is required. The dialog stays open with the focus on the empty field.
  if (m_strDomain.IsEmpty()) {
    AfxMessageBox(LoadResString(61601), MB_ICONEXCLAMATION);
    GetDlgItem(kDomain)->SetFocus();
    return;
  }
  // Lower-casing here lets the list's exact comparison treat "Mail.Test" and "mail.test" as the
  // same domain.
  m_strDomain.MakeLower();
  m_entry.setDomain(m_strDomain.GetString());
  m_entry.setComment(m_strDescription.GetString());
  EndDialog(IDOK);
}

// Returning TRUE marks the help request as handled.
BOOL TLSDomainDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(327);
  return TRUE;
}
