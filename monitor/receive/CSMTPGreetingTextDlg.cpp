// The greeting text editor.
#include "monitor/receive/CSMTPGreetingTextDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "platform/ui/DataExchange.h"

namespace {

// The display's edit ends typed lines with a lone line feed; the greeting's lines go out as reply lines
// ending in CR LF, and the preview and the stored text split them there.
CString WithCrLf(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSMTPGreetingTextDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CSMTPGreetingTextDlg::CSMTPGreetingTextDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CSMTPGreetingTextDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kText, m_strGreetingText);
  if (dx->m_bSaveAndValidate) m_strGreetingText = WithCrLf(m_strGreetingText);
}

BOOL CSMTPGreetingTextDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_font.CreatePointFont(95, LoadResString(1620));
  GetDlgItem(kText)->SetFont(&m_font);
  return TRUE;
}

BOOL CSMTPGreetingTextDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(322);
  return TRUE;
}
