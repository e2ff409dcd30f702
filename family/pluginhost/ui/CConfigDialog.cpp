// The configuration page base: help on F1 and on the editor's Help button.
#include "family/pluginhost/ui/CConfigDialog.h"

#include "Common/Gui/ContextHelp.h"
#include "platform/ui/AfxWin.h"

IMPLEMENT_DYNAMIC(CConfigDialog, CPropertyPage)

BEGIN_MESSAGE_MAP(CConfigDialog, CPropertyPage)
  ON_COMMAND(IDHELP, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CConfigDialog::CConfigDialog(UINT templateId) : CPropertyPage(templateId) {}

CConfigDialog::~CConfigDialog() = default;

void CConfigDialog::OnHelpButton() {
  if (HasHelp()) ShowHelpTopic(static_cast<int>(GetHelpID()));
}

BOOL CConfigDialog::OnHelpInfo(HELPINFO*) {
  OnHelpButton();
  return TRUE;
}
