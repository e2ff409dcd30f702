// The combo grid without a display: column 0 edits through a sorted drop-down list, a choice moves on into a
// short column-1 cell, a list closed without a choice stores the item it shows, row 0 never edits.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/ComboEdit.h"
#include "Common/Gui/GridCtrl/ComboGridCtrl.h"
#include "Common/Gui/GridCtrl/InPlaceList.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WindowClasses.h"

namespace {

using Record = GridRecord;


// The query page's table: headings, two rows, server names in column 0.
struct PairTable {
  GridOwner owner;
  CComboGridCtrl grid{1, 2, 1, 0};
  explicit PairTable(std::vector<const wchar_t*> items) {
    CStringList list;
    for (const wchar_t* item : items) list.AddTail(item);
    grid.AddComboItems(list);
    EXPECT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 77));
    grid.SetItemText(0, 0, L"Directory Server");
    grid.SetItemText(0, 1, L"Query");
    for (int r = 1; r <= 2; ++r) {
      grid.InsertRow(L"");
      grid.SetItemText(r, 0, L"srvB");
    }
    grid.SetItemText(2, 0, L"unlisted");
    grid.SetItemText(2, 1, L"ab");
    grid.ExpandColumnsToFit();
  }
  void Click(int row, int col) {
    RECT rect;
    ASSERT_TRUE(grid.GetCellRect(row, col, &rect));
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.left + 3, rect.top + 3));
    amui::DeliverPostedMessages();
  }
  CComboBox* List() { return static_cast<CComboBox*>(grid.GetDlgItem(IDC_INPLACE_CONTROL)); }
  void Choose(int index) {
    CComboBox* list = List();
    ASSERT_NE(list, nullptr);
    list->SetCurSel(index);
    grid.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INPLACE_CONTROL, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    amui::DeliverPostedMessages();
  }
};

TEST(ComboGrid, SortedListWithTheValueSelected) {
  PairTable t({L"srvC", L"srvB", L"srvA", L"srvB"});
  t.Click(0, 0);
  EXPECT_EQ(t.List(), nullptr);
  t.Click(1, 0);
  t.Click(1, 0);
  ASSERT_NE(t.List(), nullptr);
  ASSERT_EQ(t.List()->GetCount(), 4);  // items added twice appear twice
  CString first, selected;
  t.List()->GetLBText(0, first);
  t.List()->GetLBText(t.List()->GetCurSel(), selected);
  EXPECT_EQ(first, CString(L"srvA"));
  EXPECT_EQ(selected, CString(L"srvB"));
}

// The list lies over the cell: its closed field as high as the cell, its drop-down as wide, four rows of the
// cell's height and a scroll bar below it, scroll bars on and no horizontal extent.
TEST(ComboGrid, TheListCoversTheCellAndDropsFourRows) {
  PairTable t({L"srvA", L"srvB"});
  t.grid.Model().SetRowHeight(2, 31);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    t.Click(row, 0);
    t.Click(row, 0);
    CComboBox* list = t.List();
    ASSERT_NE(list, nullptr);
    RECT cell, box;
    ASSERT_TRUE(t.grid.GetCellRect(row, 0, &cell));
    list->GetWindowRect(&box);
    t.grid.ScreenToClient(&box);
    const int height = cell.bottom - cell.top;
    EXPECT_EQ(box.left, cell.left);
    EXPECT_EQ(box.right, cell.right);
    EXPECT_EQ(box.top, cell.top);
    EXPECT_EQ(box.bottom, cell.bottom + GetSystemMetrics(SM_CYHSCROLL) + 4 * height);
    EXPECT_EQ(list->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)), height);
    EXPECT_EQ(list->SendMessage(CB_GETDROPPEDWIDTH), cell.right - cell.left);
    EXPECT_EQ(list->SendMessage(CB_GETHORIZONTALEXTENT), 0);
    EXPECT_EQ(list->GetStyle() & (WS_VSCROLL | WS_HSCROLL | CBS_SORT), WS_VSCROLL | WS_HSCROLL | CBS_SORT);
    t.grid.SetFocus();
    amui::DeliverPostedMessages();
    ASSERT_EQ(t.List(), nullptr);
  }
}

TEST(ComboGrid, AChoiceMovesIntoAShortColumnOneCell) {
  PairTable t({L"srvA", L"srvB"});
  t.Click(1, 0);
  t.Click(1, 0);
  t.owner.got.clear();
  t.Choose(0);
  EXPECT_EQ(t.grid.GetItemText(1, 0), CString(L"srvA"));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
  CWnd* editor = t.grid.GetDlgItem(IDC_INPLACE_CONTROL);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(dynamic_cast<CComboBox*>(editor), nullptr);  // the text editor of column 1
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-176, 1, 0}, {-100, 1, 0}, {-101, 1, 1}, {-175, 1, 1}}));
}

TEST(ComboGrid, ALongColumnOneCellEndsTheEdit) {
  PairTable t({L"srvA", L"srvB"});
  t.Click(2, 0);
  t.Click(2, 0);
  t.Choose(1);
  EXPECT_EQ(t.grid.GetItemText(2, 0), CString(L"srvB"));
  EXPECT_EQ(t.grid.GetFocusCell(), CCellID(2, 0));
  EXPECT_EQ(t.grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr);
}

TEST(ComboGrid, ClosingWithoutAChoiceStoresTheItemShown) {
  struct Case {
    std::vector<const wchar_t*> items;
    const wchar_t* stored;  // the unlisted value opens on the first item
  };
  const Case cases[] = {{{L"srvA"}, L"srvA"}, {{}, L"unlisted"}};
  for (const Case& c : cases) {
    PairTable t(c.items);
    t.Click(2, 0);
    t.Click(2, 0);
    ASSERT_NE(t.List(), nullptr);
    t.owner.got.clear();
    t.grid.SetFocus();  // a click elsewhere, or Escape
    amui::DeliverPostedMessages();
    EXPECT_EQ(t.List(), nullptr);
    EXPECT_EQ(t.grid.GetItemText(2, 0), CString(c.stored));
    EXPECT_EQ(t.owner.got, (std::vector<Record>{{-176, 2, 0}}));
  }
}

// A pair grid whose column-0 list is editable: its text is typed in the list's edit part.
class EditableListGrid : public CComboGridCtrl {
 public:
  using CComboGridCtrl::CComboGridCtrl;
  void CreateInPlaceEditControl(const RECT& rect, DWORD, UINT id, int row, int col, const CString& text,
                                UINT firstKey) override {
    CInPlaceList::Start(this, rect, CBS_DROPDOWN, id, row, col, GetComboItems(), text, firstKey);
  }
};

struct EditableTable {
  GridOwner owner;
  EditableListGrid grid{3, 2, 1, 0};
  EditableTable() {
    CStringList list;
    for (const wchar_t* item : {L"srvB", L"srvA"}) list.AddTail(item);
    grid.AddComboItems(list);
    EXPECT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 77));
    grid.SetItemText(1, 0, L"srvB");
    grid.ExpandColumnsToFit();
  }
  CInPlaceList* List() { return dynamic_cast<CInPlaceList*>(grid.GetDlgItem(IDC_INPLACE_CONTROL)); }
  CEdit* Part() { return List() != nullptr ? List()->GetComboEdit() : nullptr; }
  CString PartText() {
    CString text;
    if (Part() != nullptr) Part()->GetWindowText(text);
    return text;
  }
};

// The edit part takes the focus and the first key as the edit box does, with Tab and Space typed.
TEST(ComboGridEditable, TheEditPartTakesTheFocusAndTheFirstKey) {
  struct Case {
    UINT key;
    const wchar_t* text;
  };
  const Case cases[] = {{kGridClickKey, L"srvB"}, {'x', L"x"}, {VK_SPACE, L" "}, {VK_TAB, L"\t"}, {VK_BACK, L"srv"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    EditableTable t;
    t.grid.OnEditCell(1, 0, k.key);
    ASSERT_NE(t.Part(), nullptr);
    EXPECT_EQ(t.PartText(), CString(k.text));
    EXPECT_EQ(amui::GetFocusWindow(), t.Part()->GetSafeHwnd());
    EXPECT_TRUE(t.List()->SendMessage(CB_GETDROPPEDSTATE));
  }
}

// An item chosen shows in the edit part; moving between the part and its list keeps the edit; leaving both
// stores the part's text, an item or not, once.
TEST(ComboGridEditable, TheEditPartsTextIsStoredWhenTheFocusLeaves) {
  EditableTable t;
  t.grid.OnEditCell(1, 0, kGridClickKey);
  t.List()->SetCurSel(0);
  t.grid.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INPLACE_CONTROL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(t.List()->GetSafeHwnd()));
  EXPECT_EQ(t.PartText(), CString(L"srvA"));
  t.List()->SetFocus();
  t.Part()->SetFocus();
  amui::DeliverPostedMessages();
  ASSERT_NE(t.Part(), nullptr) << "still editing";
  t.owner.got.clear();
  amui::InputText(t.Part()->GetSafeHwnd(), L"relay.example.test");
  t.grid.SetFocus();
  amui::DeliverPostedMessages();
  EXPECT_EQ(t.List(), nullptr);
  EXPECT_EQ(t.grid.GetItemText(1, 0), CString(L"relay.example.test"));
  EXPECT_EQ(t.owner.got, (std::vector<Record>{{-176, 1, 0}}));
}

// Alt with a letter stays with the edit part, as with the edit box; a plain edit box leaves it to the dialog.
TEST(ComboGridEditable, AltLetterStaysWithTheEditPart) {
  EditableTable t;
  t.grid.OnEditCell(1, 0, kGridClickKey);
  ASSERT_NE(t.Part(), nullptr);
  EXPECT_TRUE(amui::InputSysChar(t.Part()->GetSafeHwnd(), 'a'));
  CEdit plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &t.owner, 5));
  EXPECT_FALSE(amui::InputSysChar(plain.GetSafeHwnd(), 'a'));
}

}  // namespace
