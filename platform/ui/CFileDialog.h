// CFileDialog: the open-file and save-file dialogs. The request (title, filter pairs, folder, file name, default
// extension, flags) goes to a test's hook when one is installed, else to the window system's dialog. The
// answer is checked as the dialog checks it: a relative name lands in the dialog's folder, a name without an
// extension gets the default one, a missing file (OFN_FILEMUSTEXIST) or folder (OFN_PATHMUSTEXIST) is refused
// with a box, and an existing file to save over is asked about (OFN_OVERWRITEPROMPT); each refusal returns to
// the dialog. The chosen path is written into m_ofn.lpstrFile (at most nMaxFile characters with its end).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CDialog.h"

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of description and patterns, each ended by a NUL, the list by another
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // from 1
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
};
typedef OPENFILENAMEW OPENFILENAME;

#define OFN_READONLY 0x1u
#define OFN_OVERWRITEPROMPT 0x2u
#define OFN_HIDEREADONLY 0x4u
#define OFN_NOCHANGEDIR 0x8u
#define OFN_ALLOWMULTISELECT 0x200u
#define OFN_PATHMUSTEXIST 0x800u
#define OFN_FILEMUSTEXIST 0x1000u
#define OFN_CREATEPROMPT 0x2000u
#define OFN_NOREADONLYRETURN 0x8000u
#define OFN_EXPLORER 0x80000u
#define OFN_ENABLESIZING 0x800000u

class CFileDialog : public CDialog {
 public:
  DECLARE_DYNAMIC(CFileDialog)
  // The filter is "description|patterns|...|" as the class library takes it ("||" ends it).
  explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
  ~CFileDialog() override;

  OPENFILENAMEW m_ofn;

  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;

 private:
  BOOL m_bOpenFileDialog;
  std::wstring m_filter;
  std::wstring m_defExt;
  wchar_t m_szFileName[260];
};

namespace amui {

struct FileDialogRequest {
  HWND owner = nullptr;
  bool open = true;
  std::wstring title;  // empty: "Open" or "Save As"
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // description, patterns ("*.htm;*.html")
  int filterIndex = 1;
  std::wstring folder;
  std::wstring fileName;
  std::wstring defaultExt;
  DWORD flags = 0;
};

struct FileDialogAnswer {
  bool ok = false;
  std::wstring path;  // as chosen; relative names are taken in the request's folder
  int filterIndex = 1;
};

using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;
// Installing returns the previous hook.
FileDialogHook SetFileDialogHook(FileDialogHook hook);
// How a window system shows the dialog when nobody hooked it; without one every dialog is cancelled.
using DisplayFileDialog = FileDialogAnswer (*)(const FileDialogRequest&);
void SetDisplayFileDialog(DisplayFileDialog show);
// "a|b|c|d||" or "a\0b\0c\0d\0\0" into (a, b), (c, d); a description without patterns is dropped.
std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(const wchar_t* filter, wchar_t separator);

}  // namespace amui
