// The grid window's clipboard keys on a display: Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X through the X clipboard as
// UTF-8 text, without Ctrl no command; the standard edit commands and when each may run.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Common/Gui/GridCtrl/ComboEdit.h"
#include "Common/Gui/GridCtrl/ComboGridCtrl.h"
#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "Common/Gui/GridCtrl/InPlaceList.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "platform/ui/SystemParameters.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/UiTest.h"

#include <wx/uiaction.h>

namespace {


struct QueryTable {
  GridOwner owner;
  CGridCtrl grid{1, 3, 1, 0};
  QueryTable() {
    EXPECT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &owner, 1234));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(grid.InsertRow(L""), r);
    grid.ExpandColumnsToFit();
  }
  void Click(int row, int col) {
    RECT rect;
    ASSERT_TRUE(grid.GetCellRect(row, col, &rect));
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.left + 3, rect.top + 3));
  }
  void Key(UINT vk) { grid.SendMessage(WM_KEYDOWN, vk, 1); }
};

TEST(GridCtrlClipboard, CtrlKeysCopyPasteAndCut) {
  QueryTable t;
  t.grid.DeleteRow(3);
  const wchar_t* texts[2][3] = {{L"a", L"", L"c"}, {L"d", L"e", L"f"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) t.grid.SetItemText(r + 1, c, texts[r][c]);
  t.Click(1, 0);
  auto ctrl = [&](UINT letter) {
    amui::InputKey(t.grid.GetSafeHwnd(), WM_KEYDOWN, VK_CONTROL, false);
    t.Key(letter);
    amui::InputKey(t.grid.GetSafeHwnd(), WM_KEYUP, VK_CONTROL, false);
  };
  ASSERT_TRUE(amui::SetClipboardText(L"before"));
  t.Key('C');  // without Ctrl: no copy
  std::wstring text;
  ASSERT_TRUE(amui::GetClipboardText(text));
  EXPECT_EQ(text, L"before");
  ctrl('A');
  ctrl('C');
  ASSERT_TRUE(amui::GetClipboardText(text));
  EXPECT_EQ(text, L"a\t \tc\nd\te\tf");

  t.Key(VK_RIGHT);
  ASSERT_EQ(t.grid.GetFocusCell(), CCellID(1, 1));
  t.owner.got.clear();
  ASSERT_TRUE(amui::SetClipboardText(L"1,2\n3"));
  ctrl('V');
  EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L"1"));
  EXPECT_EQ(t.grid.GetItemText(1, 2), CString(L"2"));
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"3"));
  EXPECT_EQ(t.owner.got.size(), 6u);
  for (auto [r, c] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}})
    EXPECT_EQ(t.grid.Model().GetItemState(r, c) & GVIS_MODIFIED, GVIS_MODIFIED);

  ASSERT_TRUE(amui::SetClipboardText(L"Zürich\t東京"));
  ctrl('V');
  t.grid.Model().SetSelectedRange(1, 1, 1, 2);
  ctrl('X');
  ASSERT_TRUE(amui::GetClipboardText(text));
  EXPECT_EQ(text, L"Zürich\t東京");
  EXPECT_TRUE(t.grid.GetItemText(1, 1).IsEmpty());
  EXPECT_TRUE(t.grid.GetItemText(1, 2).IsEmpty());
  EXPECT_EQ(t.grid.GetItemText(2, 2), CString(L"f"));
}

// The standard edit commands as a menu or a host sends them, and the grid's answer whether each may run now.
TEST(GridCtrlClipboard, EditCommandsAndWhenTheyMayRun) {
  struct Case {
    const char* name;
    bool select, focus, editable, readOnlyFocus;
    bool copy, cut, paste;
  };
  const Case cases[] = {
      {"nothing selected, no focus", false, false, true, false, false, false, false},
      {"a selection and a writable focus", true, true, true, false, true, true, true},
      {"a grid that takes no edits", true, true, false, false, true, false, false},
      {"a read-only focus cell", true, true, true, true, true, true, false},
      {"a focus without a selection", false, true, true, false, false, false, true},
  };
  ASSERT_TRUE(amui::SetClipboardText(L"x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryTable t;
    t.grid.Model().ClearSelection();
    if (c.select) t.grid.Model().SetSelectedRange(1, 0, 1, 2);
    if (c.focus) t.grid.Model().SetFocusCell(2, 1);
    if (c.readOnlyFocus) t.grid.Model().SetItemState(2, 1, GVIS_READONLY);
    t.grid.Model().SetEditable(c.editable);
    auto enabled = [&](UINT id) {
      CCmdUI ui(id);
      EXPECT_TRUE(ui.DoUpdate(&t.grid, TRUE)) << "the grid answers " << id;
      return ui.IsEnabled() != FALSE;
    };
    EXPECT_EQ(enabled(ID_EDIT_COPY), c.copy);
    EXPECT_EQ(enabled(ID_EDIT_CUT), c.cut);
    EXPECT_EQ(enabled(ID_EDIT_PASTE), c.paste);
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));
  }
  CCmdUI unknown(0xE140);
  QueryTable t;
  EXPECT_FALSE(unknown.DoUpdate(&t.grid, TRUE));
  EXPECT_FALSE(unknown.IsEnabled()) << "a command nobody answers is off";

  t.grid.SetItemText(1, 0, L"a");
  t.grid.SetItemText(3, 2, L"z");
  t.grid.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_SELECT_ALL, 0), 0);
  t.grid.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY, 0), 0);
  std::wstring text;
  ASSERT_TRUE(amui::GetClipboardText(text));
  EXPECT_EQ(text, L"a\t \t \n \t \t \n \t \tz");
}

// The directory query table on a shown parent: the two headings, three empty rows and `text` at (row, 1).
void ShowQueryGrid(uitest::RecordingParent& parent, CGridCtrl& grid, int row, const wchar_t* text) {
  ASSERT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &parent, 1234));
  for (int r = 1; r <= 3; ++r) grid.InsertRow(L"");
  grid.SetItemText(0, 0, L"Directory Server");
  grid.SetItemText(0, 1, L"Query");
  grid.SetItemText(row, 1, text);
  grid.ExpandColumnsToFit();
}

// The real pointer on a shown grid: a click moves the focus, a second click in the focus row opens the editor
// and keeps it open (the edit starts once the window system has finished the click), the parent hears -175.
TEST(GridCtrlRealInput, ClickThenClickInTheFocusRowEdits) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowQueryGrid(parent, grid, 2, L"q");
  uitest::Pump();
  RECT rect;
  ASSERT_TRUE(grid.GetCellRect(2, 1, &rect));
  uitest::PointerClick(grid.GetSafeHwnd(), rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(2, 1); }));
  uitest::Screenshot(&parent, "grid-plain");
  EXPECT_EQ(grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr);
  uitest::PointerClick(grid.GetSafeHwnd(), rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) != nullptr; }));
  uitest::Pump(200);
  EXPECT_NE(grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr);
  uitest::Screenshot(&parent, "grid-editing");
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_BEGINLABELEDIT), 1234), 1);
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_ENDLABELEDIT), 1234), 0);
}

// Text dragged onto a shown grid through its drop target on the display: the cell under the drag is highlighted
// (copy with Ctrl, else move), the drop pastes there and the parent hears -175 and -176 for each cell written; a
// read-only cell refuses the drag and a drop there leaves it as it was.
TEST(GridCtrlDrop, DraggedTextHighlightsAndPastes) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowQueryGrid(parent, grid, 3, L"fixed text");
  grid.Model().SetItemState(3, 1, GVIS_READONLY);
  grid.EnableDragAndDrop();
  uitest::Pump();
  auto centre = [&](int row, int col) {
    RECT rect{};
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  };
  HWND h = grid.GetSafeHwnd();
  POINT first = centre(1, 1), second = centre(2, 0), locked = centre(3, 1);
  EXPECT_EQ(uitest::DragTextOver(h, first.x, first.y, L"Zürich,東京", true), DROPEFFECT_COPY);
  EXPECT_EQ(uitest::DragTextOver(h, second.x, second.y, L"Zürich,東京"), DROPEFFECT_MOVE);
  EXPECT_TRUE(grid.Model().GetItemState(2, 0) & GVIS_DROPHILITED);
  EXPECT_FALSE(grid.Model().GetItemState(1, 1) & GVIS_DROPHILITED);
  uitest::Screenshot(&parent, "grid-drop-highlight");
  EXPECT_TRUE(uitest::DropText(h, second.x, second.y, L"Zürich,東京"));
  EXPECT_EQ(grid.GetItemText(2, 0), CString(L"Zürich"));
  EXPECT_EQ(grid.GetItemText(2, 1), CString(L"東京"));
  EXPECT_FALSE(grid.Model().GetItemState(2, 0) & GVIS_DROPHILITED);
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_BEGINLABELEDIT), 1234), 2);
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_ENDLABELEDIT), 1234), 2);
  uitest::Screenshot(&parent, "grid-dropped");

  EXPECT_EQ(uitest::DragTextOver(h, locked.x, locked.y, L"x"), DROPEFFECT_NONE);
  EXPECT_FALSE(uitest::DropText(h, locked.x, locked.y, L"x"));
  EXPECT_EQ(grid.GetItemText(3, 1), CString(L"fixed text"));
  EXPECT_EQ(uitest::DragTextOver(h, first.x, first.y, L"x"), DROPEFFECT_MOVE);
  uitest::DragAway(h);
  EXPECT_FALSE(grid.Model().GetItemState(1, 1) & GVIS_DROPHILITED);
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_BEGINLABELEDIT), 1234), 2);
}

// A click on a cell, then a second one that starts its edit, with the real pointer.
void ClickToEdit(CGridCtrl& grid, int row, int col) {
  RECT rect;
  ASSERT_TRUE(grid.GetCellRect(row, col, &rect));
  uitest::PointerClick(grid.GetSafeHwnd(), rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(row, col); }));
  uitest::PointerClick(grid.GetSafeHwnd(), rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) != nullptr; }));
  uitest::Pump(100);
}

// Alt with a letter while a cell is edited stays with the editor: the page's "&Add" button, which the same keys
// press from an ordinary edit box of the page, is not pressed, and the edit goes on with its text, the box
// widening as the text grows.
TEST(GridCtrlRealInput, AltLetterStaysWithTheEditor) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CButton add;
  ASSERT_TRUE(add.Create(L"&Add", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{320, 220, 410, 250}, &parent, 99));
  CEdit plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 220, 200, 245}, &parent, 98));
  CGridCtrl grid(1, 3, 1, 0);
  ShowQueryGrid(parent, grid, 2, L"q");
  uitest::Pump();
  auto altA = [] {
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_ALT);
    uitest::Pump(400);  // a button pressed by its mnemonic clicks a moment later
  };
  uitest::PointerClick(plain.GetSafeHwnd(), 5, 5);
  altA();
  ASSERT_EQ(parent.Commands(BN_CLICKED, 99), 1) << "the keys press the button from an edit box";
  RECT rect;
  ASSERT_TRUE(grid.GetCellRect(2, 1, &rect));
  ASSERT_NO_FATAL_FAILURE(ClickToEdit(grid, 2, 1));
  altA();
  EXPECT_EQ(parent.Commands(BN_CLICKED, 99), 1) << "the editor keeps them";
  ASSERT_NE(grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr) << "still editing";
  uitest::Type("x");
  CString text;
  grid.GetDlgItem(IDC_INPLACE_CONTROL)->GetWindowText(text);
  EXPECT_EQ(text, CString(L"qx"));
  uitest::Screenshot(&parent, "grid-alt-letter-while-editing");
  // Typing on widens the box over the next column.
  uitest::Type(" (cn=someone with a long name)");
  RECT box;
  grid.GetDlgItem(IDC_INPLACE_CONTROL)->GetWindowRect(&box);
  grid.ScreenToClient(&box);
  EXPECT_GT(box.right, rect.right + 40);
  uitest::Screenshot(&parent, "grid-editor-grown");
}

// On the display the system's message font is the interface font the display uses (the harness pins GTK's to
// DejaVu Sans 9 points, 12 pixels at 96 dots an inch), and a new grid draws in it.
TEST(GridCtrlRealInput, TheGridTakesTheDisplaysMessageFont) {
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, L"DejaVu Sans");
  EXPECT_EQ(metrics.lfMessageFont.lfHeight, -12);
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowQueryGrid(parent, grid, 2, L"q");
  LOGFONT own{};
  ASSERT_TRUE(grid.GetFont()->GetObject(sizeof own, &own));
  EXPECT_STREQ(own.lfFaceName, metrics.lfMessageFont.lfFaceName);
  EXPECT_EQ(own.lfHeight, metrics.lfMessageFont.lfHeight);
  uitest::Screenshot(&parent, "grid-message-font");
}

// Real keys on a shown grid of thirty rows: Down onto the row below the view scrolls it in and one row more;
// Page Down moves the view by the room below the heading, in pixels; Ctrl+X in a grid that takes no edits copies
// the selection and leaves the cells. A cell whose format has no DT_SINGLELINE shows its lines one under the
// other.
TEST(GridCtrlRealInput, KeysScrollOneLineMoreAndCutCopiesInAReadOnlyGrid) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowQueryGrid(parent, grid, 2, L"(cn=a)");
  for (int r = 4; r < 30; ++r) grid.InsertRow(CString(std::to_wstring(r).c_str()));
  grid.SetItemText(1, 1, L"first line\nsecond line");
  grid.Model().SetItemFormat(1, 1, DT_LEFT);
  grid.Model().SetRowHeight(1, 2 * grid.Model().GetRowHeight(2));
  grid.SetItemText(4, 1, L"(sn=b)");
  grid.ResetScrollBars();
  uitest::Pump();
  uitest::Screenshot(&parent, "grid-two-line-cell");
  HWND h = grid.GetSafeHwnd();
  RECT rect;
  ASSERT_TRUE(grid.GetCellRect(2, 0, &rect));
  uitest::PointerClick(h, rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(2, 0); }));
  int row = 2;
  for (; row < 28 && grid.IsCellFullyVisible(CCellID(row + 1, 0)); ++row) {
    uitest::Key(VK_DOWN);
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(row + 1, 0); }));
  }
  ASSERT_EQ(grid.GetScrolledRows(), 0);
  uitest::Key(VK_DOWN);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(row + 1, 0); }));
  EXPECT_EQ(grid.GetScrolledRows(), 2);
  EXPECT_TRUE(grid.IsCellFullyVisible(CCellID(row + 1, 0)));
  EXPECT_TRUE(grid.IsCellFullyVisible(CCellID(row + 2, 0)));
  uitest::Pump();
  uitest::Screenshot(&parent, "grid-down-one-line-more");

  uitest::Key(VK_HOME);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetScrollPosition(true) == 0; }));
  uitest::Key(VK_NEXT);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetScrollPosition(true) != 0; }));
  RECT client;
  grid.GetClientRect(&client);
  EXPECT_EQ(grid.GetScrollPosition(true), client.bottom - static_cast<long>(grid.Model().GetRowHeight(0)));
  EXPECT_EQ(GetScrollPos(h, SB_VERT), grid.GetScrollPosition(true));
  uitest::Pump();
  uitest::Screenshot(&parent, "grid-page-down");

  grid.Model().SetEditable(false);
  grid.Model().SetSelectedRange(4, 0, 4, 1);
  ASSERT_TRUE(amui::SetClipboardText(L"before"));
  wxUIActionSimulator sim;
  sim.Char('x', wxMOD_CONTROL);
  std::wstring text;
  EXPECT_TRUE(uitest::WaitFor([&] { return amui::GetClipboardText(text) && text != L"before"; }));
  EXPECT_EQ(text, L"4\t(sn=b)");
  EXPECT_EQ(grid.GetItemText(4, 1), CString(L"(sn=b)"));
  EXPECT_EQ(grid.GetItemText(4, 0), CString(L"4"));
}

// The query grid with empty rows down to row 29, more than a page.
void ShowThirtyRowGrid(uitest::RecordingParent& parent, CGridCtrl& grid) {
  ShowQueryGrid(parent, grid, 2, L"");
  for (int r = 4; r < 30; ++r) grid.InsertRow(L"");
  grid.ResetScrollBars();
  uitest::Pump();
}

// With no focus cell the paging keys are the default handling's, which does nothing: a grid scrolled to its
// middle stays there through real Page Down, End, Page Up and Home, and no cell takes the focus.
TEST(GridCtrlRealInput, PagingKeysWithoutAFocusCellScrollNothing) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowThirtyRowGrid(parent, grid);
  grid.SendMessage(WM_VSCROLL, SB_PAGEDOWN);  // takes the focus too
  ASSERT_TRUE(uitest::WaitFor([&] { return amui::GetFocusWindow() == grid.GetSafeHwnd(); }));
  const int middle = grid.GetScrollPosition(true);
  ASSERT_GT(middle, 0);
  ASSERT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  for (UINT key : {VK_NEXT, VK_END, VK_PRIOR, VK_HOME}) {
    SCOPED_TRACE(key);
    uitest::Key(key);
    uitest::Pump(50);
    EXPECT_EQ(grid.GetScrollPosition(true), middle);
    EXPECT_EQ(GetScrollPos(grid.GetSafeHwnd(), SB_VERT), middle);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  }
  uitest::Screenshot(&parent, "grid-paging-keys-without-focus-cell");
}

// Real keys on a shown grid of thirty rows: a letter typed on a cell edits it, and Page Down ends that edit and
// moves one page down, as Page Down on the grid itself does, not to the last row; the cell it lands on is edited.
TEST(GridCtrlRealInput, PageDownEndingAnEditMovesOnePage) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  CGridCtrl grid(1, 3, 1, 0);
  ShowThirtyRowGrid(parent, grid);
  RECT rect;
  ASSERT_TRUE(grid.GetCellRect(1, 1, &rect));
  uitest::PointerClick(grid.GetSafeHwnd(), rect.left + 5, rect.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(1, 1); }));
  uitest::Type("k");
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) != nullptr; }));
  uitest::Key(VK_NEXT);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() != CCellID(1, 1); }));
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) != nullptr; }));
  uitest::Pump(100);
  EXPECT_EQ(grid.GetItemText(1, 1), CString(L"k"));
  RECT client;
  grid.GetClientRect(&client);
  EXPECT_EQ(grid.GetScrollPosition(true), client.bottom - static_cast<long>(grid.Model().GetRowHeight(0)));
  const int page = grid.GetScrolledRows();
  EXPECT_GT(page, 1);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1 + page, 1));
  EXPECT_LT(grid.GetFocusCell().row, 29);
  EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_BEGINLABELEDIT), 1234), 2);
  uitest::Screenshot(&parent, "grid-page-down-after-edit");
}

// The title tip on the display: resting on a cell whose text is too long shows the tip over it (in the cell's
// font), holding the pointer; a middle press on the tip reaches the grid at that point, a move off the cell onto
// the grid's scroll bar reaches the grid in non-client form, and a left click on the tip is a click on the cell.
TEST(GridCtrlRealInput, TitleTipTakesThePointerAndPassesItOn) {
  uitest::RecordingParent parent(420, 260, L"Directory query");
  PointerGrid grid;
  ASSERT_TRUE(grid.Create(RECT{10, 10, 310, 210}, &parent, 1234));
  for (int r = 1; r < 30; ++r) grid.InsertRow(L"");
  grid.SetItemText(0, 0, L"Directory Server");
  grid.SetItemText(0, 1, L"Query");
  grid.SetItemText(2, 1, L"(&(objectClass=user)(department=Sales and Marketing))");
  grid.ExpandColumnsToFit();
  uitest::Pump();
  ASSERT_EQ(grid.GetStyle() & WS_VSCROLL, WS_VSCROLL);
  RECT cell, client;
  ASSERT_TRUE(grid.GetCellRect(2, 1, &cell));
  grid.GetClientRect(&client);
  CTitleTip& tip = grid.GetTitleTip();
  HWND h = grid.GetSafeHwnd();
  auto rest = [&](int dx) {
    uitest::PointerTo(h, cell.left + dx, cell.top + 4);
    return uitest::WaitFor([&] { return tip.IsShown() && tip.IsWindowVisible(); }, 3000);
  };
  auto got = [&](UINT message) {
    for (const PointerGrid::Seen& seen : grid.seen)
      if (seen.message == message) return &seen;
    return static_cast<const PointerGrid::Seen*>(nullptr);
  };

  // The tip is for the application that has the focus: a click on the heading gives it to the grid. (Made and
  // sized, the grid took it: it is taken away first.)
  ::SetFocus(nullptr);
  uitest::Pump();
  grid.seen.clear();
  uitest::PointerTo(h, cell.left + 5, cell.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return got(WM_MOUSEMOVE) != nullptr; }));
  EXPECT_FALSE(tip.IsShown()) << "no focus in the application yet";
  RECT heading;
  ASSERT_TRUE(grid.GetCellRect(0, 1, &heading));
  uitest::PointerClick(h, heading.left + 5, heading.top + 3);
  ASSERT_TRUE(uitest::WaitFor([&] { return ::GetFocus() == h; }));
  ASSERT_TRUE(rest(6));
  EXPECT_EQ(::GetCapture(), tip.GetSafeHwnd());
  RECT shown;
  tip.GetWindowRect(&shown);
  grid.ScreenToClient(&shown);
  EXPECT_EQ(shown.left, cell.left + grid.Model().GetCellMargin());  // over the text, past the margin
  EXPECT_GT(shown.right, client.right);  // the whole text, out over the bar
  uitest::Screenshot(&parent, "grid-title-tip");

  grid.seen.clear();
  {
    wxUIActionSimulator sim;
    sim.MouseDown(wxMOUSE_BTN_MIDDLE);
    sim.MouseUp(wxMOUSE_BTN_MIDDLE);
  }
  ASSERT_TRUE(uitest::WaitFor([&] { return got(WM_MBUTTONDOWN) != nullptr; }, 3000));
  EXPECT_EQ(got(WM_MBUTTONDOWN)->point.x, cell.left + 6);
  EXPECT_EQ(got(WM_MBUTTONDOWN)->point.y, cell.top + 4);
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_EQ(::GetCapture(), nullptr);

  uitest::PointerTo(h, cell.left + 20, cell.bottom + 6);
  ASSERT_TRUE(rest(7));
  grid.seen.clear();
  uitest::PointerTo(h, client.right + 6, cell.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return got(WM_NCMOUSEMOVE) != nullptr; }, 3000));
  EXPECT_EQ(got(WM_NCMOUSEMOVE)->wParam, static_cast<WPARAM>(HTVSCROLL));
  POINT bar{client.right + 6, cell.top + 4};
  grid.ClientToScreen(&bar);
  EXPECT_EQ(got(WM_NCMOUSEMOVE)->point.x, bar.x);
  EXPECT_FALSE(tip.IsWindowVisible());
  uitest::Screenshot(&parent, "grid-title-tip-left");

  ASSERT_TRUE(rest(9));
  uitest::PointerClick(h, cell.left + 9, cell.top + 4);
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(2, 1); }, 3000));
  EXPECT_FALSE(tip.IsWindowVisible());
}

// The width of a combo box's list as the display shows it once it has dropped and settled; 0 when it never drops.
int OpenListWidth(HWND combo) {
  RECT open{};
  if (!uitest::WaitFor([&] { return amui::DroppedListRect(combo, open); })) return 0;
  uitest::Pump(200);
  return amui::DroppedListRect(combo, open) ? open.right - open.left : 0;
}

// A combo grid whose column-0 list has the given style, shown on a parent with the two headings and `items`.
struct ListGrid : CComboGridCtrl {
  explicit ListGrid(DWORD style) : CComboGridCtrl(3, 2, 1, 0), style_(style) {}
  void CreateInPlaceEditControl(const RECT& rect, DWORD, UINT id, int row, int col, const CString& text,
                                UINT firstKey) override {
    CInPlaceList::Start(this, rect, style_, id, row, col, GetComboItems(), text, firstKey);
  }
  void Show(CWnd& parent, std::initializer_list<const wchar_t*> names) {
    CStringList items;
    for (const wchar_t* name : names) items.AddTail(name);
    AddComboItems(items);
    ASSERT_TRUE(Create(RECT{10, 10, 310, 210}, &parent, 1234));
    SetItemText(0, 0, L"Directory Server");
    SetItemText(0, 1, L"Query");
    ExpandColumnsToFit();
    uitest::Pump();
  }
  DWORD style_;
};

// The list of a grid's combo cell, opened on the display, is at least as wide as its cell (GTK sizes its menu by
// the items alone), for both kinds of list; a plain combo box of either kind dropped by the pointer is as wide as
// its owner set.
TEST(GridCtrlRealInput, TheOpenListIsAtLeastAsWideAsItsCell) {
  const std::pair<DWORD, const char*> kinds[] = {{CBS_DROPDOWNLIST, "grid-list-open"},
                                                 {CBS_DROPDOWN, "grid-editable-list-open"}};
  for (const auto& [style, shot] : kinds) {
    SCOPED_TRACE(shot);
    uitest::RecordingParent parent(420, 260, L"Directory servers");
    ListGrid grid(style);
    grid.Show(parent, {L"a", L"b"});
    RECT cell;
    ASSERT_TRUE(grid.GetCellRect(1, 0, &cell));
    grid.OnEditCell(1, 0, kGridClickKey);
    CWnd* list = grid.GetDlgItem(IDC_INPLACE_CONTROL);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(OpenListWidth(list->GetSafeHwnd()), cell.right - cell.left);
    uitest::Screenshot(&parent, shot);
    list->SendMessage(CB_SHOWDROPDOWN, FALSE);
  }
  const std::pair<DWORD, const char*> combos[] = {{CBS_DROPDOWNLIST, "combo-list-dropped-width"},
                                                  {CBS_DROPDOWN, "combo-dropped-width"}};
  for (const auto& [style, shot] : combos) {
    SCOPED_TRACE(shot);
    uitest::RecordingParent parent(420, 260, L"Names");
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | style, RECT{10, 10, 110, 200}, &parent, 77));
    combo.AddString(L"x");
    combo.SendMessage(CB_SETDROPPEDWIDTH, 300);
    uitest::Pump();
    uitest::PointerClick(combo.GetSafeHwnd(), 90, 8);  // the arrow
    EXPECT_GE(OpenListWidth(combo.GetSafeHwnd()), 300);
    uitest::Screenshot(&parent, shot);
    combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
  }
}

// An editable list on the display: its edit part lies over the list's field beside the arrow, takes typing and
// stores it when the focus leaves.
TEST(GridCtrlRealInput, EditableListTakesTyping) {
  uitest::RecordingParent parent(420, 260, L"Directory servers");
  ListGrid grid(CBS_DROPDOWN);
  grid.Show(parent, {L"corp", L"branch"});
  grid.OnEditCell(1, 0, 'r');
  auto* list = dynamic_cast<CInPlaceList*>(grid.GetDlgItem(IDC_INPLACE_CONTROL));
  ASSERT_NE(list, nullptr);
  list->SendMessage(CB_SHOWDROPDOWN, FALSE);
  uitest::Pump(100);
  uitest::Type("elay");
  CString text;
  list->GetComboEdit()->GetWindowText(text);
  EXPECT_EQ(text, CString(L"relay"));
  uitest::Screenshot(&parent, "grid-editable-list");
  grid.SetFocus();
  ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) == nullptr; }));
  EXPECT_EQ(grid.GetItemText(1, 0), CString(L"relay"));
}

// Up and Down in a combo cell's list go to the list as in any combo box: the next or previous item is chosen and
// the edit goes on, for the editable list (through its edit part) as for the drop-down list.
TEST(GridCtrlRealInput, ArrowsStepThroughAComboCellsItems) {
  struct Case {
    DWORD style;
    int key;
    const wchar_t* chosen;
  };
  const Case cases[] = {{CBS_DROPDOWNLIST, WXK_DOWN, L"c"}, {CBS_DROPDOWNLIST, WXK_UP, L"a"},
                        {CBS_DROPDOWN, WXK_DOWN, L"c"}, {CBS_DROPDOWN, WXK_UP, L"a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.key);
    uitest::RecordingParent parent(420, 260, L"Directory servers");
    ListGrid grid(c.style);
    grid.Show(parent, {L"a", L"b", L"c"});
    grid.SetItemText(1, 0, L"b");
    grid.OnEditCell(1, 0, kGridClickKey);
    CWnd* list = grid.GetDlgItem(IDC_INPLACE_CONTROL);
    ASSERT_NE(list, nullptr);
    list->SendMessage(CB_SHOWDROPDOWN, FALSE);
    uitest::Pump(100);
    wxUIActionSimulator sim;
    sim.Char(c.key);
    uitest::Pump(200);
    ASSERT_EQ(grid.GetDlgItem(IDC_INPLACE_CONTROL), list) << "the edit goes on";
    CString text;
    list->GetWindowText(text);
    EXPECT_EQ(text, CString(c.chosen));
    if (c.style == CBS_DROPDOWN && c.key == WXK_DOWN) uitest::Screenshot(&parent, "grid-editable-list-down");
    grid.SetFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) == nullptr; }));
    EXPECT_EQ(grid.GetItemText(1, 0), CString(c.chosen));
  }
}

}  // namespace

namespace {

// Real arrow keys in an edit started by a click: plain Up and Down stay in the box and move the caret one
// character, Up as Left and Down as Right (as the next typed letter shows, Shift selecting that character), so
// the edit goes on in the same cell; the same key with Ctrl ends it, keeps the text and edits the cell above or
// below.
TEST(GridCtrlRealInput, ArrowsStayInAClickStartedEditUnlessCtrlIsHeld) {
  struct Case {
    UINT key;
    bool home;  // the caret at the text's start first (a click leaves it at the end)
    bool shift;
    const char* typed;
    const wchar_t* text;
    int nextRow;  // after the key with Ctrl
    const char* shot;
  };
  const Case cases[] = {{VK_UP, false, false, "x", L"qrxs", 1, "grid-click-edit-after-up"},
                        {VK_DOWN, true, false, "y", L"qyrs", 3, "grid-click-edit-after-down"},
                        {VK_UP, false, true, "z", L"qrz", 1, "grid-click-edit-after-shift-up"},
                        {VK_DOWN, true, true, "w", L"wrs", 3, "grid-click-edit-after-shift-down"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    uitest::RecordingParent parent(420, 260, L"Directory query");
    CGridCtrl grid(1, 3, 1, 0);
    ShowQueryGrid(parent, grid, 2, L"qrs");
    uitest::Pump();
    ASSERT_NO_FATAL_FAILURE(ClickToEdit(grid, 2, 1));
    if (c.home) uitest::Key(VK_HOME);
    wxUIActionSimulator sim;
    sim.Char(c.key == VK_UP ? WXK_UP : WXK_DOWN, c.shift ? wxMOD_SHIFT : wxMOD_NONE);
    uitest::Pump(100);
    ASSERT_NE(grid.GetDlgItem(IDC_INPLACE_CONTROL), nullptr) << "the edit goes on";
    EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_ENDLABELEDIT), 1234), 0);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 1));
    uitest::Type(c.typed);
    CString text;
    grid.GetDlgItem(IDC_INPLACE_CONTROL)->GetWindowText(text);
    EXPECT_EQ(text, CString(c.text));
    uitest::Screenshot(&parent, c.shot);

    sim.Char(c.key == VK_UP ? WXK_UP : WXK_DOWN, wxMOD_CONTROL);
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(c.nextRow, 1); }));
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetDlgItem(IDC_INPLACE_CONTROL) != nullptr; }));
    EXPECT_EQ(grid.GetItemText(2, 1), CString(c.text));
    EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_ENDLABELEDIT), 1234), 1);
    EXPECT_EQ(parent.Notifications(static_cast<UINT>(GVN_BEGINLABELEDIT), 1234), 2);
    uitest::Screenshot(&parent, std::string(c.shot) + "-with-ctrl");
  }
}

}  // namespace
