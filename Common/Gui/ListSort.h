// Sorting helpers of the settings pages' lists.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"

// List sort callback: the two values are row indexes (the pages set each row's item data to its index first),
// the third the CListCtrl. Compares the rows' column-0 texts lower-cased, code unit by code unit: -1, 0 or 1.
int CompareListItemsNoCase(LPARAM item1, LPARAM item2, LPARAM listControl);

// The order of CompareListItemsNoCase on two texts already lower-cased: -1, 0 or 1.
int CompareLoweredTexts(const std::wstring& a, const std::wstring& b);

// Sorts the list as SortItems with CompareListItemsNoCase does, with each row's text lower-cased once
// instead of at every comparison (large imports sort 100,000 rows). Sets each row's item data to its
// index first.
class CListCtrl;
void SortListItemsNoCase(CListCtrl& list);
