// The substituted domain editor.
#include "monitor/connections/CDomainSubEditor.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/kyr/ui/KyrDataExchange.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CDomainSubEditor, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDomainSubEditor::CDomainSubEditor(const CString& text, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_strText(text) {
  SetTemplateModule(amGuiResources());
}

void CDomainSubEditor::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 1035, m_strText);
  // Blanks typed around a name are not part of it: trimmed before the check, which would refuse them.
  if (dx->m_bSaveAndValidate) m_strText.Trim();
  DDV_ValidDomain(dx, m_strText, 1655);
}

BOOL CDomainSubEditor::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(729);
  return TRUE;
}
