// The footer rule's configuration side, which the rules host's editor creates by the name "FootersPI_RC": the
// rule's title, its one-line description from a rule's settings, its images (16 and 32 pixels), its category
// and its two configuration pages (footer text, directory query tables). It never runs on messages.
#pragma once

#include "family/pluginhost/IPlugIn_RC.h"

class FootersPI_RC : public IPlugIn_RC {
  DECLARE_DYNCREATE(FootersPI_RC)

 public:
  static constexpr CATEGORY kCategory = 0x10003;

  FootersPI_RC();
  ~FootersPI_RC() override;

  // The configuration side does not run on messages: -1.
  Movement Execute(CObject* message) override;
  void Clear() override;
  int LoadConfigParms(IDataStore* store) override;

  // Page 0 the footer text page, page 1 the directory query page; the caller owns the page.
  CConfigDialog* CreateConfigDialog(int page, int flags) override;
  void GetTitle(CString& title) override;
  int GetDescription(IDataStore* store, CString& text, int flags) override;
  int GetImageList(IMAGESIZE size, CImageList& list) override;
  int GetCategory(CATEGORY& category) override;
  int Validate(IDataStore* store) override;
  int GetNumPages() override;
};
