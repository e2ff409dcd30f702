// The folder browser every "Browse..." button of the settings pages opens: a modal picker that starts on
// the folder the field holds, shows the current choice shortened on a status line and hands back a path.
// There is no shell name space here: an "item" is a path (an LPCWSTR in the callback), and a chosen text that is not one
// gives IDCANCEL as a virtual folder did. The picker is a dialog of the window layer (template 29120), so
// GUI tests answer it like any modal dialog: type a path into 14147 or pick a row of 14148, then OK.
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/UiConstants.h"

class CWnd;

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_STATUSTEXT 0x0004u
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)

// The picker calls back with (window, message, item or 0, the record's lParam).
typedef int (*BFFCALLBACK)(HWND window, UINT message, LPARAM item, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  LPCWSTR pidlRoot = nullptr;  // none: the whole file system
  LPWSTR pszDisplayName = nullptr;
  LPCWSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};

class CFolderDialog {
 public:
  // `initialFolder` may be null (no preselection); BIF_STATUSTEXT is always added to `flags`.
  CFolderDialog(LPCWSTR initialFolder, UINT flags, CWnd* owner);
  virtual ~CFolderDialog() = default;
  CFolderDialog(const CFolderDialog&) = delete;
  CFolderDialog& operator=(const CFolderDialog&) = delete;

  // IDOK when a folder was chosen and its path formed, else IDCANCEL.
  virtual INT_PTR DoModal();
  CString GetFolderPath() const { return m_strFinalFolderName; }
  // The prompt shown above the folders, in place of "Current Selection"; set before DoModal.
  void SetTitle(const CString& title);

  // A status-line text as shown: longer than 35 characters it is cut to 35 and "..." follows.
  static CString ShortenForStatus(const CString& text);

 protected:
  virtual void OnPickerReady();
  virtual void OnPickerSelection(LPARAM item);
  virtual void OnPickerMessage(HWND window, UINT message, LPARAM param);

  // Requests to the open picker.
  void EnableOK(BOOL enable);
  void SetSelection(LPCWSTR path);
  void SetStatusText(LPCWSTR text);

 private:
  static int BrowseCallbackProc(HWND window, UINT message, LPARAM item, LPARAM data);

  BROWSEINFOW m_bi;
  CString m_strTitle;
  CString m_strInitialFolderName;
  CString m_strFinalFolderName;
  // Linux paths are longer than the shell's 260 characters: the buffers take PATH_MAX.
  WCHAR m_szDisplayName[4096] = {};
  WCHAR m_szPath[4096] = {};
  HWND m_hWnd = nullptr;
};
