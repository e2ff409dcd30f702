// The configuration side of a rule class "X": the class "X_RC", which the host's rule editor creates to show
// the rule's title, description, images and category and to make its configuration pages. It is a PlugIn
// so that the host creates and keeps it like any rule object; it never runs on messages.
#pragma once

#include <cstdint>

#include "family/pluginhost/PlugIn.h"

class CConfigDialog;
class CImageList;

// Image sizes the editor asks for.
enum IMAGESIZE { IMAGESIZE_SMALL = 0, IMAGESIZE_LARGE = 1 };
// The group the editor files a rule under.
typedef uint32_t CATEGORY;

class IPlugIn_RC : public PlugIn {
  DECLARE_DYNAMIC(IPlugIn_RC)

 public:
  ~IPlugIn_RC() override;

  // A new configuration page for index 0 .. GetNumPages()-1, owned by the caller; null for other indexes.
  virtual CConfigDialog* CreateConfigDialog(int page, int flags) = 0;
  virtual void GetTitle(CString& title) = 0;
  // A one-line description of the rule configured by store; 0 without a store.
  virtual int GetDescription(IDataStore* store, CString& text, int flags) = 0;
  // Fills list with the rule's images of that size; 0 for a size it has none of.
  virtual int GetImageList(IMAGESIZE size, CImageList& list) = 0;
  virtual int GetCategory(CATEGORY& category) = 0;
  // Nonzero when the settings in store cannot be saved as they are.
  virtual int Validate(IDataStore* store) = 0;
  virtual int GetNumPages() = 0;
  // The editor's help topic for the rule; 0: none.
  virtual int GetHelpContext();
  // Told when the editor closes the rule's pages.
  virtual void OnPagesClosed();

 protected:
  IPlugIn_RC();
};
