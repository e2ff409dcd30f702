// Line classification of header blocks.
#include "family/headerdocreader/HeaderLines.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace headerdoc {
namespace {

// Name bytes are printable ASCII from '!' to '~' other than the colon, so space, tab, control
// bytes and 8-bit bytes all end a name, whether char is signed or not.
bool IsNameChar(char c) { return c > ' ' && c < 0x7F && c != ':'; }

bool StartsWithFrom(std::string_view text) { return text.substr(0, 5) == "From "; }

// The length of the run of name bytes at the start of `text`.
size_t NameRun(std::string_view text) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the signed compare puts bytes from 0x80 up among the control bytes.
  const __m128i lowest = _mm_set1_epi8('!');
  const __m128i highest = _mm_set1_epi8('~');
  const __m128i colon = _mm_set1_epi8(':');
  // Each block either ends the run at its first byte that is no name byte or is all name bytes; a
  // tail shorter than sixteen bytes is finished by the byte loop below.
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi8(v, lowest), _mm_cmpgt_epi8(v, highest));
    // Bit k of the mask is set when byte k is outside the range or is a colon; for a mask of 0b100
    // the run ends at i + 2.
    if (const int mask = _mm_movemask_epi8(_mm_or_si128(outside, _mm_cmpeq_epi8(v, colon))); mask != 0) {
      return i + static_cast<size_t>(__builtin_ctz(mask));
    }
  }
#endif
  while (i < text.size() && IsNameChar(text[i])) ++i;
  return i;
}

}  // namespace

LineStart ClassifyLine(std::string_view text, bool final) {
  LineStart s;
  // Empty text says nothing yet; only when no more input will come is it no field.
  if (text.empty()) {
    if (final) s.kind = LineKind::NotAField;
    return s;
  }
  if (text[0] == '\n') {
    s.kind = LineKind::Terminator;
    return s;
  }
  // A CR as the last byte of unfinished input waits for the next byte, and a CR followed by
  // anything but LF is no field.
  if (text[0] == '\r') {
    if (text.size() > 1)
      s.kind = text[1] == '\n' ? LineKind::Terminator : LineKind::NotAField;
    else if (final)
      s.kind = LineKind::NotAField;
    return s;
  }
  const size_t i = NameRun(text);
  size_t j = i;
  while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
  // Text that ends inside the name or the blanks after it may still get its colon from the next
  // input.
  if (j == text.size() && !final) return s;
  // An empty name is accepted only when the colon is the first byte: ":x" is a field with
  // nameLength 0, while " :x" gives i = 0, j = 1 and is no field.
  if (j < text.size() && text[j] == ':' && (i > 0 || j == 0)) {
    s.kind = LineKind::Field;
    s.nameLength = i;
    s.colon = j;
  } else {
    // For "From a@b", NameRun stops at the space after "From", no colon follows, and the "From "
    // prefix makes it the envelope line.
    s.kind = StartsWithFrom(text) ? LineKind::EnvelopeFrom : LineKind::NotAField;
  }
  return s;
}

size_t FindFieldEnd(std::string_view text, size_t from, bool folds, bool final) {
  for (;;) {
    size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) return final ? text.size() : std::string_view::npos;
    // When the LF is the last byte and folds are allowed, the next input could start with a blank
    // that continues the field, so the end is known only when the input is final.
    if (lf + 1 == text.size()) return final || !folds ? text.size() : std::string_view::npos;
    if (!folds || (text[lf + 1] != ' ' && text[lf + 1] != '\t')) return lf + 1;
    // The next line begins with a blank or tab, so it is a fold and the search goes on past this
    // LF.
    from = lf + 1;
  }
}

}  // namespace headerdoc
