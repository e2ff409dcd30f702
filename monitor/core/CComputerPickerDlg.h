// The computer picker of the Exchange server page's "...": the computers this machine knows (its own name and
// the hosts database's names, ComputerNames.h) in a list, and an entry for one typed by name. A row picked
// goes into the entry; OK takes the entry's text only when it is a computer name, else says so (string
// 29123), puts the focus on the entry and stays open. It hands back a name, never a path.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/CListBox.h"

class CComputerPickerDlg : public CDialog {
 public:
  enum { IDD = 29123 };
  enum { kPrompt = 14150, kList = 14151, kName = 14152 };
  enum { kRefusal = 29123 };
  // `initial`: the name the field holds, shown in the entry (and its row selected when listed).
  CComputerPickerDlg(const CString& prompt, const CString& initial, std::vector<std::wstring> names,
                     CWnd* parent);

  // The chosen name after IDOK, trimmed.
  const CString& GetChosenName() const { return m_chosen; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnSelChange();
  void OnDoubleClick();
  DECLARE_MESSAGE_MAP()

 private:
  CListBox m_list;
  CString m_prompt;
  CString m_initial;
  std::vector<std::wstring> m_names;
  CString m_chosen;
};
