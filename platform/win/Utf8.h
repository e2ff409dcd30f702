// Lossless conversion between wide text and UTF-8 byte strings, used for every path and name that crosses
// into the Linux C library. Bytes that are not valid UTF-8 map to U+DC80..U+DCFF and back, so a file name
// that is not UTF-8 still round-trips unchanged.
#pragma once

#include <string>
#include <string_view>

namespace amwin {

std::string ToUtf8(std::wstring_view text);
// Valid UTF-8 whatever the text holds (for mail and wire formats): surrogates, escaped bytes and values past
// U+10FFFF become U+FFFD.
std::string ToStrictUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);
// The leading ASCII of `text`, narrowed into `out` (room for text.size() bytes, not terminated); returns how
// many characters that is. All of `text` when it is ASCII throughout, which is what ToUtf8 would give.
size_t NarrowAscii(std::wstring_view text, char* out);

}  // namespace amwin
