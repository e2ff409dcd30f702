// How the lines of a header block are told apart: fields (name, optional blanks, colon, folded body), the
// envelope "From " line, the blank line that ends the block, and lines that are no field (which end the block
// too, as mail readers treat them). A line break is LF or CR LF; a lone CR is data.
#pragma once

#include <cstddef>
#include <string_view>

namespace headerdoc {

enum class LineKind { NeedMore, Field, EnvelopeFrom, Terminator, NotAField };

struct LineStart {
  LineKind kind = LineKind::NeedMore;
  size_t nameLength = 0;  // Field: the name's bytes
  size_t colon = 0;       // Field: where the colon stands
};

// Classifies the line at the start of `text`. Without `final`, more input may follow, and a line that cannot be
// told yet gives NeedMore; with it, the text is all there is.
LineStart ClassifyLine(std::string_view text, bool final);

// The end (just past its last line break) of the field or line that starts at `text[0]`, looking for line breaks
// from `from`; `folds` lets lines that begin with a blank or tab continue it. npos when more input is needed;
// with `final`, the end of the text.
size_t FindFieldEnd(std::string_view text, size_t from, bool folds, bool final);

// Whether two names are alike without regard to ASCII case (as the C locale's strncasecmp sees them). Inline: the
// lookups by name ask it of every field, and most names differ in length.
inline bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    if (x == b[i]) continue;
    const char lower = static_cast<char>(x | 0x20);
    if (lower < 'a' || lower > 'z' || lower != static_cast<char>(b[i] | 0x20)) return false;
  }
  return true;
}

// The line break at the end of `raw` ("\r\n", "\n" or empty). Inline: every field read asks it.
inline std::string_view TrailingLineBreak(std::string_view raw) {
  const size_t n = raw.size();
  if (n == 0 || raw[n - 1] != '\n') return {};
  return raw.substr(n >= 2 && raw[n - 2] == '\r' ? n - 2 : n - 1);
}

}  // namespace headerdoc
