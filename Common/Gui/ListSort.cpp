// The case-insensitive list sort.
#include "Common/Gui/ListSort.h"

#include "platform/ui/CListCtrl.h"

int CompareListItemsNoCase(LPARAM item1, LPARAM item2, LPARAM listControl) {
  auto* list = reinterpret_cast<CListCtrl*>(listControl);
  if (list == nullptr) {
    return 0;
  }
  CString a = list->GetItemText(static_cast<int>(item1), 0);
  CString b = list->GetItemText(static_cast<int>(item2), 0);
  a.MakeLower();
  b.MakeLower();
  // UTF-16 code units: a character beyond the BMP compares as its high surrogate.
  auto unit = [](wchar_t c, int half) -> unsigned {
    unsigned v = static_cast<unsigned>(c);
    if (v <= 0xFFFF) return v;
    return half == 0 ? 0xD800u + ((v - 0x10000u) >> 10) : 0xDC00u + ((v - 0x10000u) & 0x3FFu);
  };
  int i = 0, j = 0;
  while (i < a.GetLength() && j < b.GetLength()) {
    for (int half = 0; half < 2; ++half) {
      unsigned ua = unit(a[i], half), ub = unit(b[j], half);
      if (ua != ub) return ua < ub ? -1 : 1;
      if (static_cast<unsigned>(a[i]) <= 0xFFFF) break;
    }
    ++i;
    ++j;
  }
  if (i == a.GetLength() && j == b.GetLength()) return 0;
  return i == a.GetLength() ? -1 : 1;
}
