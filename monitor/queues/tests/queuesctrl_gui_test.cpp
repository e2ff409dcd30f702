// The queue tree under Xvfb: a press on an item's check box toggles it between unchecked and checked, a
// press on its label does not, and a double click changes nothing.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/queues/CQueuesCtrl.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

// A point of `item` whose hit test gives `part`, searched along the item's row.
bool PointOn(const CQueuesCtrl& tree, HTREEITEM item, UINT part, CPoint& point) {
  CRect row;
  if (!tree.GetItemRect(item, &row, FALSE)) return false;
  for (int x = row.left; x < row.right; ++x) {
    UINT hit = 0;
    const CPoint at(x, (row.top + row.bottom) / 2);
    if (tree.HitTest(at, &hit) == item && (hit & part) != 0) {
      point = at;
      return true;
    }
  }
  return false;
}

void Press(CQueuesCtrl& tree, const CPoint& at, UINT message) {
  tree.SendMessage(message, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

TEST(QueuesCtrl, StateIconTogglesLabelDoesNot) {
  monitortest::PrepareRoot();
  AfxSetResourceHandle(amGuiResources());
  uitest::RecordingParent parent(300, 200, L"Queues");
  CQueuesCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES, CRect(10, 10, 280, 180), &parent, 900));
  ASSERT_TRUE(tree.SetupImages());
  HTREEITEM spam = tree.InsertItem(L"Spam");
  HTREEITEM virus = tree.InsertItem(L"Virus - All Users");
  tree.SetCheckState(spam, CQueuesCtrl::kUnchecked);
  tree.SetCheckState(virus, CQueuesCtrl::kChecked);
  uitest::Pump(50);
  CPoint box, label;
  ASSERT_TRUE(PointOn(tree, spam, TVHT_ONITEMSTATEICON, box));
  ASSERT_TRUE(PointOn(tree, spam, TVHT_ONITEMLABEL, label));
  Press(tree, box, WM_LBUTTONDOWN);
  EXPECT_EQ(tree.GetCheckState(spam), CQueuesCtrl::kChecked);
  Press(tree, box, WM_LBUTTONDOWN);
  EXPECT_EQ(tree.GetCheckState(spam), CQueuesCtrl::kUnchecked);
  Press(tree, label, WM_LBUTTONDOWN);
  EXPECT_EQ(tree.GetCheckState(spam), CQueuesCtrl::kUnchecked) << "the label does not toggle";
  Press(tree, box, WM_LBUTTONDBLCLK);
  EXPECT_EQ(tree.GetCheckState(spam), CQueuesCtrl::kUnchecked) << "a double click does nothing";
  ASSERT_TRUE(PointOn(tree, virus, TVHT_ONITEMSTATEICON, box));
  Press(tree, box, WM_LBUTTONDOWN);
  EXPECT_EQ(tree.GetCheckState(virus), CQueuesCtrl::kUnchecked);
  // Other state images are left as they are.
  tree.SetCheckState(virus, 0);
  tree.SetItemStateBits(virus, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK);
  EXPECT_EQ(tree.GetCheckState(virus), 3);
  tree.SetCheckState(spam, CQueuesCtrl::kChecked);
  uitest::Pump(50);
  uitest::Screenshot(&parent, "queues-tree");
}

}  // namespace
