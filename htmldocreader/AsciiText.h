// ASCII helpers shared by the parser's readers: HTML white space and case folding that ignore the locale (tag
// names, attribute names, selectors and URLs are folded byte by byte; other bytes stay as they are).
#pragma once

#include <string>
#include <string_view>

namespace AsciiText {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsLetterOrDigit(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Whether the two texts are equal with ASCII letters compared without regard to case.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

inline void LowerInPlace(std::string& text) {
  for (char& c : text) c = Lower(c);
}

inline std::string Lowered(std::string text) {
  LowerInPlace(text);
  return text;
}

}  // namespace AsciiText
