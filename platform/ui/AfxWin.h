// The window half of the class library in one include, and its application-wide settings: the module whose
// bundle resources come from, the application name (message-box captions) and AfxMessageBox.
#pragma once

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/InputState.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WinUser.h"

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
// "QEL" unless set.
LPCTSTR AfxGetAppName();
void AfxSetAppName(LPCTSTR name);
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The string of that id from the resource module; an empty box text when it is missing.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* window);
BOOL AfxExtractSubString(CString& out, LPCTSTR fullString, int subString, TCHAR separator = L'\n');
