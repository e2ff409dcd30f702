// The link page base: its buttons with their icons, the click that shows a linked page.
#include "monitor/core/CLinkPage.h"

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/RegisteredMessages.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/core/CSettingsDialog.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Gdi.h"

namespace {
// This is the bucket count given to the map's hash table. InitHashTable runs in the constructor,
// while the map is still empty.
constexpr UINT kLinkBuckets = 17;
}

BEGIN_MESSAGE_MAP(CLinkPage, CSettingsPage)
  ON_REGISTERED_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
END_MESSAGE_MAP()

CLinkPage::CLinkPage(UINT templateId, std::vector<Button> buttons, CWnd* parent)
    : CSettingsPage(templateId, parent), m_mapButton2CWnd(10), m_buttons(std::move(buttons)) {
  // The 10 passed to the map is its block size. It is not the bucket count.
  m_mapButton2CWnd.InitHashTable(kLinkBuckets);
  // Each link button has the same index as its Button entry, and LinkButton and DoDataExchange
  // rely on that pairing.
  for (size_t i = 0; i < m_buttons.size(); ++i) m_links.push_back(std::make_unique<CURLLinkButton>());
}

CLinkPage::~CLinkPage() {
  // m_icons is destroyed before m_links, so the button windows must go first, while the icons they
  // show still exist.
  if (m_hWnd != nullptr) DestroyWindow();  // the buttons go before the icons they show
}

void CLinkPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (size_t i = 0; i < m_buttons.size(); ++i) DDX_Control(dx, static_cast<int>(m_buttons[i].id), *m_links[i]);
}

BOOL CLinkPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // The list is cleared so that a second initialisation does not keep the old icons.
  m_icons.clear();
  for (const Button& button : m_buttons) {
    HICON icon = button.icon != 0 ? LoadIconW(amGuiResources(), MAKEINTRESOURCEW(button.icon)) : nullptr;
    // An icon id of 0, or a failed load, leaves the button without an image.
    if (icon == nullptr) continue;
    m_icons.emplace_back(icon);
    SetButtonIcon(button.id, icon);
  }
  return TRUE;
}

CURLLinkButton* CLinkPage::LinkButton(UINT id) {
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    if (m_buttons[i].id == id) return m_links[i].get();
  }
  return nullptr;
}

void CLinkPage::SetButtonIcon(UINT id, HICON icon) {
  CURLLinkButton* button = LinkButton(id);
  // An unknown id, or a button whose window does not exist yet, does nothing.
  if (button == nullptr || button->m_hWnd == nullptr) return;
  button->SetIcon(icon);
  button->Invalidate();
}

LRESULT CLinkPage::OnLinkClicked(WPARAM id, LPARAM) {
  CWnd* page = nullptr;
  // A failed lookup leaves page null, so an unknown id is traced twice and nothing is shown.
  const BOOL known = m_mapButton2CWnd.Lookup(static_cast<UINT>(id), page);
  if (!known) Tracer::TraceError("ASSERT(%s) false at %s:%d", "m_mapButton2CWnd.Lookup( nLinkID, pDlg )", "LinkPage", __LINE__);
  if (page == nullptr) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "pDlg", "LinkPage", __LINE__);
    return 0;
  }
  // Without a settings dialog, a click does nothing.
  if (m_pSettingsDlg != nullptr) m_pSettingsDlg->ShowPage(page);
  return 0;
}
