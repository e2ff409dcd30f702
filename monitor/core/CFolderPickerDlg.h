// The window of the folder browser: the prompt, the status line, the path of the current choice (typed
// or picked) and the sub-folders of the folder shown (".." goes up; a double click opens a folder). It
// tells its CFolderDialog through the browse record's callback when it is ready and when the choice
// changes, and takes the browser's requests (select a path, status text, enable OK) as messages.
#pragma once

#include "monitor/core/CFolderDialog.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class CFolderPickerDlg : public CDialog {
 public:
  enum { IDD = 29120 };
  enum { kPrompt = 14145, kStatus = 14146, kPath = 14147, kFolders = 14148 };
  explicit CFolderPickerDlg(const BROWSEINFOW& info);

  // The chosen item after IDOK: the path as it stands in the path field.
  const CString& Selection() const { return m_selection; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnSetSelection(WPARAM byPath, LPARAM item);
  LRESULT OnSetStatusText(WPARAM, LPARAM text);
  LRESULT OnEnableOK(WPARAM, LPARAM enable);
  void OnPathChange();
  void OnRowChanged(NMHDR* header, LRESULT* result);
  void OnRowOpen(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void ListFolder(const CString& folder);
  void Choose(const CString& path, bool showInField);
  CString RowPath(int row) const;
  void Tell(UINT message, LPARAM item);

  BROWSEINFOW m_info;
  CListCtrl m_list;
  CString m_folder;     // whose sub-folders are listed
  CString m_selection;  // the current choice
  bool m_quiet = false; // the page changes the path field itself
};
