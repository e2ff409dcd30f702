// List boxes without a display: the template's LISTBOX and "ListBox" controls, adding (sorted or not),
// inserting, deleting and selecting with the selection kept on its item, searching, texts and item data,
// and the user's selections reaching the parent's message map only with LBS_NOTIFY.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/tests/NamesDlg.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Counts every WM_COMMAND it receives, so a test can check that a list box call sent no
// notification.
class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"TestOwner", L"", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0); }
  int commands = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) ++commands;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Reads every item's text in index order, for comparing a box's contents with a vector.
std::vector<std::wstring> Items(const CListBox& box) {
  std::vector<std::wstring> items;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString text;
    box.GetText(i, text);
    items.push_back(text.GetString());
  }
  return items;
}

TEST(ListBox, TemplateControlsAreListBoxesWithTheirStyles) {
  NamesDlg dlg;
  ASSERT_TRUE(dlg.Create(NamesDlg::IDD, nullptr));
  // Handles of the two template list boxes, looked up by control id.
  HWND sorted = dlg.GetDlgItem(NamesDlg::kSorted)->m_hWnd, quiet = dlg.GetDlgItem(NamesDlg::kQuiet)->m_hWnd;
  EXPECT_EQ(sorted->className, L"ListBox");
  EXPECT_EQ(quiet->className, L"ListBox") << "the class name is matched without regard to case";
  const DWORD keyword = WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_BORDER;  // what LISTBOX gives by itself
  // The sorted box gets LISTBOX's own defaults plus its extra styles. The "ListBox" control gets
  // only the styles written for it, so it lacks LBS_NOTIFY, which the last test relies on.
  EXPECT_EQ(sorted->style, keyword | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP);
  EXPECT_EQ(quiet->style, WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL | WS_TABSTOP);
  EXPECT_EQ(dlg.m_sorted.m_hWnd, sorted) << "DDX_Control attached the box";
  EXPECT_EQ(dlg.m_sorted.AddString(L"b.test"), 0);
  // Sorting ignores case, so "A.test" goes before "b.test" at 0. The quiet box has no LBS_SORT and
  // appends it at 1.
  EXPECT_EQ(dlg.m_sorted.AddString(L"A.test"), 0) << "the template's LBS_SORT";
  EXPECT_EQ(dlg.m_quiet.AddString(L"b.test"), 0);
  EXPECT_EQ(dlg.m_quiet.AddString(L"A.test"), 1);
  EXPECT_EQ(dlg.SendDlgItemMessage(NamesDlg::kSorted, WM_GETDLGCODE), LRESULT(DLGC_WANTARROWS | DLGC_WANTCHARS));
  dlg.DestroyWindow();
}

// Each case starts from a box holding `items` with `selected` selected, runs one call and checks its answer,
// the items and the selection after it. Calls never notify the parent.
TEST(ListBox, CallsKeepItemsAndSelectionInStep) {
  // A selection of -1 means none. result is compared with what call returns.
  struct Case {
    const char* what;
    DWORD style;
    std::vector<std::wstring> items;
    int selected;
    std::function<int(CListBox&)> call;
    int result;
    std::vector<std::wstring> after;
    int selectedAfter;
  };
  const std::vector<std::wstring> abc{L"a", L"b", L"c"};
  // In "sorted add ignores case", B.test lands at 1 between a.test and C.test, so the selection on
  // C.test moves from 1 to 2. A successful delete returns the number of items left. InsertString
  // at -1 appends even in a sorted box. An out-of-range SetCurSel clears the selection and returns
  // LB_ERR.
  const Case cases[] = {
      {"add appends", 0, {L"b"}, -1, [](CListBox& b) { return b.AddString(L"a"); }, 1, {L"b", L"a"}, -1},
      {"sorted add ignores case", LBS_SORT, {L"a.test", L"C.test"}, 1, [](CListBox& b) { return b.AddString(L"B.test"); },
       1, {L"a.test", L"B.test", L"C.test"}, 2},
      {"sorted add goes after its equals", LBS_SORT, {L"b"}, 0, [](CListBox& b) { return b.AddString(L"B"); }, 1,
       {L"b", L"B"}, 0},
      {"insert before the selection moves it", 0, abc, 1, [](CListBox& b) { return b.InsertString(0, L"z"); }, 0,
       {L"z", L"a", L"b", L"c"}, 2},
      {"insert at -1 appends, unsorted", LBS_SORT, {L"b"}, -1, [](CListBox& b) { return b.InsertString(-1, L"a"); }, 1,
       {L"b", L"a"}, -1},
      {"insert at the end", 0, abc, 2, [](CListBox& b) { return b.InsertString(3, L"d"); }, 3, {L"a", L"b", L"c", L"d"}, 2},
      {"insert past the end", 0, abc, 0, [](CListBox& b) { return b.InsertString(4, L"d"); }, LB_ERR, abc, 0},
      {"insert below -1", 0, abc, 0, [](CListBox& b) { return b.InsertString(-2, L"d"); }, LB_ERR, abc, 0},
      {"delete the selected", 0, abc, 1, [](CListBox& b) { return b.DeleteString(1); }, 2, {L"a", L"c"}, -1},
      {"delete before the selected", 0, abc, 2, [](CListBox& b) { return b.DeleteString(0); }, 2, {L"b", L"c"}, 1},
      {"delete after the selected", 0, abc, 0, [](CListBox& b) { return b.DeleteString(2); }, 2, {L"a", L"b"}, 0},
      {"delete past the end", 0, abc, 0, [](CListBox& b) { return b.DeleteString(3); }, LB_ERR, abc, 0},
      {"reset", 0, abc, 1, [](CListBox& b) { b.ResetContent(); return b.GetCount(); }, 0, {}, -1},
      {"select", 0, abc, -1, [](CListBox& b) { return b.SetCurSel(2); }, 2, abc, 2},
      {"select none", 0, abc, 1, [](CListBox& b) { return b.SetCurSel(-1); }, LB_ERR, abc, -1},
      {"select past the end clears", 0, abc, 1, [](CListBox& b) { return b.SetCurSel(3); }, LB_ERR, abc, -1},
      {"select a string by its start", 0, {L"mail.a", L"Mail.b", L"other"}, 0,
       [](CListBox& b) { return b.SelectString(0, L"MAIL"); }, 1, {L"mail.a", L"Mail.b", L"other"}, 1},
      {"select a missing string keeps the selection", 0, abc, 1, [](CListBox& b) { return b.SelectString(-1, L"x"); },
       LB_ERR, abc, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new owner and box, so no state carries over from the previous case.
    Owner owner;
    CListBox box;
    // LBS_NOTIFY is always set, so commands staying at 0 shows that these calls do not notify even
    // a box that would.
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | c.style, RECT{0, 0, 120, 80}, &owner, 7));
    // InsertString at -1 appends without sorting, so each case's items sit in the given order even
    // with LBS_SORT.
    for (size_t i = 0; i < c.items.size(); ++i) ASSERT_EQ(box.InsertString(-1, c.items[i].c_str()), static_cast<int>(i));
    box.SetCurSel(c.selected);
    EXPECT_EQ(c.call(box), c.result);
    EXPECT_EQ(Items(box), c.after);
    EXPECT_EQ(box.GetCurSel(), c.selectedAfter);
    EXPECT_EQ(owner.commands, 0);
  }
}

TEST(ListBox, SearchesWrapFromTheItemAfterTheStart) {
  Owner owner;
  CListBox box;
  ASSERT_TRUE(box.Create(WS_CHILD, RECT{0, 0, 120, 80}, &owner, 8));
  EXPECT_EQ(box.FindString(-1, L"a"), LB_ERR) << "an empty box";
  // The box is unsorted, so the items keep this order: 0 mail.a, 1 Mail.b, 2 other, 3 mail.
  for (const wchar_t* item : {L"mail.a", L"Mail.b", L"other", L"mail"}) box.AddString(item);
  struct Case {
    int start;
    const wchar_t* text;
    bool exact;
    int found;
  };
  // The search starts after start and wraps. For example, start 1 with "mail" skips other and
  // finds 3, and start 3 wraps to 0. With {2, "o"}, item 2 is tried last. Out-of-range starts (-5,
  // 99) search from the top. Prefixes ignore case, an empty prefix matches item 0, and exact
  // matches need the whole text, ignoring case.
  const Case cases[] = {
      {-1, L"MAIL", false, 0}, {0, L"mail", false, 1},  {1, L"mail", false, 3}, {3, L"mail", false, 0},
      {2, L"o", false, 2},     {-5, L"oth", false, 2},  {99, L"Other", false, 2}, {-1, L"x", false, LB_ERR},
      {-1, L"", false, 0},     {-1, L"MAIL", true, 3},  {3, L"mail", true, 3},    {-1, L"mail.", true, LB_ERR},
      {-1, L"mail.b", true, 1}, {-1, L"other.net", false, LB_ERR},
  };
  for (const Case& c : cases) {
    const int found = c.exact ? box.FindStringExact(c.start, c.text) : box.FindString(c.start, c.text);
    EXPECT_EQ(found, c.found) << "start " << c.start << " text " << CStringA(c.text).GetString() << " exact " << c.exact;
  }
}

// A host that sets no locale: names beyond ASCII sort beside their other case and are found in it, in list
// boxes and combo boxes alike (the pages' name pickers and the queue editor's combo use both).
TEST(ListBox, NamesSortAndMatchWithoutRegardToCaseInTheCLocale) {
  const harness::ScopedLocale cLocale;
  // The test stops if the C locale cannot be set, since the expected order depends on it.
  ASSERT_TRUE(cLocale.Set());
  Owner owner;
  CListBox list;
  CComboBox combo;
  ASSERT_TRUE(list.Create(WS_CHILD | LBS_SORT, RECT{0, 0, 120, 80}, &owner, 8));
  ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, RECT{0, 0, 120, 80}, &owner, 9));
  for (const wchar_t* item : {L"\u00d6l", L"\u00e4rger", L"M\u00dcNCHEN", L"\u00c4rger", L"apfel"}) {
    list.AddString(item);
    combo.AddString(item);
  }
  // The order follows the case-folded code points: a, m, then ä (U+00E4) and ö (U+00F6). Ärger,
  // added after ärger and equal to it ignoring case, goes after it.
  const std::vector<std::wstring> sorted = {L"apfel", L"M\u00dcNCHEN", L"\u00e4rger", L"\u00c4rger", L"\u00d6l"};
  EXPECT_EQ(Items(list), sorted);
  std::vector<std::wstring> comboItems;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    comboItems.push_back(text.GetString());
  }
  EXPECT_EQ(comboItems, sorted);
  struct Case {
    const wchar_t* text;
    bool exact;
    int found;
  };
  // An exact search for ÄRGER finds 2, the first of the two equal items. The prefix "ölig" is
  // longer than Öl, so nothing matches.
  const Case cases[] = {
      {L"m\u00fcnchen", true, 1}, {L"\u00c4RGER", true, 2}, {L"\u00f6L", true, 4},
      {L"m\u00fcn", false, 1},    {L"\u00c4r", false, 2},    {L"\u00f6lig", false, LB_ERR},
  };
  for (const Case& c : cases) {
    const std::string what = CStringA(c.text).GetString() + std::string(c.exact ? " exact" : " prefix");
    EXPECT_EQ(c.exact ? list.FindStringExact(-1, c.text) : list.FindString(-1, c.text), c.found) << what;
    EXPECT_EQ(c.exact ? combo.FindStringExact(-1, c.text) : combo.FindString(-1, c.text), c.found) << what;
  }
}

TEST(ListBox, TextsAndItemDataStayWithTheirItems) {
  Owner owner;
  CListBox box;
  ASSERT_TRUE(box.Create(WS_CHILD, RECT{0, 0, 120, 80}, &owner, 9));
  box.AddString(L"second.test");
  // The data belongs to the item: after "first" is inserted at 0, the 42 is found at index 1, and
  // the new item's data is 0.
  EXPECT_EQ(box.SetItemData(0, 42), LB_OKAY);
  box.InsertString(0, L"first");
  EXPECT_EQ(box.GetItemData(1), DWORD_PTR{42});
  EXPECT_EQ(box.GetItemData(0), DWORD_PTR{0});
  wchar_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // The returned length of 11 excludes the terminator, which is also written, so the wstring stops
  // there.
  EXPECT_EQ(box.GetText(1, buffer), 11);
  EXPECT_EQ(std::wstring(buffer), L"second.test");
  EXPECT_EQ(box.GetTextLen(0), 5);
  CString text = L"stale";
  // A bad index empties the CString rather than leaving "stale".
  box.GetText(2, text);
  EXPECT_TRUE(text.IsEmpty());
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(box.GetText(2, buffer), LB_ERR);
  EXPECT_EQ(buffer[0], L'#') << "a bad index writes nothing";
  EXPECT_EQ(box.GetTextLen(-1), LB_ERR);
  EXPECT_EQ(box.SetItemData(2, 1), LB_ERR);
  EXPECT_EQ(box.GetItemData(2), static_cast<DWORD_PTR>(LB_ERR));
  // One item is left, and its data moves down with it to index 0.
  EXPECT_EQ(box.DeleteString(0), 1);
  EXPECT_EQ(box.GetItemData(0), DWORD_PTR{42});
}

TEST(ListBox, TheUsersSelectionsReachTheMessageMapOnlyWithNotify) {
  NamesDlg dlg;
  ASSERT_TRUE(dlg.Create(NamesDlg::IDD, nullptr));
  for (const wchar_t* name : {L"c.test", L"a.test", L"b.test"}) {
    dlg.m_sorted.AddString(name);
    dlg.m_quiet.AddString(name);
  }
  // A notification code paired with an index, as the dialog records what its message map heard.
  typedef std::pair<UINT, int> Heard;
  struct Step {
    int index;
    bool doubleClick;
    std::vector<Heard> heard;
  };
  // A notification comes only when the index changes. A double click on a new item sends
  // LBN_SELCHANGE and then LBN_DBLCLK. Moving to -1 is a change. A double click with nothing
  // selected is heard not at all.
  const Step steps[] = {
      {1, false, {{LBN_SELCHANGE, 1}}},
      {1, false, {}},  // the same item again: no change
      {1, true, {{LBN_DBLCLK, 1}}},
      {2, true, {{LBN_SELCHANGE, 2}, {LBN_DBLCLK, 2}}},
      {-1, false, {{LBN_SELCHANGE, -1}}},
      {-1, true, {}},  // a double click below the items
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    dlg.heard.clear();
    amui::InputListBoxSelect(dlg.m_sorted.m_hWnd, s.index, s.doubleClick);
    EXPECT_EQ(dlg.heard, s.heard);
    EXPECT_EQ(dlg.m_sorted.GetCurSel(), s.index);
  }
  dlg.heard.clear();
  // The selection still moves, but without LBS_NOTIFY nothing reaches the dialog.
  amui::InputListBoxSelect(dlg.m_quiet.m_hWnd, 2, true);
  EXPECT_EQ(dlg.m_quiet.GetCurSel(), 2);
  EXPECT_TRUE(dlg.heard.empty()) << "no LBS_NOTIFY: the parent hears nothing";
  dlg.DestroyWindow();
}

}  // namespace AM_UNITY_ID
}  // namespace
