// How the lines of a header block are told apart: fields (name, optional blanks, colon, folded body), the
// envelope "From " line, the blank line that ends the block, and lines that are no field (which end the block
// too, as mail readers treat them). A line break is LF or CR LF; a lone CR is data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Whether `n` bytes at `a` and at `b` are alike without regard to ASCII case.
inline bool SameBytesNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char x = a[i];
    if (x == b[i]) continue;
    const char lower = static_cast<char>(x | 0x20);
    if (lower < 'a' || lower > 'z' || lower != static_cast<char>(b[i] | 0x20)) return false;
  }
  return true;
}

// Whether two names are alike without regard to ASCII case (as the C locale's strncasecmp sees them). Inline: the
// lookups by name ask it of every field, and most names differ in length. Names of one length that match as a
// rule match byte for byte: eight bytes are compared at once, and only eight that differ are looked at one by one.
inline bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y && !SameBytesNoCase(a.data() + i, b.data() + i, 8)) return false;
  }
  return SameBytesNoCase(a.data() + i, b.data() + i, a.size() - i);
}

// The line break at the end of `raw` ("\r\n", "\n" or empty). Inline: every field read asks it.
inline std::string_view TrailingLineBreak(std::string_view raw) {
  const size_t n = raw.size();
  if (n == 0 || raw[n - 1] != '\n') return {};
  return raw.substr(n >= 2 && raw[n - 2] == '\r' ? n - 2 : n - 1);
}

}  // namespace headerdoc
