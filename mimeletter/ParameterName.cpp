// Finding a header value's parameter by its name; see ParameterName.h.
#include "mimeletter/ParameterName.h"

namespace mimeletter {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether what follows a name at `end` makes it a parameter's: an RFC 2231 "*", blanks, then "=".
bool AssignedAfter(std::string_view text, size_t end) {
  if (end < text.size() && text[end] == '*') ++end;
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end < text.size() && text[end] == '=';
}

}  // namespace

bool NameAt(std::string_view text, size_t at, std::string_view name) {
  if (at > text.size() || text.size() - at < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = text[at + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
  }
  return true;
}

size_t FindParameterName(std::string_view text, size_t from, std::string_view name) {
  bool quoted = false;
  for (size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      if (c == '\\') ++at;  // a quoted pair: the next byte cannot end the string
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
      continue;
    }
    if (at > 0 && text[at - 1] != ';' && !IsBlank(text[at - 1])) continue;
    if (NameAt(text, at, name) && AssignedAfter(text, at + name.size())) return at;
  }
  return std::string_view::npos;
}

}  // namespace mimeletter
