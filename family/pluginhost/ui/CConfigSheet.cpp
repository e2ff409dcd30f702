// The rule editor: pages loaded from the rule's store, checked, applied and saved into it on OK.
#include "family/pluginhost/ui/CConfigSheet.h"

#include "family/pluginhost/IPlugIn_RC.h"
#include "platform/ui/AfxWin.h"

namespace {
// The base sheet needs its title in the initialiser list, before the constructor's body runs;
// GetTitle only fills an out parameter.
CString TitleOf(IPlugIn_RC& config) {
  CString title;
  config.GetTitle(title);
  return title;
}
}  // namespace

BEGIN_MESSAGE_MAP(CConfigSheet, CPropertySheet)
  ON_COMMAND(IDOK, OnSaveRule)
END_MESSAGE_MAP()

CConfigSheet::CConfigSheet(LPCTSTR title, IDataStore* pStore, CWnd* parent)
    : CPropertySheet(title, parent), m_pStore(pStore) {}

// Pages are created and loaded before the sheet is shown. AddConfigPage skips null pages, so a
// sheet index can differ from the index given to CreateConfigDialog.
CConfigSheet::CConfigSheet(IPlugIn_RC& config, IDataStore* pStore, CWnd* parent)
    : CPropertySheet(TitleOf(config), parent), m_pStore(pStore), m_pConfig(&config) {
  for (int i = 0; i < config.GetNumPages(); ++i) AddConfigPage(config.CreateConfigDialog(i, 0));
}

// The window goes before the pages it shows.
CConfigSheet::~CConfigSheet() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// The sheet keeps the page in m_configPages. The result is that of LoadSettings, or 0 for a null
// page.
int CConfigSheet::AddConfigPage(CConfigDialog* page) {
  if (page == nullptr) return 0;
  m_configPages.emplace_back(page);
  AddPage(page);
  return page->LoadSettings(m_pStore);
}

CConfigDialog* CConfigSheet::GetConfigPage(int index) const {
  if (index < 0 || index >= GetConfigPageCount()) return nullptr;
  return m_configPages[static_cast<size_t>(index)].get();
}

// OnPagesClosed runs however the sheet was closed, OK or Cancel.
INT_PTR CConfigSheet::DoModal() {
  // The rule is saved on OK only; Help is there when a page has help.
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  for (const auto& page : m_configPages) {
    if (page->HasHelp()) m_psh.dwFlags |= PSH_HASHELP;
  }
  const INT_PTR result = CPropertySheet::DoModal();
  if (m_pConfig != nullptr) m_pConfig->OnPagesClosed();
  return result;
}

// Every page is asked, including pages never shown. -1 means all pages accept.
int CConfigSheet::FirstInvalidPage() {
  for (int i = 0; i < GetConfigPageCount(); ++i) {
    if (!GetConfigPage(i)->ValidateSettings()) return i;
  }
  return -1;
}

// Only pages whose window exists are applied. A page never shown keeps its loaded values in
// members and saves those.
int CConfigSheet::FirstPageNotApplied() {
  for (int i = 0; i < GetConfigPageCount(); ++i) {
    CConfigDialog* page = GetConfigPage(i);
    if (page->m_hWnd != nullptr && !page->OnApply()) return i;
  }
  return -1;
}

// Pages save into the m_saved copy. The rule's store changes only when every page saves and
// Validate returns 0. The result is 0 when there is no store or a copy fails. A Validate refusal
// keeps the current page.
int CConfigSheet::FirstPageNotSaved() {
  if (m_pStore == nullptr || !m_saved.Copy(*m_pStore)) return 0;
  for (int i = 0; i < GetConfigPageCount(); ++i) {
    if (!GetConfigPage(i)->SaveSettings(&m_saved)) return i;
  }
  if (m_pConfig != nullptr && m_pConfig->Validate(&m_saved) != 0) return GetActiveIndex();
  return m_pStore->Copy(m_saved) ? -1 : 0;
}

// The steps run in order: the shown page's own check, then validation, then apply, then save. The
// first page that refuses becomes the active page.
void CConfigSheet::OnSaveRule() {
  CPropertyPage* shown = GetActivePage();
  // A refusal here leaves the user on the shown page.
  if (shown != nullptr && shown->m_hWnd != nullptr && !shown->OnKillActive()) return;
  int refused = FirstInvalidPage();
  if (refused < 0) refused = FirstPageNotApplied();
  if (refused < 0) {
    refused = FirstPageNotSaved();
    // Only a save failure gets this box; a page that refuses validation says why itself.
    if (refused >= 0) AfxMessageBox(L"The rule's settings could not be saved.", MB_ICONEXCLAMATION);
  }
  if (refused >= 0) {
    if (refused != GetActiveIndex()) SetActivePage(refused);
    return;
  }
  // Closes only when every step passed.
  EndDialog(IDOK);
}
