// The "Email Connection Management" page: a link to each connection-management page below it (protected
// domains, mail relays, blacklist, reverse DNS, reputation, directory harvest, denial of service, remote
// users) and one extra link for a page of the sender-authentication library. It edits nothing. The builder
// enters the pages (AddButtonLink, AddPageLink) and the settings dialog (SetData); the extra link's icon stays
// its giver's.
#pragma once

#include "monitor/core/CLinkPage.h"
#include "monitor/core/ConnectionLinkButtons.h"
#include "monitor/core/SettingsPageRegistry.h"

class CRcvPreScreening : public CLinkPage, public ISettingsLinkPage {
  DECLARE_DYNCREATE(CRcvPreScreening)

 public:
  enum { IDD = 1018 };
  enum { IDC_EXTRA_LINK = 1198 };
  using Control = ConnectionLinkButtons::Control;
  using enum ConnectionLinkButtons::Control;
  explicit CRcvPreScreening(CWnd* parent = nullptr);

  void SetData(CSettingsDialog* dialog) { SetSettingsDialog(dialog); }

  void AddButtonLink(UINT buttonId, CWnd* page) override { m_mapButton2CWnd.SetAt(buttonId, page); }
  // Only the first call registers the extra link (button 1198).
  void AddPageLink(CWnd* page, HICON icon, const CString& title, const CString& description) override;
  int GetLinkCount() const override { return static_cast<int>(m_mapButton2CWnd.GetCount()); }

 protected:
  BOOL OnInitDialog() override;

 private:
  UINT m_nNextLinkId = IDC_EXTRA_LINK;
  struct ExtraLink {
    HICON icon = nullptr;
    CString caption;
    UINT id = 0;
  } m_extraLink;
};
