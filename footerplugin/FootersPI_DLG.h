// The footer rule's first configuration page, "Properties" (dialog 540): the domain the rule applies to, the
// footer or banner text (typed, or imported from a text or HTML file) and the three switches of the rule's
// settings record. Loaded from and saved into the rule's data store by the host's rule editor.
#pragma once

#include "family/pluginhost/ui/CConfigDialog.h"
#include "footerplugin/CFooter.h"

class FootersPI_DLG : public CConfigDialog {
 public:
  DECLARE_DYNAMIC(FootersPI_DLG)
  enum { IDD = 540 };
  FootersPI_DLG();
  ~FootersPI_DLG() override;

  // CFooter::Load's result (0 with no store). The domain and the switches are taken even when the stored
  // text is malformed, so that saving the page does not lose them.
  int LoadSettings(IDataStore* pStore) override;
  // CFooter::Save's result (0 with no store), with the controls' values when the page has been shown.
  int SaveSettings(IDataStore* pStore) override;
  BOOL ValidateSettings() override { return TRUE; }
  BOOL HasHelp() override { return TRUE; }
  UINT GetHelpID() override { return 584; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnImport();
  DECLARE_MESSAGE_MAP()

 private:
  CFooter m_footer;
  CString m_strDomain;
  CString m_strText;
  CString m_strLoadedText;  // the text as stored, saved back as it was while the edit still shows it
  int m_bBanner = 0;
  int m_bOverride = 0;
  int m_bLDAP = 0;
};
