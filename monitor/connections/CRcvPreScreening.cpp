// The connection-management link page.
#include "monitor/connections/CRcvPreScreening.h"

#include "platform/afx/CRuntimeClass.h"
#include "platform/ui/AfxWin.h"

IMPLEMENT_DYNCREATE(CRcvPreScreening, CDialog)

static SettingsPageRegistration<CRcvPreScreening> registration("CRcvPreScreening", &CRcvPreScreening::SetData);

CRcvPreScreening::CRcvPreScreening(CWnd* parent)
    : CLinkPage(IDD,
                {{1165, 1031}, {1166, 1027}, {1167, 1028}, {1168, 1034}, {1169, 1039}, {1170, 1045}, {1171, 1043},
                 {1172, 1033}, {IDC_EXTRA_LINK, 0}},
                parent) {}

void CRcvPreScreening::AddPageLink(CWnd* page, HICON icon, const CString& title, const CString& description) {
  if (m_nNextLinkId != IDC_EXTRA_LINK) return;
  m_extraLink.icon = icon;
  m_extraLink.caption = title + L"\n" + description;
  m_extraLink.id = m_nNextLinkId;
  m_mapButton2CWnd.SetAt(m_nNextLinkId, page);
  ++m_nNextLinkId;
}

BOOL CRcvPreScreening::OnInitDialog() {
  CLinkPage::OnInitDialog();
  CWnd* extra = GetDlgItem(IDC_EXTRA_LINK);
  extra->EnableWindow(FALSE);
  if (m_extraLink.id != 0) {
    extra->EnableWindow(TRUE);
    SetButtonIcon(m_extraLink.id, m_extraLink.icon);
    extra->SetWindowText(m_extraLink.caption);
  }
  return TRUE;
}
