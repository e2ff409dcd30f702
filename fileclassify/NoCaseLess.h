// Orders and compares names without regard to case (the table's names, groups and the enumerators' order).
#pragma once

#include <string>

struct NoCaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

bool EqualNoCase(const std::wstring& a, const std::wstring& b);
std::wstring ToLowerText(std::wstring text);
std::wstring ToUpperText(std::wstring text);
// Blanks (space, tab, CR, LF) removed from both ends.
std::wstring TrimText(const std::wstring& text);
