// The base of a rules plug-in's configuration page. The host's rule editor (CConfigSheet) shows the pages a
// plug-in's configuration class creates as tabs: it loads each page from the rule's data store before the
// page is shown, asks every page whether its settings may be saved, and saves each one into the store when
// the rule is saved. A page keeps its values in members until its window exists, so that a page never
// shown saves what it loaded.
#pragma once

#include "platform/ui/CPropertyPage.h"

class IDataStore;

class CConfigDialog : public CPropertyPage {
 public:
  DECLARE_DYNAMIC(CConfigDialog)
  explicit CConfigDialog(UINT templateId);
  ~CConfigDialog() override;

  // The rule's settings into the page; 0 when nothing could be read (no store). The store is not kept.
  virtual int LoadSettings(IDataStore* pStore) = 0;
  // The page's settings into the store; 0 when they could not be written.
  virtual int SaveSettings(IDataStore* pStore) = 0;
  // Asked before the rule is saved: FALSE keeps the editor open on this page (the page says why).
  virtual BOOL ValidateSettings() = 0;
  // Whether the page has help: its topic then opens on F1 and on the editor's Help button.
  virtual BOOL HasHelp() = 0;
  virtual UINT GetHelpID() = 0;

 protected:
  void OnHelpButton();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()
};
