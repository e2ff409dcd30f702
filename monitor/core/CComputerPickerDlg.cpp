// The computer picker.
#include "monitor/core/CComputerPickerDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/core/ComputerNames.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CComputerPickerDlg, CDialog)
  ON_LBN_SELCHANGE(CComputerPickerDlg::kList, OnSelChange)
  ON_LBN_DBLCLK(CComputerPickerDlg::kList, OnDoubleClick)
END_MESSAGE_MAP()

CComputerPickerDlg::CComputerPickerDlg(const CString& prompt, const CString& initial,
                                       std::vector<std::wstring> names, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_prompt(prompt), m_initial(initial), m_names(std::move(names)) {
  // The dialog template is loaded from the GUI resources module.
  SetTemplateModule(amGuiResources());
}

void CComputerPickerDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CComputerPickerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kPrompt, m_prompt);
  for (const std::wstring& name : m_names) m_list.AddString(name.c_str());
  SetDlgItemText(kName, m_initial);
  // FindStringExact gives -1 for an unlisted name, so no row is selected while the entry still
  // shows the name.
  if (!m_initial.IsEmpty()) m_list.SetCurSel(m_list.FindStringExact(-1, m_initial));
  return TRUE;
}

void CComputerPickerDlg::OnSelChange() {
  const int row = m_list.GetCurSel();
  // With no selection the entry keeps what was typed.
  if (row < 0) return;
  CString name;
  m_list.GetText(row, name);
  SetDlgItemText(kName, name);
}

void CComputerPickerDlg::OnDoubleClick() {
  // The double-clicked row is copied into the entry first, so OnOK checks that name.
  OnSelChange();
  OnOK();
}

void CComputerPickerDlg::OnOK() {
  CString name;
  GetDlgItemText(kName, name);
  // Trimmed before the check, so " pc1 " is checked and returned as "pc1".
  name.Trim();
  if (!IsComputerName(name.GetString())) {
    // A refused name keeps the dialog open and m_chosen unchanged.
    AfxMessageBox(LoadResString(kRefusal), MB_ICONEXCLAMATION);
    GetDlgItem(kName)->SetFocus();
    return;
  }
  m_chosen = name;
  EndDialog(IDOK);
}
