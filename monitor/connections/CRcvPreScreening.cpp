// The connection-management link page.
#include "monitor/connections/CRcvPreScreening.h"

#include "platform/afx/CRuntimeClass.h"
#include "platform/ui/AfxWin.h"

IMPLEMENT_DYNCREATE(CRcvPreScreening, CSettingsPage)

static SettingsPageRegistration<CRcvPreScreening> registration("CRcvPreScreening", &CRcvPreScreening::SetData);

// Pairs each link button with a number; the extra link's number is 0.
CRcvPreScreening::CRcvPreScreening(CWnd* parent)
    : CLinkPage(IDD,
                {{kProtectedDomains, 1031}, {kMailRelays, 1027}, {kBlacklist, 1028}, {kReverseDNS, 1034},
                 {kReputation, 1039}, {kHarvest, 1045}, {kDenialOfService, 1043}, {kRemoteUsers, 1033},
                 {IDC_EXTRA_LINK, 0}},
                parent) {}

void CRcvPreScreening::AddPageLink(CWnd* page, HICON icon, const CString& title, const CString& description) {
  // m_nNextLinkId starts at IDC_EXTRA_LINK and moves past it after the first registration, so
  // later calls return at once.
  if (m_nNextLinkId != IDC_EXTRA_LINK) return;
  m_extraLink.icon = icon;
  // The caption puts the title and the description on two lines.
  m_extraLink.caption = title + L"\n" + description;
  m_extraLink.id = m_nNextLinkId;
  m_mapButton2CWnd.SetAt(m_nNextLinkId, page);
  ++m_nNextLinkId;
}

BOOL CRcvPreScreening::OnInitDialog() {
  CLinkPage::OnInitDialog();
  CWnd* extra = GetDlgItem(IDC_EXTRA_LINK);
  // The extra button stays disabled unless AddPageLink ran before the dialog was initialised,
  // because only that sets m_extraLink.id.
  extra->EnableWindow(FALSE);
  if (m_extraLink.id != 0) {
    extra->EnableWindow(TRUE);
    SetButtonIcon(m_extraLink.id, m_extraLink.icon);
    extra->SetWindowText(m_extraLink.caption);
  }
  return TRUE;
}
