// The Exchange server page of the rules service.
#include "monitor/rules/CRulesExch2kConfig.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/core/CComputerPickerDlg.h"
#include "monitor/core/ComputerNames.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CRulesExch2kConfig, CSettingsPage)

static SettingsPageRegistration<CRulesExch2kConfig> registration("CRulesExch2kConfig", &CRulesExch2kConfig::SetData);

BEGIN_MESSAGE_MAP(CRulesExch2kConfig, CSettingsPage)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
  ON_BN_CLICKED(kBrowse, OnBrowse)
END_MESSAGE_MAP()

CRulesExch2kConfig::CRulesExch2kConfig(CWnd* parent) : CSettingsPage(IDD, parent) {}

// A null params leaves port 80 and an empty server name.
void CRulesExch2kConfig::SetData(CRulesServiceParams* params) {
  m_params = params;
  if (params == nullptr) {
    return;
  }
  m_nPort = static_cast<UINT>(params->GetTNEFConversionPort());
  m_strServer = params->GetTNEFConversionServer();
}

void CRulesExch2kConfig::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kServer, m_strServer);
  DDX_Text(dx, kPort, m_nPort);
  DDV_MinMaxUInt(dx, m_nPort, 1, 65535);
}

BOOL CRulesExch2kConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // The image is set on the button only when the bitmap loads and attaches; otherwise the button
  // is left as it is.
  if (m_browseBitmap.Attach(LoadBitmapW(amGuiResources(), MAKEINTRESOURCEW(kBrowseBitmap)))) {
    SendDlgItemMessage(kBrowse, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_browseBitmap.m_hObject));
  }
  return TRUE;
}

// The computers this machine knows stand in for the network neighbourhood; the name chosen is taken
// upper-cased, as a computer of the neighbourhood was named.
void CRulesExch2kConfig::OnBrowse() {
  // The trimmed text in the field is what the picker opens with as its current name.
  CString current;
  GetDlgItemText(kServer, current);
  current.Trim();
  CComputerPickerDlg picker(LoadResString(kBrowseTitle), current, LocalComputerNames(), this);
  if (picker.DoModal() != IDOK) return;
  m_strServer = picker.GetChosenName();
  m_strServer.MakeUpper();
  SetDlgItemText(kServer, m_strServer);
}

// The port and the server are checked separately, and each change marks the configuration changed.
// The server is trimmed before it is stored but not in m_strServer. Because the comparison ignores
// case, "hub" against a stored "HUB" is not a change.
LRESULT CRulesExch2kConfig::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  if (static_cast<int>(m_nPort) != m_params->GetTNEFConversionPort()) {
    m_params->SetTNEFConversionPort(static_cast<int>(m_nPort));
    m_params->SetConfigChanged(1);
  }
  CString server(m_strServer);
  server.Trim();
  if (server.CompareNoCase(m_params->GetTNEFConversionServer()) != 0) {
    m_params->SetTNEFConversionServer(server);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
