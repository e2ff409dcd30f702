// The yes-to-all question dialog.
#include "Common/Gui/YesToAllDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {
// Control IDs inside the dialog template. The four button IDs are routed through the message map
// below, kIcon is bound to m_icon, and kText receives the question text.
constexpr int kIcon = 1158, kYes = 1159, kYesToAll = 1160, kNo = 1161, kNoToAll = 1162, kText = 1163;
}

BEGIN_MESSAGE_MAP(CYesToAllDlg, CDialog)
  ON_BN_CLICKED(kYes, OnYes)
  ON_BN_CLICKED(kYesToAll, OnYesToAll)
  ON_BN_CLICKED(kNo, OnNo)
  ON_BN_CLICKED(kNoToAll, OnNoToAll)
END_MESSAGE_MAP()

CYesToAllDlg::CYesToAllDlg(const CString& text, CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent), m_text(text) {
  // The dialog template is looked up in the GUI resource module instead of the current resource
  // handle.
  SetTemplateModule(amGuiResources());
}

void CYesToAllDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kIcon, m_icon);
}

BOOL CYesToAllDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The system exclamation icon is loaded with a null instance.
  m_icon.SetIcon(LoadIconW(nullptr, IDI_EXCLAMATION));
  CWnd* text = GetDlgItem(kText);
  QEL_ASSERT(text != nullptr);
  if (text == nullptr) {
    Tracer::TraceError(L"GetDlgItem( IDC_TEXT )\n");
  } else {
    text->SetWindowText(m_text);
  }
  return TRUE;
}

// Every button ends the dialog with the same result, 1, so callers read the answer from m_choice
// rather than from DoModal's return.
void CYesToAllDlg::Choose(int choice) {
  m_choice = choice;
  EndDialog(1);
}

void CYesToAllDlg::OnYes() { Choose(1); }
void CYesToAllDlg::OnYesToAll() { Choose(2); }
void CYesToAllDlg::OnNo() { Choose(3); }
void CYesToAllDlg::OnNoToAll() { Choose(4); }

// Escape or closing the window ends the dialog without Choose, so m_choice stays 0.
int YesToAllMessageBox(const CString& text, CWnd* parent) {
  CYesToAllDlg dlg(text, parent);
  dlg.DoModal();
  return dlg.m_choice;
}
