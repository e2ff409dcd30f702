// The grids as the directory query page hosts them, in a template dialog, driven by real keys and pointer
// clicks through the X server: editing in place (typed text, Return, Escape, Tab, arrows, the 200-character
// rule), the column-0 list of the combo grid, the parent hearing each edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Gui/GridCtrl/ComboGridCtrl.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/UiTest.h"

#include <wx/uiaction.h>

namespace {

constexpr int kServers = 2001;
constexpr int kAttributes = 2002;

HMODULE Bundle() {
  static HMODULE bundle = amres::LoadBundle(
      L"GridFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/Common/Gui/GridCtrl/tests/fixtures");
  return bundle;
}

void SetHeadings(CGridCtrl& grid, std::initializer_list<const wchar_t*> headings) {
  int c = 0;
  for (const wchar_t* heading : headings) {
    GV_ITEM item;
    item.row = 0;
    item.col = c++;
    item.mask = GVIF_TEXT | GVIF_FORMAT;
    item.format = DT_LEFT | DT_WORDBREAK;
    item.text = heading;
    grid.SetItem(&item);
  }
}

// The page: both grids over the frame, the server grid shown; the radio buttons switch.
class QueryPage : public CDialog {
 public:
  explicit QueryPage(std::vector<CString> names) : CDialog(548u, nullptr), names_(std::move(names)) {
    SetTemplateModule(Bundle());
  }
  CComboGridCtrl servers{1, 2, 1, 0};
  CGridCtrl attributes{1, 3, 1, 0};
  std::vector<GridRecord> got;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    RECT frame;
    GetDlgItem(553)->GetWindowRect(&frame);
    ScreenToClient(&frame);
    servers.Create(frame, this, kServers);
    attributes.Create(frame, this, kAttributes);
    SetHeadings(servers, {L"Directory Server", L"Query"});
    SetHeadings(attributes, {L"Attribute", L"TAG", L"Default Value"});
    CStringList list;
    for (const CString& name : names_) list.AddTail(name);
    servers.AddComboItems(list);
    const wchar_t* pairs[][2] = {{L"corp", L"(cn=*)"}, {L"unlisted", L"q"}};
    for (auto& pair : pairs) {
      int row = servers.InsertRow(L" ");
      servers.SetItemText(row, 0, pair[0]);
      servers.SetItemText(row, 1, pair[1]);
    }
    const wchar_t* triples[][3] = {{L"mail", L"TAG1", L"x"}, {L"cn", L"TAG2", L""}};
    for (auto& triple : triples) {
      int row = attributes.InsertRow(L" ");
      for (int c = 0; c < 3; ++c) attributes.SetItemText(row, c, triple[c]);
    }
    servers.ExpandColumnsToFit();
    attributes.ExpandColumnsToFit();
    attributes.ShowWindow(SW_HIDE);
    CheckRadioButton(556, 557, 556);
    return TRUE;
  }
  void OnServers() {
    servers.ShowWindow(SW_SHOW);
    attributes.ShowWindow(SW_HIDE);
  }
  void OnAttributes() {
    attributes.ShowWindow(SW_SHOW);
    servers.ShowWindow(SW_HIDE);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* record = reinterpret_cast<NM_GRIDVIEW*>(lParam);
    if (record->hdr.idFrom == kServers || record->hdr.idFrom == kAttributes)
      got.emplace_back(static_cast<int>(record->hdr.code), record->iRow, record->iColumn);
    return CDialog::OnNotify(wParam, lParam, result);
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<CString> names_;
};

BEGIN_MESSAGE_MAP(QueryPage, CDialog)
  ON_BN_CLICKED(556, OnServers)
  ON_BN_CLICKED(557, OnAttributes)
END_MESSAGE_MAP()

POINT CellPoint(CGridCtrl& grid, int row, int col) {
  RECT rect{};
  EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
  return POINT{rect.left + 6, (rect.top + rect.bottom) / 2};
}

void ClickCell(CGridCtrl& grid, int row, int col) {
  POINT p = CellPoint(grid, row, col);
  uitest::PointerClick(grid.GetSafeHwnd(), p.x, p.y);
}

CWnd* Editor(CGridCtrl& grid) { return grid.GetDlgItem(IDC_INPLACE_CONTROL); }

bool WaitEditor(CGridCtrl& grid, bool open) {
  return uitest::WaitFor([&] { return (Editor(grid) != nullptr) == open; });
}

// Two clicks on a cell outside the focus row: the first moves the focus there, the second edits it.
bool ClickTwiceToEdit(CGridCtrl& grid, int row, int col) {
  ClickCell(grid, row, col);
  if (!uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(row, col); })) return false;
  ClickCell(grid, row, col);
  return WaitEditor(grid, true);
}

int Count(const std::vector<GridRecord>& got, int code) {
  int n = 0;
  for (const GridRecord& r : got) n += std::get<0>(r) == code;
  return n;
}

TEST(QueryPageRealInput, TypingReturnEscapeTabAndArrowsInThePlainGrid) {
  QueryPage page({L"ldap2", L"corp", L"branch"});
  INT_PTR result = uitest::RunModal(page, [&](CWnd* d) {
    uitest::Click(d, 557);
    CGridCtrl& grid = page.attributes;
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.IsWindowVisible() == TRUE; }));
    // A click outside the focus row moves the focus only; a typed letter then starts an edit holding it alone.
    ClickCell(grid, 1, 1);
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(1, 1); }));
    EXPECT_FALSE(Editor(grid));
    uitest::Type("z");
    ASSERT_TRUE(WaitEditor(grid, true));
    uitest::Type("ip");
    uitest::Screenshot(d, "query-page-editing");
    uitest::Key(VK_RETURN);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(1, 1), CString(L"zip"));
    EXPECT_EQ(grid.Model().GetItemState(1, 1) & GVIS_MODIFIED, GVIS_MODIFIED);
    EXPECT_EQ(page.got, (std::vector<GridRecord>{{-175, 1, 1}, {-176, 1, 1}}));
    EXPECT_EQ(Count(page.got, GVN_BEGINLABELEDIT), 1);
    EXPECT_EQ(Count(page.got, GVN_ENDLABELEDIT), 1);
    EXPECT_TRUE(::IsWindow(d->GetSafeHwnd()));  // Return stored; the dialog's default button did not run

    // A click in the focus row edits at once; Escape puts the text back and the dialog stays.
    ClickCell(grid, 1, 2);
    ASSERT_TRUE(WaitEditor(grid, true));
    uitest::Type("abc");
    uitest::Key(VK_ESCAPE);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(1, 2), CString(L"x"));
    EXPECT_EQ(grid.Model().GetItemState(1, 2) & GVIS_MODIFIED, 0u);
    EXPECT_TRUE(::IsWindow(d->GetSafeHwnd()));
    EXPECT_EQ(Count(page.got, GVN_ENDLABELEDIT), 2);

    // A click-started edit keeps arrows for the caret; Tab in the last column edits the next row's first cell.
    ClickCell(grid, 1, 2);
    ASSERT_TRUE(WaitEditor(grid, true));
    uitest::Key(VK_LEFT);
    EXPECT_TRUE(Editor(grid));
    uitest::Type("y");
    uitest::Key(VK_TAB);
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(2, 0) && Editor(grid) != nullptr; }));
    EXPECT_EQ(grid.GetItemText(1, 2), CString(L"yx"));
    // Tab started this edit: an arrow ends it and edits the cell it moves to.
    uitest::Key(VK_UP);
    ASSERT_TRUE(uitest::WaitFor([&] { return grid.GetFocusCell() == CCellID(1, 0) && Editor(grid) != nullptr; }));
    uitest::Key(VK_ESCAPE);
    ASSERT_TRUE(WaitEditor(grid, false));

    // 201 characters and Return: the box is answered, the cell keeps 200.
    uitest::AnswerBox(L"less than 200 characters", IDOK);
    ASSERT_TRUE(ClickTwiceToEdit(grid, 2, 2));
    amui::InputText(Editor(grid)->GetSafeHwnd(), std::wstring(201, L'w'));
    uitest::Key(VK_RETURN);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(grid.GetItemText(2, 2), CString(std::wstring(200, L'w').c_str()));
    EXPECT_TRUE(::IsWindow(d->GetSafeHwnd()));
    uitest::Click(d, IDOK);
  }, 60000);
  EXPECT_EQ(result, IDOK);
}


// Column 0 of the server grid: a sorted list drops with the cell's value selected; a choice stores it and, with
// a short query beside it, moves on into the query; Escape (nothing chosen) stores the item shown.
TEST(QueryPageRealInput, TheServerListDropsChoosesAndKeeps) {
  QueryPage page({L"ldap2", L"corp", L"branch"});
  INT_PTR result = uitest::RunModal(page, [&](CWnd* d) {
    CComboGridCtrl& grid = page.servers;
    ASSERT_TRUE(ClickTwiceToEdit(grid, 1, 0));
    auto* list = static_cast<CComboBox*>(Editor(grid));
    ASSERT_TRUE(uitest::WaitFor([&] { return list->SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    ASSERT_EQ(list->GetCount(), 3);
    CString item;
    list->GetLBText(0, item);
    EXPECT_EQ(item, CString(L"branch"));
    EXPECT_EQ(list->GetCurSel(), 1);  // "corp", the cell's value
    uitest::Pump(300);
    uitest::Screenshot(d, "query-page-list-dropped");
    uitest::Key(VK_DOWN);
    uitest::Key(VK_RETURN);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(1, 0), CString(L"ldap2"));
    EXPECT_TRUE(grid.Model().GetModified());  // column 0 marks the grid, not the cell
    EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 0));  // "(cn=*)" is long enough: no move

    // An unlisted value opens on the first item; Escape closes the list, a click elsewhere ends it: the first
    // item is stored.
    page.got.clear();
    ASSERT_TRUE(ClickTwiceToEdit(grid, 2, 0));
    list = static_cast<CComboBox*>(Editor(grid));
    ASSERT_TRUE(uitest::WaitFor([&] { return list->SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    EXPECT_EQ(list->GetCurSel(), 0);
    uitest::Key(VK_ESCAPE);
    ASSERT_TRUE(uitest::WaitFor([&] { return list->SendMessage(CB_GETDROPPEDSTATE) == 0; }));
    EXPECT_TRUE(::IsWindow(d->GetSafeHwnd()));
    ClickCell(grid, 1, 1);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(2, 0), CString(L"branch"));

    // A choice beside a one-character query moves the focus (in full) into the query and edits it.
    ASSERT_TRUE(ClickTwiceToEdit(grid, 2, 0));
    list = static_cast<CComboBox*>(Editor(grid));
    ASSERT_TRUE(uitest::WaitFor([&] { return list->SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    page.got.clear();
    uitest::Key(VK_DOWN);
    uitest::Key(VK_RETURN);
    ASSERT_TRUE(uitest::WaitFor([&] {
      return grid.GetFocusCell() == CCellID(2, 1) && Editor(grid) != nullptr &&
             Editor(grid)->GetSafeHwnd()->className == L"Edit";
    }));
    EXPECT_EQ(grid.GetItemText(2, 0), CString(L"corp"));
    EXPECT_EQ(page.got, (std::vector<GridRecord>{{-176, 2, 0}, {-100, 2, 0}, {-101, 2, 1}, {-175, 2, 1}}));
    uitest::Key(VK_ESCAPE);
    ASSERT_TRUE(WaitEditor(grid, false));
    uitest::Click(d, IDOK);
  }, 60000);
  EXPECT_EQ(result, IDOK);
}

// An empty row, as the page adds one for a new query: its list opens on the first item, and choosing that item
// with a click is a choice like any other: the cell takes it, the focus moves (in full) into the empty query
// beside it and the query is edited.
TEST(QueryPageRealInput, TheFirstItemChosenOnAnEmptyRowFillsItAndMovesOn) {
  QueryPage page({L"ldap2", L"corp", L"branch"});
  INT_PTR result = uitest::RunModal(page, [&](CWnd* d) {
    CComboGridCtrl& grid = page.servers;
    const int row = grid.InsertRow(L" ");
    grid.SetItemText(row, 0, L"");
    uitest::Pump();
    ASSERT_TRUE(ClickTwiceToEdit(grid, row, 0));
    auto* list = static_cast<CComboBox*>(Editor(grid));
    ASSERT_TRUE(uitest::WaitFor([&] { return list->SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    EXPECT_EQ(list->GetCurSel(), 0);
    uitest::Pump(300);
    page.got.clear();
    RECT open{};
    ASSERT_TRUE(amui::DroppedListRect(list->GetSafeHwnd(), open));
    wxUIActionSimulator sim;
    sim.MouseMove(open.left + 20, open.top + 10);
    uitest::Pump(100);
    sim.MouseClick();
    ASSERT_TRUE(uitest::WaitFor([&] {
      return grid.GetFocusCell() == CCellID(row, 1) && Editor(grid) != nullptr &&
             Editor(grid)->GetSafeHwnd()->className == L"Edit";
    }));
    EXPECT_EQ(grid.GetItemText(row, 0), CString(L"branch"));
    EXPECT_EQ(page.got,
              (std::vector<GridRecord>{{-176, row, 0}, {-100, row, 0}, {-101, row, 1}, {-175, row, 1}}));
    ASSERT_TRUE(uitest::WaitFor([&] { return amui::GetFocusWindow() == Editor(grid)->GetSafeHwnd(); }));
    uitest::Type("sn=x");
    uitest::Screenshot(d, "query-page-first-item-clicked");
    uitest::Key(VK_RETURN);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(row, 1), CString(L"sn=x"));
    uitest::Click(d, IDOK);
  }, 60000);
  EXPECT_EQ(result, IDOK);
}

// Without any server names (the administration service unreachable) the list is empty: dropping and closing
// it never empties the stored name.
TEST(QueryPageRealInput, AnEmptyListKeepsTheStoredName) {
  QueryPage page({});
  INT_PTR result = uitest::RunModal(page, [&](CWnd* d) {
    CComboGridCtrl& grid = page.servers;
    ASSERT_TRUE(ClickTwiceToEdit(grid, 1, 0));
    ClickCell(grid, 2, 1);
    ASSERT_TRUE(WaitEditor(grid, false));
    EXPECT_EQ(grid.GetItemText(1, 0), CString(L"corp"));
    EXPECT_FALSE(grid.Model().GetModified());
    uitest::Click(d, IDCANCEL);
  }, 30000);
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
