// The case-insensitive list sort.
#include "Common/Gui/ListSort.h"

#include "platform/ui/CListCtrl.h"

namespace {

// UTF-16 code units: a character beyond the BMP compares as its surrogate pair.
unsigned Unit(wchar_t c, int half) {
  // Code points above 0xFFFF give the surrogate for this half. U+1F600 less 0x10000 is 0xF600, so
  // half 0 is 0xD800 + 0x3D = 0xD83D and half 1 is 0xDC00 + 0x200 = 0xDE00.
  const unsigned v = static_cast<unsigned>(c);
  if (v <= 0xFFFF) return v;
  return half == 0 ? 0xD800u + ((v - 0x10000u) >> 10) : 0xDC00u + ((v - 0x10000u) & 0x3FFu);
}

std::wstring LoweredText(const CListCtrl& list, int row) {
  CString text = list.GetItemText(row, 0);
  text.MakeLower();
  return text.GetString();
}

// item1 and item2 are the row indices that SortListItemsNoCase stored as item data, and keys is
// its vector of lowered texts, so no text is fetched or lowered during the sort.
int CompareKeys(LPARAM item1, LPARAM item2, LPARAM keys) {
  const auto& lowered = *reinterpret_cast<const std::vector<CString>*>(keys);
  return CompareLoweredTexts(lowered[static_cast<size_t>(item1)].GetStdString(),
                             lowered[static_cast<size_t>(item2)].GetStdString());
}

}  // namespace

int CompareLoweredTexts(const std::wstring& a, const std::wstring& b) {
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      const unsigned ua = Unit(a[i], half), ub = Unit(b[i], half);
      if (ua != ub) return ua < ub ? -1 : 1;
      // A BMP character is one unit, so its second half is skipped.
      if (static_cast<unsigned>(a[i]) <= 0xFFFF) break;
    }
  }
  if (i == a.size() && i == b.size()) return 0;
  // A text that is a prefix of the other sorts first.
  return i == a.size() ? -1 : 1;
}

int CompareListItemsNoCase(LPARAM item1, LPARAM item2, LPARAM listControl) {
  auto* list = reinterpret_cast<CListCtrl*>(listControl);
  if (list == nullptr) {
    return 0;
  }
  // Each comparison fetches and lowers both rows' texts again.
  return CompareLoweredTexts(LoweredText(*list, static_cast<int>(item1)), LoweredText(*list, static_cast<int>(item2)));
}

void SortListItemsNoCase(CListCtrl& list) {
  std::vector<CString> keys(static_cast<size_t>(list.GetItemCount()));
  bool ordered = true;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    list.SetItemData(i, static_cast<DWORD_PTR>(i));
    CString& key = keys[static_cast<size_t>(i)];
    key = list.GetItemText(i, 0);
    key.MakeLower();
    // ordered stays true only while every key is no less than the one before it; in that case
    // SortItems is skipped.
    if (i > 0 && ordered) ordered = CompareLoweredTexts(keys[i - 1].GetStdString(), key.GetStdString()) <= 0;
  }
  // The sort is stable: rows already in order (a list filled from a sorted map) stay as they are.
  if (!ordered) list.SortItems(CompareKeys, reinterpret_cast<DWORD_PTR>(&keys));
}
