// The settings page base: the page protocol's messages and the pages' shared tool tip answer.
#include "monitor/core/CSettingsPage.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/core/ControlToolTips.h"
#include "platform/ui/AfxWin.h"

IMPLEMENT_DYNAMIC(CSettingsPage, CDialog)

BEGIN_MESSAGE_MAP(CSettingsPage, CDialog)
  ON_MESSAGE(WM_PAGE_QUERYLEAVE, OnQueryLeave)
  ON_MESSAGE(WM_PAGE_APPLY, OnApply)
END_MESSAGE_MAP()

CSettingsPage::CSettingsPage(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  SetTemplateModule(amGuiResources());
}

LRESULT CSettingsPage::OnQueryLeave(WPARAM, LPARAM) { return UpdateData(TRUE) ? 0 : 1; }

LRESULT CSettingsPage::OnApply(WPARAM, LPARAM) { return UpdateData(TRUE) ? 1 : 0; }

BOOL CSettingsPage::OnToolTipText(UINT, NMHDR* header, LRESULT*) { return AnswerControlToolTip(header); }
