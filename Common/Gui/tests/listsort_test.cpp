// The pages' list sort: rows by their column-0 text without regard to case, as the pages call it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Gui/ListSort.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"

namespace {

// Builds a hidden popup page with a one-column report list whose rows are inserted in the given
// order, so each row's index before sorting is its insertion index.
struct List {
  CWnd page;
  CListCtrl list;
  explicit List(const std::vector<const wchar_t*>& rows) {
    page.CreateEx(0, L"Page", L"", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0);
    list.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 300, 200}, &page, 1001);
    list.InsertColumn(0, L"Domain");
    for (size_t i = 0; i < rows.size(); ++i) list.InsertItem(static_cast<int>(i), rows[i]);
  }
  std::vector<std::wstring> Sorted() {
    // Each row's data is set to its current index first, because SortItems hands the callback row
    // data; the list pointer travels as the sort parameter.
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemData(i, static_cast<DWORD_PTR>(i));
    list.SortItems(&CompareListItemsNoCase, reinterpret_cast<DWORD_PTR>(&list));
    std::vector<std::wstring> texts;
    for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, 0).GetString());
    return texts;
  }
};

TEST(ListSort, RowsInCaseInsensitiveOrder) {
  // "alpha.test" and "Alpha.Test" differ only in case and come out in input order. The accented
  // capital E sorts after Z, so the order is not a language's alphabet.
  List l({L"Zeta.test", L"alpha.test", L"ALPHA", L"beta.test", L"Alpha.Test", L"\u00c9cole.test", L"alph"});
  EXPECT_EQ(l.Sorted(), (std::vector<std::wstring>{L"alph", L"ALPHA", L"alpha.test", L"Alpha.Test", L"beta.test",
                                                   L"Zeta.test", L"\u00c9cole.test"}));
}

TEST(ListSort, CompareResults) {
  List l({L"Mail.Example", L"mail.example", L"mail", L"mailbox", L"", L"\U0001F600", L"\uFF21"});
  struct Case {
    int a, b, expected;
  };
  const Case cases[] = {
      {0, 1, 0},   // differ only in case
      {2, 3, -1},  // a prefix sorts first
      {3, 2, 1},
      {4, 2, -1},  // empty first
      {5, 6, -1},  // beyond the BMP compares as its surrogate (below U+FF21)
  };
  // Here the callback is called directly with row numbers and the list's address.
  for (const Case& c : cases) {
    EXPECT_EQ(CompareListItemsNoCase(c.a, c.b, reinterpret_cast<LPARAM>(&l.list)), c.expected) << c.a << " " << c.b;
  }
}

}  // namespace

namespace {

TEST(ListSort, TheKeyedSortGivesTheOrderOfTheComparisonCallback) {
  const std::vector<const wchar_t*> rows = {L"Zeta.test", L"alpha.test", L"ALPHA",        L"Alpha.Test", L"\u00c9cole.test",
                                            L"\U0001F600", L"\uFF21",    L"mail.example", L"Mail.Example", L"",
                                            L"\uFFFF",     L"b",         L"B",            L"\u0130x"};
  List byCallback(rows);
  List byKeys(rows);
  const std::vector<std::wstring> expected = byCallback.Sorted();
  // The keyed sort must match the callback sort in both the text order and the data each row ends
  // with.
  SortListItemsNoCase(byKeys.list);
  std::vector<std::wstring> texts;
  for (int i = 0; i < byKeys.list.GetItemCount(); ++i) texts.push_back(byKeys.list.GetItemText(i, 0).GetString());
  EXPECT_EQ(texts, expected);
  for (int i = 0; i < byKeys.list.GetItemCount(); ++i) EXPECT_EQ(byKeys.list.GetItemData(i), byCallback.list.GetItemData(i));
  // Rows already in order keep it, rows equal but for case included, and still get their indices as data.
  std::vector<const wchar_t*> orderedRows;
  // orderedRows points into the strings held by expected, which outlives the list built from them.
  for (const std::wstring& text : expected) orderedRows.push_back(text.c_str());
  List ordered(orderedRows);
  // Data is set to 99 so the checks below show that the keyed sort rewrites each row's data to its
  // index even when no row moves.
  for (int i = 0; i < ordered.list.GetItemCount(); ++i) ordered.list.SetItemData(i, 99);
  SortListItemsNoCase(ordered.list);
  for (int i = 0; i < ordered.list.GetItemCount(); ++i) {
    EXPECT_EQ(ordered.list.GetItemText(i, 0).GetString(), expected[static_cast<size_t>(i)]);
    EXPECT_EQ(ordered.list.GetItemData(i), static_cast<DWORD_PTR>(i));
  }
}

}  // namespace
