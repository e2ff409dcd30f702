// The receive service's link page: links to its SMTP properties, connections and ESMTP commands pages. Neither
// settings tree places it; whoever does enters the pages in m_mapButton2CWnd and hands it the dialog.
#pragma once

#include "monitor/core/CLinkPage.h"

class CRcvConfigDlg : public CLinkPage {
  DECLARE_DYNCREATE(CRcvConfigDlg)

 public:
  enum { IDD = 1017 };
  explicit CRcvConfigDlg(CWnd* parent = nullptr);
};
