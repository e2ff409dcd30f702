// Text views trimmed of white space as the byte buffers' Trim takes it (blank, tab, CR, LF, VT, FF): header
// values read where they stand are trimmed as their copies used to be.
#pragma once

#include <string_view>

namespace mimeletter {

inline bool IsTrimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsTrimSpace(text.front())) text.remove_prefix(1);
  return text;
}

inline std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsTrimSpace(text.back())) text.remove_suffix(1);
  return text;
}

inline std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

}  // namespace mimeletter
