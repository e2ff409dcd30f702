// The list box fixture dialog (DIALOG/130): a sorted, notifying box 1301 and a quiet one 1302 (no LBS_NOTIFY),
// recording what its message map hears from them.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/tests/UiFixture.h"

class NamesDlg : public CDialog {
 public:
  enum { IDD = 130, kSorted = 1301, kQuiet = 1302 };
  NamesDlg() : CDialog(static_cast<UINT>(IDD)) { SetTemplateModule(UiFixtureBundle()); }
  CListBox m_sorted;
  CListBox m_quiet;
  std::vector<std::pair<UINT, int>> heard;  // the code and the sorted box's selection as the handler saw it

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kSorted, m_sorted);
    DDX_Control(dx, kQuiet, m_quiet);
  }
  void OnSelChange() { heard.emplace_back(LBN_SELCHANGE, m_sorted.GetCurSel()); }
  void OnDoubleClick() { heard.emplace_back(LBN_DBLCLK, m_sorted.GetCurSel()); }
  void OnQuiet() { heard.emplace_back(0u, -2); }
  DECLARE_MESSAGE_MAP()
};

// One program includes this once.
BEGIN_MESSAGE_MAP(NamesDlg, CDialog)
  ON_LBN_SELCHANGE(kSorted, OnSelChange)
  ON_LBN_DBLCLK(kSorted, OnDoubleClick)
  ON_LBN_SELCHANGE(kQuiet, OnQuiet)
  ON_LBN_DBLCLK(kQuiet, OnQuiet)
END_MESSAGE_MAP()
