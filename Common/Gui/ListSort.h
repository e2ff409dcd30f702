// Sorting helpers of the settings pages' lists.
#pragma once

#include <map>

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"

// List sort callback: the two values are row indexes (the pages set each row's item data to its index first),
// the third the CListCtrl. Compares the rows' column-0 texts lower-cased, code unit by code unit: -1, 0 or 1.
int CompareListItemsNoCase(LPARAM item1, LPARAM item2, LPARAM listControl);

// An ordered map from text to a 32-bit number.
class MapCStringToLong : public std::map<CString, int32_t> {
 public:
  MapCStringToLong() = default;
  ~MapCStringToLong() { Clear(); }
  void Clear() { clear(); }
};
