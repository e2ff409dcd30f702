// The base of the settings pages: a dialog from the library's bundle shown as a child of the settings dialog.
// It answers the dialog's two messages (Common/Gui/PageMessages.h) and keeps whether the page's values
// changed. Return and Escape belong to the settings dialog, so the page ignores OK and Cancel.
#pragma once

#include "monitor/core/PageProtocol.h"
#include "platform/ui/CDialog.h"

class CSettingsPage : public CDialog {
  DECLARE_DYNAMIC(CSettingsPage)

 public:
  CSettingsPage(UINT templateId, CWnd* parent);

  bool IsModified() const { return m_bModified; }

  // Set by the page's controls; OK writes a page's values only when it is set, unless the page compares.
  bool m_bModified = false;

 protected:
  void OnOK() override {}
  void OnCancel() override {}
  // May the page be left: 0 yes, non-zero keeps it shown. By default its values must exchange.
  virtual LRESULT OnQueryLeave(WPARAM, LPARAM);
  // OK: 1 applied, 0 refused (the dialog stays open). By default the values exchange and nothing is written.
  virtual LRESULT OnApply(WPARAM, LPARAM);
  // For the pages that map TTN_NEEDTEXT: the control's tip from the string table.
  BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*);
  DECLARE_MESSAGE_MAP()
};
