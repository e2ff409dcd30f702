// A report list on a real display, clicked with the pointer: a click on a row's text tells the owner NM_CLICK
// with the row and column (one-click activation, as the directory pick toggles a row's box); a click on the
// row's check box ticks it and sends no NM_CLICK. With a column header, the header's clicks are column clicks
// and the rows below it still tell NM_CLICK.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

constexpr int kList = 1108;

// Remembers the row and column of each NM_CLICK the list sends.
class ClickOwner : public uitest::RecordingParent {
 public:
  ClickOwner() : RecordingParent(360, 120, L"List clicks") {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
      if (nm->hdr.code == NM_CLICK) clicks.push_back({nm->iItem, nm->iSubItem});
      if (nm->hdr.code == LVN_COLUMNCLICK) columnClicks.push_back(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
    }
    return RecordingParent::WindowProc(message, wParam, lParam);
  }
  struct Click {
    int row, column;
    bool operator==(const Click&) const = default;
  };
  std::vector<Click> clicks;
  std::vector<int> columnClicks;
};

TEST(ListCtrlGui, PointerClicksOnRowsAndBoxes) {
  ClickOwner owner;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, RECT{10, 10, 350, 110}, &owner,
                          kList));
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  list.InsertColumn(0, L"", LVCFMT_LEFT, 120);
  list.InsertColumn(1, L"Email address", LVCFMT_LEFT, 200);
  list.InsertItem(0, L"zed1");
  list.SetItemText(0, 1, L"zed1@example.test");
  uitest::Pump();

  uitest::PointerClick(list.m_hWnd, 200, 8);  // the second column of the first row
  ASSERT_EQ(owner.clicks, (std::vector<ClickOwner::Click>{{0, 1}}));
  EXPECT_EQ(list.GetCheck(0), FALSE) << "a click on the text leaves the box to the owner";

  owner.clicks.clear();
  uitest::PointerClick(list.m_hWnd, 200, 90);  // below the last row
  EXPECT_TRUE(owner.clicks.empty());

  uitest::Screenshot(&owner, "list-before-box");
  uitest::PointerClick(list.m_hWnd, 12, 8);  // the first row's check box
  EXPECT_TRUE(owner.clicks.empty());
  EXPECT_EQ(list.GetCheck(0), TRUE);
  uitest::Screenshot(&owner, "list-box-ticked");
  list.DestroyWindow();
}

TEST(ListCtrlGui, PointerClicksBelowTheHeader) {
  ClickOwner owner;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{10, 10, 350, 110}, &owner, kList));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
  list.InsertColumn(1, L"Email address", LVCFMT_LEFT, 200);
  for (int row = 0; row < 6; ++row) {
    list.InsertItem(row, L"zed");
    list.SetItemText(row, 1, L"zed@example.test");
  }
  uitest::Pump();

  uitest::PointerClick(list.m_hWnd, 200, 4);  // the header over the second column
  EXPECT_TRUE(owner.clicks.empty()) << "a click on the header is no row's";
  EXPECT_EQ(owner.columnClicks, std::vector<int>{1});

  uitest::PointerClick(list.m_hWnd, 200, 70);  // a row well below the header
  ASSERT_EQ(owner.clicks.size(), 1u);
  EXPECT_EQ(owner.clicks[0].column, 1);
  EXPECT_GE(owner.clicks[0].row, 0);
  uitest::Screenshot(&owner, "list-with-header");
  list.DestroyWindow();
}

}  // namespace
