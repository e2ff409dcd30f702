// The directory connection profile dialog.
#include "family/kyrldap/ui/CLDAPProfileDlg.h"

#include "Common/Gui/GuiResources.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

// Copies every editable field out of profile. m_profile also keeps whatever the dialog does not
// show, so OK returns the original profile with only these fields replaced.
CLDAPProfileDlg::CLDAPProfileDlg(const CLDAPProfile& profile, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent),
      m_profile(profile),
      m_strName(profile.GetName()),
      m_strServer(profile.GetServerName()),
      m_strUser(profile.GetUserNameW()),
      m_strPassword(profile.GetPassword()),
      m_strBase(profile.GetSearchBase()),
      m_strDomain(profile.GetDomain()),
      m_nPort(profile.GetPortNo()),
      m_nSecurity(profile.GetUseSSL()),
      m_nLogOn(profile.GetLogOn()) {
  SetTemplateModule(amGuiResources());
}

BOOL CLDAPProfileDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A profile keeps its name: it is the key of its node.
  if (!m_strName.IsEmpty()) GetDlgItem(kName)->EnableWindow(FALSE);
  return TRUE;
}

void CLDAPProfileDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kName, m_strName);
  DDX_Text(dx, kServer, m_strServer);
  DDX_Text(dx, kPort, m_nPort);
  // A port outside 1 to 65535 fails validation. UpdateData(TRUE) in OnOK then answers FALSE and
  // the dialog stays open.
  DDV_MinMaxInt(dx, m_nPort, 1, 65535);
  // DDX_Radio stores the index of the checked button within the group that starts at kSecurity,
  // with 0 for the first button; kLogOn works the same way.
  DDX_Radio(dx, kSecurity, m_nSecurity);
  DDX_Radio(dx, kLogOn, m_nLogOn);
  DDX_Text(dx, kUser, m_strUser);
  DDX_Text(dx, kPassword, m_strPassword);
  DDX_Text(dx, kBase, m_strBase);
  DDX_Text(dx, kDomain, m_strDomain);
}

void CLDAPProfileDlg::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  // Trimming comes before the check, so a name of only spaces counts as empty and the profile
  // receives the trimmed text.
  m_strName.Trim();
  m_strServer.Trim();
  if (m_strName.IsEmpty() || m_strServer.IsEmpty()) {
    AfxMessageBox(L"Please enter a connection name and a server name.", MB_ICONEXCLAMATION);
    // When both fields are empty, the focus goes to the name.
    GetDlgItem(m_strName.IsEmpty() ? kName : kServer)->SetFocus();
    return;
  }
  m_profile.SetName(m_strName);
  m_profile.SetServerName(m_strServer);
  m_profile.SetPortNo(m_nPort);
  m_profile.SetUseSSL(m_nSecurity);
  m_profile.SetLogOn(m_nLogOn);
  m_profile.SetUserName(m_strUser);
  m_profile.SetPassword(m_strPassword);
  m_profile.SetSearchBase(m_strBase);
  m_profile.SetDomain(m_strDomain);
  EndDialog(IDOK);
}
