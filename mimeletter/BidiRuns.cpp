// Bidi override runs; see BidiRuns.h.
#include "mimeletter/BidiRuns.h"

#include <vector>

namespace mimeletter {

namespace {

constexpr std::string_view kOverride = "\xE2\x80\xAE";
constexpr std::string_view kPop = "\xE2\x80\xAC";

// Copies the bytes, skipping each three-byte override or pop mark wherever it starts; every other
// byte passes on its own, so the result is the input with all marks gone.
std::string WithoutMarks(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    if (rest.substr(0, 3) == kOverride || rest.substr(0, 3) == kPop) {
      i += 3;
      continue;
    }
    out += bytes[i++];
  }
  return out;
}

// Length of the UTF-8 character at `i`; a byte that starts no valid sequence counts as one.
size_t CharLength(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
  // continuation or other invalid lead counts as 1; for example 0xD7 >> 5 is 6, so 2.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Marks are removed first, then the text is split into whole characters and joined in reverse, so
// "ab" followed by a two-byte character gives that character, then "b", then "a".
std::string ReversedByCharacter(std::string_view bytes) {
  const std::string plain = WithoutMarks(bytes);
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < plain.size();) {
    const size_t length = CharLength(plain, i);
    chars.push_back(std::string_view(plain).substr(i, length));
    i += length;
  }
  std::string out;
  out.reserve(plain.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  return out;
}

}  // namespace

bool HasBidiMarks(std::string_view text) {
  return text.find(kOverride) != std::string_view::npos || text.find(kPop) != std::string_view::npos;
}

std::string ReverseBidiRuns(std::string_view text) {
  // Without a marker there is no run, and nothing to delete.
  if (!HasBidiMarks(text)) return std::string(text);
  std::string result;
  int open = 0;
  int close = 0;
  size_t segment = 0;
  size_t run = 0;
  // `open` and `close` count marks since the last balanced point. `segment` is where uncopied text
  // starts, and `run` is where the current outermost run starts. Nested overrides only raise
  // `open`, and a run is reversed when its pops match its overrides.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const std::string_view window = text.substr(i, 3);
    if (window == kOverride) {
      if (open == close) {
        result.append(text.substr(segment, i - segment));
        run = segment = i;
      }
      ++open;
    } else if (window == kPop) {
      ++close;
      if (close == open) {
        result += ReversedByCharacter(text.substr(run, i - run));
        segment = i;
      } else if (close > open) {
        result.append(text.substr(segment, i - segment));
        run = segment;
        open = close = 0;
        segment = i;
      }
    }
  }
  // An unclosed run is reversed up to the end. For example, "x", an override, then "ab" gives "x"
  // followed by "ba".
  if (close >= open) result.append(text.substr(segment));
  else result += ReversedByCharacter(text.substr(run));
  return WithoutMarks(result);
}

}  // namespace mimeletter
