// List boxes on a real display: the items and selection the layer holds shown by the widget, and the
// display's clicks, keys and double clicks reaching the dialog's message map as the layer's selection.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/tests/NamesDlg.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

typedef std::vector<std::pair<UINT, int>> Heard;

TEST(ListBoxGui, TheDisplayShowsTheLayersItemsAndReportsTheUsersChoices) {
  NamesDlg dlg;
  INT_PTR result = uitest::RunModal(dlg, [&dlg](CWnd* d) {
    // The sorted box's five fit it (the rows stay where they are); the quiet box's eight scroll.
    for (const wchar_t* name : {L"relay.example.com", L"mail.example.com", L"Backup.example.org", L"alpha.test",
                                L"zulu.test"}) {
      dlg.m_sorted.AddString(name);
    }
    for (const wchar_t* name : {L"relay.example.com", L"mail.example.com", L"Backup.example.org", L"mx1.example.net",
                                L"mx2.example.net", L"smtp.example.com", L"alpha.test", L"zulu.test"}) {
      dlg.m_quiet.AddString(name);
    }
    dlg.m_sorted.SetCurSel(3);
    dlg.m_quiet.SetCurSel(3);  // in view: nothing scrolls, though GTK has not measured the new rows yet
    uitest::Pump(50);
    uitest::Screenshot(d, "listbox-sorted-and-quiet");
    EXPECT_TRUE(dlg.heard.empty()) << "the calls' changes are not the user's";

    // A click on the first row: the sorted box's first item.
    dlg.heard.clear();
    uitest::PointerClick(uitest::Find(d, NamesDlg::kSorted), 30, 8);
    EXPECT_EQ(dlg.heard, (Heard{{LBN_SELCHANGE, 0}}));
    CString text;
    dlg.m_sorted.GetText(dlg.m_sorted.GetCurSel(), text);
    EXPECT_EQ(std::wstring(text.GetString()), L"alpha.test");

    // The arrow key moves on from the row the program selected.
    dlg.m_sorted.SetCurSel(2);
    uitest::Pump(30);
    dlg.heard.clear();
    uitest::KeyTo(d, NamesDlg::kSorted, VK_DOWN);
    EXPECT_EQ(dlg.heard, (Heard{{LBN_SELCHANGE, 3}}));

    dlg.heard.clear();
    uitest::PointerDoubleClick(uitest::Find(d, NamesDlg::kSorted), 30, 8);
    ASSERT_FALSE(dlg.heard.empty());
    EXPECT_EQ(dlg.heard.front(), (std::pair<UINT, int>{LBN_SELCHANGE, 0}));
    EXPECT_EQ(dlg.heard.back(), (std::pair<UINT, int>{LBN_DBLCLK, 0}));

    // Deleting the selected item leaves none selected, on the display too: a click selects afresh.
    dlg.m_sorted.DeleteString(0);
    uitest::Pump(30);
    EXPECT_EQ(uitest::Selection(d, NamesDlg::kSorted), -1);
    dlg.heard.clear();
    uitest::PointerClick(uitest::Find(d, NamesDlg::kSorted), 30, 8);
    EXPECT_EQ(dlg.heard, (Heard{{LBN_SELCHANGE, 0}}));

    // The quiet box: the program's selection of an item in view scrolled nothing, one out of view is scrolled
    // into it; the user's selections move without a word to the parent.
    HWND quiet = uitest::Find(d, NamesDlg::kQuiet);
    dlg.heard.clear();
    uitest::PointerClick(quiet, 30, 8);
    EXPECT_EQ(uitest::Selection(d, NamesDlg::kQuiet), 0) << "the first item still at the top";
    uitest::KeyTo(d, NamesDlg::kQuiet, VK_DOWN);
    EXPECT_EQ(uitest::Selection(d, NamesDlg::kQuiet), 1);
    dlg.m_quiet.SetCurSel(7);
    uitest::Pump(50);
    uitest::Screenshot(d, "listbox-last-in-view");
    uitest::PointerClick(quiet, 30, 8);
    EXPECT_GT(uitest::Selection(d, NamesDlg::kQuiet), 0) << "the box scrolled to show its last item";
    uitest::KeyTo(d, NamesDlg::kQuiet, VK_DOWN);
    EXPECT_TRUE(dlg.heard.empty());
    uitest::Screenshot(d, "listbox-after-input");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
}

}  // namespace
