// The rules host's editor of one rule: the configuration pages of the rule's plug-in on tabs over the
// rule's data store. Each page is loaded from the store when it is added. OK leaves the shown page, asks
// every page whether its settings may be saved (a page that says no is shown and the editor stays), lets
// every page made so far apply, then saves every page, shown or not. The pages save into a copy of the
// store, which replaces the store's content only when every page saved: a page that cannot save is shown
// with "The rule's settings could not be saved.", the editor stays and the store is as it was. Cancel saves
// nothing. Made for a plug-in's configuration class, the editor takes its title and pages from it, lets it
// validate the saved settings before they replace the store's, and tells it when the pages close.
// The sheet owns its pages; the store and the configuration class are borrowed and must outlive the sheet.
#pragma once

#include <memory>
#include <vector>

#include "family/pluginhost/ui/CConfigDialog.h"
#include "family/propstore/DataStore.h"
#include "platform/ui/CPropertySheet.h"

class IDataStore;
class IPlugIn_RC;

class CConfigSheet : public CPropertySheet {
 public:
  CConfigSheet(LPCTSTR title, IDataStore* pStore, CWnd* parent = nullptr);
  // The rule's editor: the configuration class's title and its pages 0 .. GetNumPages()-1, each loaded.
  CConfigSheet(IPlugIn_RC& config, IDataStore* pStore, CWnd* parent = nullptr);
  ~CConfigSheet() override;

  // Takes the page (null is ignored) and loads it from the store; what LoadSettings gave.
  int AddConfigPage(CConfigDialog* page);
  int GetConfigPageCount() const { return static_cast<int>(m_configPages.size()); }
  CConfigDialog* GetConfigPage(int index) const;

  INT_PTR DoModal() override;

 protected:
  void OnSaveRule();
  DECLARE_MESSAGE_MAP()

 private:
  // The first page refusing at each step of OK, -1 when none did.
  int FirstInvalidPage();
  int FirstPageNotApplied();
  int FirstPageNotSaved();

  IDataStore* m_pStore;
  IPlugIn_RC* m_pConfig = nullptr;
  // What the pages save into; pages may keep a pointer to it, so it lives as long as they do.
  DataStore m_saved;
  std::vector<std::unique_ptr<CConfigDialog>> m_configPages;
};
