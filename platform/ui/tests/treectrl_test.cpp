// The tree view without a display: item order and navigation, deletion, the selection the parent may refuse,
// expansion, hit-testing of the state image against the label, clicks and keys, text asked of the parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/tests/CheckTree.h"
#include "platform/ui/WindowClasses.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Answers the tree's notifications the way each test sets it up. Every WM_NOTIFY code is appended
// to codes before any branch runs, so a refused change or a click the parent answered still shows
// up in the order it came.
class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"TestOwner", L"", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0); }
  std::vector<UINT> codes;
  std::vector<HTREEITEM> deleted;
  HTREEITEM refuseLeaving = nullptr;  // TVN_SELCHANGING from this item answers non-zero
  // 99 matches no TVC_ action value (TVC_UNKNOWN, TVC_BYMOUSE and TVC_BYKEYBOARD are 0, 1 and 2),
  // so a test can tell whether TVN_SELCHANGING arrived at all.
  UINT lastAction = 99;
  // Returned for NM_CLICK. A non-zero answer means the parent took the click, and the tree then
  // leaves the selection alone (see the test that presses a with it set to 1).
  LRESULT clickAnswer = 0;

  // WM_NOTIFY is answered here and never passed on to CWnd, so the tree sees only the values
  // returned below; every other message goes to the default handling.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      codes.push_back(header->code);
      // The same lParam is read as NMTREEVIEWW for every code, but its item fields are used only
      // for the tree-view codes checked below.
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(lParam);
      if (header->code == TVN_DELETEITEM) deleted.push_back(tv->itemOld.hItem);
      if (header->code == TVN_SELCHANGING) {
        lastAction = tv->action;
        // Non-zero keeps the selection on refuseLeaving; zero lets it move. A null refuseLeaving
        // therefore never refuses.
        return refuseLeaving != nullptr && tv->itemOld.hItem == refuseLeaving ? 1 : 0;
      }
      if (header->code == TVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
        // Builds the text from the item's lParam into the tree's buffer, limited by cchTextMax.
        // For example, an item with lParam 3 reads "page 3".
        swprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), L"page %d", static_cast<int>(info->item.lParam));
      }
      if (header->code == NM_CLICK) return clickAnswer;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

// TVS_HASBUTTONS together with TVS_LINESATROOT gives root items an expand button, which the
// collapse test presses as TreePart::Button.
const DWORD kStyle = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// Finds the screen point of one part of an item and sends the mouse message there. MK_LBUTTON is
// held only for a press. A failed ASSERT returns from this helper only, and the calling test goes
// on.
void Press(CTreeCtrl& tree, HTREEITEM item, amui::TreePart part, UINT message = WM_LBUTTONDOWN) {
  POINT p{};
  ASSERT_TRUE(amui::TreeItemPoint(tree.m_hWnd, item, part, p));
  amui::InputMouse(tree.m_hWnd, message, p, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0);
}

TEST(Tree, InsertOrderAndNavigation) {
  Owner owner;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(kStyle, RECT{0, 0, 200, 200}, &owner, 40));
  HTREEITEM b = tree.InsertItem(L"b");
  HTREEITEM a = tree.InsertItem(L"a", TVI_ROOT, TVI_FIRST);
  HTREEITEM d = tree.InsertItem(L"d");
  HTREEITEM c = tree.InsertItem(L"c", TVI_ROOT, b);
  HTREEITEM b2 = tree.InsertItem(L"B2", b, TVI_LAST);
  // TVI_SORT places children without regard to case, as the outline below shows: b1 lands before
  // the later-inserted B2, and then B0 lands before b1.
  HTREEITEM b1 = tree.InsertItem(L"b1", b, TVI_SORT);
  HTREEITEM b0 = tree.InsertItem(L"B0", b, TVI_SORT);
  // Children are indented by two spaces. a comes first because of TVI_FIRST, and c sits between b
  // and d because it was inserted after b.
  EXPECT_EQ(amui::TreeOutline(tree.m_hWnd), (std::vector<std::wstring>{L"a", L"b", L"  B0", L"  b1", L"  B2", L"c", L"d"}));
  EXPECT_EQ(tree.GetCount(), 7u);
  EXPECT_EQ(tree.GetRootItem(), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetPrevSiblingItem(c), b);
  EXPECT_EQ(tree.GetNextSiblingItem(d), nullptr);
  EXPECT_EQ(tree.GetChildItem(b), b0);
  EXPECT_EQ(tree.GetParentItem(b1), b);
  EXPECT_EQ(tree.GetParentItem(b), nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(b));
  EXPECT_FALSE(tree.ItemHasChildren(c));
  // Collapsed children are not rows.
  EXPECT_EQ(tree.GetNextVisibleItem(b), c);
  RECT r{};
  // b is still collapsed, so b1 has no row and therefore no rectangle.
  EXPECT_FALSE(tree.GetItemRect(b1, &r, FALSE));
  EXPECT_TRUE(tree.Expand(b, TVE_EXPAND));
  EXPECT_FALSE(tree.Expand(b, TVE_EXPAND));  // nothing changes
  EXPECT_FALSE(tree.Expand(c, TVE_EXPAND));  // no children
  EXPECT_EQ(tree.GetNextVisibleItem(b), b0);
  EXPECT_TRUE(tree.GetItemRect(b1, &r, FALSE));
  // Once b is expanded, the rows are a, b, B0 and b1, so b1 is row index 3.
  EXPECT_EQ(r.top, 3 * tree.GetItemHeight());
  // Only the first Expand notifies: the repeated expand of b and the expand of c, which has no
  // children, send nothing.
  EXPECT_EQ(owner.Count(TVN_ITEMEXPANDING), 1);
  EXPECT_EQ(owner.Count(TVN_ITEMEXPANDED), 1);
  // A text, data, image and state set on an item come back; a stale handle does nothing.
  EXPECT_TRUE(tree.SetItemText(b2, L"b2 renamed"));
  EXPECT_EQ(tree.GetItemText(b2), CString(L"b2 renamed"));
  EXPECT_TRUE(tree.SetItemData(b2, 77));
  EXPECT_EQ(tree.GetItemData(b2), 77u);
  EXPECT_TRUE(tree.SetItemImage(b2, 3, 4));
  int image = 0, selected = 0;
  EXPECT_TRUE(tree.GetItemImage(b2, image, selected));
  EXPECT_EQ(image, 3);
  EXPECT_EQ(selected, 4);
  EXPECT_TRUE(tree.DeleteItem(b2));
  // After the deletion, b2 is a stale handle: setting fails and getting gives an empty string.
  EXPECT_FALSE(tree.SetItemText(b2, L"gone"));
  EXPECT_EQ(tree.GetItemText(b2), CString());
}

TEST(Tree, DeletingABranchTellsTheParentAndMovesTheSelection) {
  Owner owner;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(kStyle, RECT{0, 0, 200, 200}, &owner, 40));
  HTREEITEM a = tree.InsertItem(L"a");
  HTREEITEM a1 = tree.InsertItem(L"a1", a);
  HTREEITEM a2 = tree.InsertItem(L"a2", a1);
  HTREEITEM b = tree.InsertItem(L"b");
  ASSERT_TRUE(tree.SelectItem(a2));  // expands its ancestors
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);
  EXPECT_TRUE(tree.DeleteItem(a));
  // A branch is reported deepest first: a2, then a1, then a itself.
  EXPECT_EQ(owner.deleted, (std::vector<HTREEITEM>{a2, a1, a}));
  // The selection was inside the deleted branch, so it moves to b, the sibling that remains.
  EXPECT_EQ(tree.GetSelectedItem(), b);
  EXPECT_EQ(tree.GetItemState(b, TVIS_SELECTED), TVIS_SELECTED);
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetCount(), 0u);
}

TEST(Tree, SelectionAskedOfTheParentAndCollapseTakesItUp) {
  Owner owner;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(kStyle, RECT{0, 0, 200, 200}, &owner, 40));
  HTREEITEM a = tree.InsertItem(L"a");
  HTREEITEM a1 = tree.InsertItem(L"a1", a);
  HTREEITEM b = tree.InsertItem(L"b");
  tree.Expand(a, TVE_EXPAND);
  ASSERT_TRUE(tree.SelectItem(a1));
  // A selection made by code is reported with TVC_UNKNOWN.
  EXPECT_EQ(owner.lastAction, TVC_UNKNOWN);
  owner.refuseLeaving = a1;
  owner.codes.clear();
  Press(tree, b, amui::TreePart::Label);
  EXPECT_EQ(tree.GetSelectedItem(), a1);
  EXPECT_EQ(owner.lastAction, TVC_BYMOUSE);
  // NM_CLICK comes before TVN_SELCHANGING. Because the change is refused, no TVN_SELCHANGED
  // follows and b never gets the selected state.
  EXPECT_EQ(owner.codes, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING}));
  EXPECT_EQ(tree.GetItemState(b, TVIS_SELECTED), 0u);
  owner.refuseLeaving = nullptr;
  owner.codes.clear();
  Press(tree, b, amui::TreePart::Label);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  EXPECT_EQ(owner.codes, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(tree.GetItemState(a1, TVIS_SELECTED), 0u);
  // A parent that answers the click keeps the selection where it was.
  owner.clickAnswer = 1;
  Press(tree, a, amui::TreePart::Label);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  owner.clickAnswer = 0;
  // Collapsing the branch that holds the selection moves it to the collapsed item.
  ASSERT_TRUE(tree.SelectItem(a1));
  // Pressing a's button collapses a while the selection is on its child a1.
  Press(tree, a, amui::TreePart::Button);
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
  EXPECT_EQ(tree.GetSelectedItem(), a);
}

TEST(Tree, StateImageClickIsToldFromALabelClick) {
  Owner owner;
  CheckTree tree;
  ASSERT_TRUE(tree.Create(kStyle, RECT{0, 0, 200, 200}, &owner, 41));
  CImageList checks;
  ASSERT_TRUE(checks.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1));
  // Without a state image list, items would have no state-icon part for TreeItemPoint or HitTest
  // to find.
  tree.SetImageList(&checks, TVSIL_STATE);
  HTREEITEM q1 = tree.InsertItem(L"Inbound");
  HTREEITEM q2 = tree.InsertItem(L"Outbound");
  tree.SetCheck(q1, FALSE);
  tree.SetCheck(q2, TRUE);
  POINT icon{}, label{};
  ASSERT_TRUE(amui::TreeItemPoint(tree.m_hWnd, q1, amui::TreePart::StateIcon, icon));
  ASSERT_TRUE(amui::TreeItemPoint(tree.m_hWnd, q1, amui::TreePart::Label, label));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(CPoint(icon.x, icon.y), &flags), q1);
  EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
  EXPECT_EQ(tree.HitTest(CPoint(label.x, label.y), &flags), q1);
  EXPECT_EQ(flags, TVHT_ONITEMLABEL);
  // (5, 150) is inside the 200-pixel-high client but on no row, which gives TVHT_NOWHERE. (5, 250)
  // lies under the client, which gives TVHT_BELOW.
  EXPECT_EQ(tree.HitTest(CPoint(5, 150), &flags), nullptr);
  EXPECT_EQ(flags, TVHT_NOWHERE);
  EXPECT_EQ(tree.HitTest(CPoint(5, 250), &flags), nullptr);
  EXPECT_EQ(flags, TVHT_BELOW);

  // A press on the label only selects; the check stays as it was.
  Press(tree, q1, amui::TreePart::Label);
  EXPECT_FALSE(tree.GetCheck(q1));
  EXPECT_EQ(tree.GetSelectedItem(), q1);
  Press(tree, q1, amui::TreePart::StateIcon);
  EXPECT_TRUE(tree.GetCheck(q1));
  Press(tree, q2, amui::TreePart::StateIcon);
  EXPECT_FALSE(tree.GetCheck(q2));
  // State image 1 is the unchecked image; a checked item would carry 2.
  EXPECT_EQ(tree.GetItemState(q2, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  // Without the style the tree itself never toggles: the owner's press did it once each.
  Press(tree, q2, amui::TreePart::StateIcon, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(tree.GetCheck(q2));
}

TEST(Tree, CheckBoxStyleTogglesByItselfAndKeysMove) {
  Owner owner;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(kStyle | TVS_CHECKBOXES, RECT{0, 0, 200, 200}, &owner, 42));
  HTREEITEM a = tree.InsertItem(L"a");
  HTREEITEM a1 = tree.InsertItem(L"a1", a);
  HTREEITEM b = tree.InsertItem(L"b");
  Press(tree, b, amui::TreePart::StateIcon);
  EXPECT_TRUE(tree.GetCheck(b));
  // Space toggles b back, which shows that the state-icon press left b as the item the keys act
  // on.
  tree.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(tree.GetCheck(b));
  // a is collapsed, so a1 is not a row, and Up from b lands on a.
  tree.SendMessage(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(tree.GetSelectedItem(), a);
  EXPECT_EQ(owner.lastAction, TVC_BYKEYBOARD);
  tree.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);  // expands
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);
  tree.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);  // to the first child
  EXPECT_EQ(tree.GetSelectedItem(), a1);
  tree.SendMessage(WM_KEYDOWN, VK_LEFT, 0);  // to the parent
  EXPECT_EQ(tree.GetSelectedItem(), a);
  tree.SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  // Six keys were sent above: space, up, right, right, left and end.
  EXPECT_GE(owner.Count(TVN_KEYDOWN), 5);
  // A double click on a label toggles the branch unless the parent answers NM_DBLCLK.
  Press(tree, a, amui::TreePart::Label, WM_LBUTTONDBLCLK);
  // VK_RIGHT left a expanded, so this double click collapses it.
  EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
}

TEST(Tree, TextAskedOfTheParentIsDrawnAndRowsScroll) {
  Owner owner;
  CTreeCtrl tree;
  // The client is only 100 pixels high, so only the first few of the 20 rows fit.
  ASSERT_TRUE(tree.Create(kStyle, RECT{0, 0, 160, 100}, &owner, 43));
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 20; ++i) {
    // LPSTR_TEXTCALLBACK makes the tree ask the owner for each text. lParam i then becomes "page
    // i" through Owner's TVN_GETDISPINFO answer.
    items.push_back(tree.InsertItem(TVIF_TEXT | TVIF_PARAM, LPSTR_TEXTCALLBACK, 0, 0, 0, 0, i, TVI_ROOT, TVI_LAST));
  }
  EXPECT_EQ(tree.GetItemText(items[3]), CString(L"page 3"));
  std::unique_ptr<amui::SoftwareDc> shown = amui::PaintHeadless(tree.m_hWnd);
  EXPECT_NE(shown->AllText().find(L"page 0"), std::wstring::npos);
  EXPECT_EQ(shown->AllText().find(L"page 19"), std::wstring::npos);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(tree.m_hWnd, SB_VERT, &info));
  // There are 20 rows, so the range is 0 to 19, and the page is the number of whole rows that fit.
  EXPECT_EQ(info.nMax, 19);
  EXPECT_EQ(info.nPage, tree.GetVisibleCount());
  ASSERT_TRUE(tree.SelectItem(items[19]));  // scrolled into view
  // Selecting the last item scrolls it to the bottom row. If 5 rows fit, for example, the first
  // visible item is items[15].
  EXPECT_EQ(tree.GetFirstVisibleItem(), items[20 - tree.GetVisibleCount()]);
  shown = amui::PaintHeadless(tree.m_hWnd);
  EXPECT_NE(shown->AllText().find(L"page 19"), std::wstring::npos);
  EXPECT_EQ(shown->AllText().find(L"page 0"), std::wstring::npos);
}

}  // namespace AM_UNITY_ID
}  // namespace
