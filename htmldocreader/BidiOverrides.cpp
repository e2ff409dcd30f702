// The override pass.
#include "htmldocreader/BidiOverrides.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kOverride[] = "\xE2\x80\xAE";
constexpr char kPop[] = "\xE2\x80\xAC";

bool MarkAt(std::string_view text, size_t i, const char* mark) { return text.compare(i, 3, mark) == 0; }

// Whether the eight bytes at `bytes` hold a zero byte or the first byte of a mark (the usual test for a zero
// byte in a word, on the word and on its bytes xor that first byte).
bool MayHoldMark(const char* bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const uint64_t lead = word ^ (kOnes * static_cast<unsigned char>(kOverride[0]));
  return (((word - kOnes) & ~word) | ((lead - kOnes) & ~lead)) & kHighBits;
}

// Removes every mark, also one that only forms once the marks between its bytes are gone.
std::string WithoutMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    size_t n = out.size();
    if (n >= 3 && (MarkAt(out, n - 3, kOverride) || MarkAt(out, n - 3, kPop))) out.resize(n - 3);
  }
  return out;
}

// Length of the valid UTF-8 sequence at `i`, or 1.
size_t SequenceLength(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? (lead <= 0xEF ? 3 : 1) : lead >= 0xC2 ? 2 : 1;
  if (n == 1 || i + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

std::string Reversed(std::string_view text) {
  std::string marks = WithoutMarks(text);
  std::string out(marks.size(), '\0');
  size_t write = marks.size();
  for (size_t i = 0; i < marks.size();) {
    size_t n = SequenceLength(marks, i);
    write -= n;
    std::memcpy(&out[write], &marks[i], n);
    i += n;
  }
  return out;
}

}  // namespace

namespace BidiOverrides {

std::string Strip(std::string_view text) {
  if (text.size() < 3) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t opened = 0, closed = 0, spanStart = 0, segmentStart = 0;
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    if (MarkAt(text, i, kOverride)) {
      if (opened == closed) {
        out.append(text.substr(segmentStart, i - segmentStart));
        spanStart = segmentStart = i;
      }
      ++opened;
    } else if (MarkAt(text, i, kPop)) {
      ++closed;
      if (closed == opened) {
        out += Reversed(text.substr(spanStart, i - spanStart));
        spanStart = segmentStart;
        segmentStart = i;
      } else if (closed > opened) {
        out.append(text.substr(segmentStart, i - segmentStart));
        opened = closed = 0;
        spanStart = segmentStart;
        segmentStart = i;
      }
    }
  }
  if (closed < opened) {
    out += Reversed(text.substr(spanStart));
  } else {
    out.append(text.substr(segmentStart));
  }
  return WithoutMarks(out);
}

bool NeedsPass(std::string_view text) {
  // One look at each byte, eight at a time where none is a zero byte or the first byte of a mark: every text
  // run is looked at, and three searches cost more.
  size_t i = 0;
  while (i < text.size()) {
    if (i + sizeof(uint64_t) <= text.size() && !MayHoldMark(text.data() + i)) {
      i += sizeof(uint64_t);
      continue;
    }
    for (const size_t stop = std::min(text.size(), i + sizeof(uint64_t)); i < stop; ++i) {
      if (text[i] == '\0') return true;
      if (text[i] == kOverride[0] && (MarkAt(text, i, kOverride) || MarkAt(text, i, kPop))) return true;
    }
  }
  return false;
}

}  // namespace BidiOverrides
