// Conversions between wide text and 8-bit text in the ANSI code page (Windows-1252 here). A character
// the code page lacks becomes '?'.
#pragma once

#include <string>

class StringUtil {
 public:
  static std::string WideToNarrow(const std::wstring& text);
  static std::string WideToNarrow(const wchar_t* text);
  static std::wstring NarrowToWide(const std::string& text);
  static std::wstring NarrowToWide(const char* text);
};
