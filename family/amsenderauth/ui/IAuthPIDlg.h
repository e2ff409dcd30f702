// A settings page of a sender-authentication check, as the settings library's page builder takes it from
// amEmailAuthManager::CreateAuthDlgs: the page object that goes into the settings tree, the texts of its tree
// item and of its link on the "Email Connection Management" page, its icon, where it goes in the tree, and
// its template and help topic. The page follows the settings dialog's page protocol. The builder deletes the
// object (and with it the page) after the dialog ends.
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"

class CWnd;

class IAuthPIDlg {
 public:
  virtual ~IAuthPIDlg() = default;
  virtual CWnd* GetPage() = 0;
  // The tree item's text and the link's title; the link's second line.
  virtual CString GetCaption() const = 0;
  virtual CString GetDescription() const = 0;
  // The class name of the settings page to place it under; empty: the "Email Connection Management" page.
  virtual CString GetParentClassName() const = 0;
  virtual UINT GetTemplateID() const = 0;
  virtual UINT GetHelpID() const = 0;
  // Owned by the page (null: none).
  virtual HICON GetIcon() const = 0;
  // The settings dialog it is shown in, once added.
  virtual void SetSettingsDialog(CWnd* dialog) = 0;
};
