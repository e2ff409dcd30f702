// A settings page that edits nothing and shows one link button per page below it (an icon, a bold title and
// a one-line description); a click shows the linked page in the settings dialog. The subclass names its
// buttons and their icons; the builder fills the links and hands over the dialog before the dialog runs.
// It edits nothing, so the base's answers to the page protocol are its own. The page keeps pointers only:
// the linked pages and the dialog belong to the builder and the dialog.
#pragma once

#include <memory>
#include <vector>

#include "Common/Gui/URLLinkButton.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/afx/AfxMap.h"
#include "platform/ui/Gdi.h"

class CSettingsDialog;

class CLinkPage : public CSettingsPage {
 public:
  struct Button {
    UINT id;
    UINT icon;  // bundle icon; 0 when set at run time
  };
  CLinkPage(UINT templateId, std::vector<Button> buttons, CWnd* parent);
  ~CLinkPage() override;

  // The settings dialog that shows the linked pages.
  void SetSettingsDialog(CSettingsDialog* dialog) { m_pSettingsDlg = dialog; }

  CMap<UINT, UINT, CWnd*, CWnd*> m_mapButton2CWnd;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnLinkClicked(WPARAM id, LPARAM);
  // Sets a button's image; the page keeps the icon it loaded until it goes.
  void SetButtonIcon(UINT id, HICON icon);
  CURLLinkButton* LinkButton(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<Button> m_buttons;
  std::vector<std::unique_ptr<CURLLinkButton>> m_links;
  std::vector<amui::OwnedIcon> m_icons;
  CSettingsDialog* m_pSettingsDlg = nullptr;
};
