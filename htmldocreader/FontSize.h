// The number a font size word stands for, read the one way by the style engine (which keeps a long size word as
// its number) and by the document manager (which hides text in a tiny font), so both take a word alike.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "htmldocreader/AsciiText.h"

namespace FontSize {

// A "px" ending (any case) dropped, then the number strtol reads (held at LONG_MAX or LONG_MIN beyond them).
inline long Value(std::string_view word) {
  if (word.size() >= 3 && AsciiText::EqualNoCase(word.substr(word.size() - 2), "px")) word.remove_suffix(2);
  return std::strtol(std::string(word).c_str(), nullptr, 10);
}

}  // namespace FontSize
