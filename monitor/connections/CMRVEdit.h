// The reputation service's settings: its server address, shown read-only, changed through "Edit...".
#pragma once

#include "Common/Gui/URLLinkButton.h"
#include "platform/ui/CDialog.h"

class CMRVEdit : public CDialog {
 public:
  enum { IDD = 3 };
  enum Control { kAddress = 1204, kEdit = 1223 };
  explicit CMRVEdit(CWnd* parent = nullptr);

  // Call this before DoModal; if the URL is empty, OnInitDialog falls back to the default.
  void SetServerURL(const CString& url) { m_strServerURL = url; }
  // The default is used when no URL is set, and it is what the editor's Reset restores.
  void SetDefaultServerURL(const CString& url) { m_strDefaultServerURL = url; }
  // Returns the address as last confirmed in the editor, or as set before DoModal.
  CString GetServerURL() const { return m_strServerURL; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnLinkClicked(WPARAM id, LPARAM);
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  // m_strServerURL is exchanged with the read-only address field through DDX.
  CString m_strServerURL;
  CString m_strDefaultServerURL;
  CURLLinkButton m_editLink;
};
