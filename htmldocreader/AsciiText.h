// ASCII helpers shared by the parser's readers: HTML white space and case folding that ignore the locale (tag
// names, attribute names, selectors and URLs are folded byte by byte; other bytes stay as they are).
#pragma once

#include <string>

namespace AsciiText {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline void LowerInPlace(std::string& text) {
  for (char& c : text) c = Lower(c);
}

inline std::string Lowered(std::string text) {
  LowerInPlace(text);
  return text;
}

}  // namespace AsciiText
