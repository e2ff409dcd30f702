// The About box of the management console: the product banner, the version and a component's build.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/Gdi.h"

class QelAboutDlg : public CDialog {
 public:
  DECLARE_DYNAMIC(QelAboutDlg)
  enum { IDD = 42019 };
  // The flag is kept as given; the name heads the build line ("<name> - Build <build>").
  QelAboutDlg(BOOL flag, const CString& componentName, CWnd* parent = nullptr);
  QelAboutDlg();
  ~QelAboutDlg() override;

  const CString& GetVersionText() const { return m_strVersion; }
  const CString& GetBuildText() const { return m_strBuild; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strVersion;
  CString m_strBuild;
  CString m_strComponent;
  CFont m_fontVersion;
  BOOL m_bFlag;
};
