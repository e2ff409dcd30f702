// The receive service's link page.
#include "monitor/receive/CRcvConfigDlg.h"

#include "platform/afx/CRuntimeClass.h"

// Lets a settings tree create this page by its runtime class; the button table goes to CLinkPage.
IMPLEMENT_DYNCREATE(CRcvConfigDlg, CSettingsPage)

CRcvConfigDlg::CRcvConfigDlg(CWnd* parent) : CLinkPage(IDD, {{1166, 1054}, {1167, 1042}, {1179, 1047}}, parent) {}
