// The greeting text editor.
#include "monitor/receive/CSMTPGreetingTextDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CSMTPGreetingTextDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CSMTPGreetingTextDlg::CSMTPGreetingTextDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  // The dialog template for IDD is looked up in the module that amGuiResources returns.
  SetTemplateModule(amGuiResources());
}

void CSMTPGreetingTextDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kText, m_strGreetingText);
  // Only on save is the text passed through amui::WithCrLf, so the stored greeting has CR LF line
  // breaks, which is what BuildGreetingPreview splits on.
  if (dx->m_bSaveAndValidate) m_strGreetingText = amui::WithCrLf(m_strGreetingText);
}

BOOL CSMTPGreetingTextDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // CreatePointFont takes tenths of a point, so 95 means 9.5 points.
  m_font.CreatePointFont(95, LoadResString(1620));
  GetDlgItem(kText)->SetFont(&m_font);
  return TRUE;
}

BOOL CSMTPGreetingTextDlg::OnHelpInfo(HELPINFO*) {
  // Returning TRUE marks F1 as handled after the help topic is shown.
  ShowHelpTopic(322);
  return TRUE;
}
