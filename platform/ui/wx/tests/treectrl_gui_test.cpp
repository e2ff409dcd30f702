// Tree views on a real display: images, state images and lines drawn, the display's clicks on a check box
// told from clicks on a label, and the harness's presses.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/tests/CheckTree.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"

namespace {

// A strip of 16x16 images, one solid square per colour, on magenta that the mask takes out.
void MakeStrip(CBitmap& strip, const std::vector<uint32_t>& colours) {
  int width = 16 * static_cast<int>(colours.size());
  std::vector<uint32_t> bits(static_cast<size_t>(width * 16), 0xFFFF00FFu);
  for (size_t i = 0; i < colours.size(); ++i) {
    for (int y = 3; y < 13; ++y) {
      for (int x = 3; x < 13; ++x) bits[static_cast<size_t>(y * width) + i * 16 + static_cast<size_t>(x)] = colours[i];
    }
  }
  strip.CreateBitmap(width, 16, 1, 32, bits.data());
}

TEST(TreeGui, ImagesLinesAndCheckBoxes) {
  uitest::RecordingParent parent(300, 260, L"Tree");
  CheckTree tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                              TVS_SHOWSELALWAYS,
                          RECT{10, 10, 290, 250}, &parent, 1000));
  CBitmap pictures, boxes;
  MakeStrip(pictures, {0xFFD02020u, 0xFF20A020u, 0xFF2020D0u});
  MakeStrip(boxes, {0xFFFFFFFFu, 0xFFC0C0C0u, 0xFF202020u});  // none, unchecked, checked
  CImageList images, states;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1));
  ASSERT_EQ(images.Add(&pictures, RGB(255, 0, 255)), 0);
  ASSERT_TRUE(states.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1));
  ASSERT_EQ(states.Add(&boxes, RGB(255, 0, 255)), 0);
  tree.SetImageList(&images, TVSIL_NORMAL);
  tree.SetImageList(&states, TVSIL_STATE);
  HTREEITEM receive = tree.InsertItem(L"Receive Service", 0, 0);
  tree.InsertItem(L"SMTP Properties", 1, 1, receive);
  HTREEITEM connections = tree.InsertItem(L"Connections", 2, 2, receive);
  HTREEITEM rules = tree.InsertItem(L"Rules Service", 0, 0);
  HTREEITEM inbound = tree.InsertItem(L"Inbound queue", 1, 1, rules);
  HTREEITEM outbound = tree.InsertItem(L"Outbound queue", 1, 1, rules);
  tree.SetCheck(inbound, FALSE);
  tree.SetCheck(outbound, TRUE);
  tree.Expand(receive, TVE_EXPAND);
  tree.Expand(rules, TVE_EXPAND);
  tree.SelectItem(connections);
  uitest::Pump(50);
  EXPECT_FALSE(uitest::Screenshot(&parent, "tree-images-and-checks").empty());

  // The display's own presses: on the check box the owner toggles it, on the label the selection moves.
  POINT p{};
  ASSERT_TRUE(amui::TreeItemPoint(tree.m_hWnd, inbound, amui::TreePart::StateIcon, p));
  uitest::PointerClick(tree.m_hWnd, p.x, p.y);
  EXPECT_TRUE(uitest::WaitFor([&] { return tree.GetCheck(inbound) != FALSE; }));
  ASSERT_TRUE(amui::TreeItemPoint(tree.m_hWnd, outbound, amui::TreePart::Label, p));
  uitest::PointerClick(tree.m_hWnd, p.x, p.y);
  EXPECT_TRUE(uitest::WaitFor([&] { return tree.GetSelectedItem() == outbound; }));
  EXPECT_TRUE(tree.GetCheck(outbound));
  EXPECT_EQ(parent.Notifications(TVN_SELCHANGED, 1000), 3);  // the program, the check box press, the label

  // The harness: a press on the expand button collapses, a label selects through the parent.
  uitest::ClickTreeItem(&parent, 1000, receive, amui::TreePart::Button);
  EXPECT_EQ(tree.GetItemState(receive, TVIS_EXPANDED), 0u);
  EXPECT_TRUE(uitest::SelectTreeItem(&parent, 1000, {L"Receive Service", L"SMTP Properties"}));
  EXPECT_EQ(tree.GetItemState(receive, TVIS_EXPANDED), TVIS_EXPANDED);
  uitest::ClickTreeItem(&parent, 1000, outbound, amui::TreePart::StateIcon);
  EXPECT_FALSE(tree.GetCheck(outbound));
  EXPECT_EQ(uitest::TreeOutline(&parent, 1000),
            (std::vector<std::wstring>{L"Receive Service", L"  SMTP Properties", L"  Connections", L"Rules Service",
                                       L"  Inbound queue", L"  Outbound queue"}));
  uitest::Pump(50);
  EXPECT_FALSE(uitest::Screenshot(&parent, "tree-after-clicks").empty());
  tree.DestroyWindow();
}

TEST(TreeGui, ManyRowsScroll) {
  uitest::RecordingParent parent(220, 160, L"Tree scroll");
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                          RECT{10, 10, 210, 150}, &parent, 1001));
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 30; ++i) items.push_back(tree.InsertItem(CString(L"Queue ") + CString(std::to_wstring(i).c_str())));
  uitest::ClickTreeItem(&parent, 1001, items[29]);
  EXPECT_EQ(tree.GetSelectedItem(), items[29]);
  EXPECT_NE(tree.GetFirstVisibleItem(), items[0]);
  uitest::Pump(50);
  EXPECT_FALSE(uitest::Screenshot(&parent, "tree-scrolled").empty());
  tree.DestroyWindow();
}

}  // namespace
