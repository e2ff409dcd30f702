// Lossless UTF-8 conversion of names that cross into the C library: valid text and arbitrary bytes.
#include "platform/win/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Utf8, ValidTextRoundTrips) {
  struct Case {
    std::wstring wide;
    std::string bytes;
  };
  const Case cases[] = {
      {L"", ""},
      {L"plain.txt", "plain.txt"},
      {L"\u00E4\u00F6\u00FC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
      {L"\u20AC", "\xE2\x82\xAC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},                   // 4-byte sequence
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},                   // highest code point
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},    // embedded NUL
      {L"\u07FF\u0800\uFFFD", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD"},  // length boundaries
      {L"name\u00E4.txt", "name\xC3\xA4.txt"},  // after a run of ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amwin::ToUtf8(c.wide), c.bytes);
    EXPECT_EQ(amwin::FromUtf8(c.bytes), c.wide);
  }
}

TEST(Utf8, InvalidBytesAreEscapedAndRestored) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {"\xFF", L"\xDCFF"},
      {"a\x80z", L"a\xDC80z"},
      {"\xC3", L"\xDCC3"},                           // truncated sequence
      {"\xC0\xAF", L"\xDCC0\xDCAF"},                 // overlong '/'
      {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},       // encoded surrogate
      {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},  // beyond U+10FFFF
      {"\xC3\xA4\xE4", L"\u00E4\xDCE4"},             // valid then Latin-1 byte
      {"ab\xFFz", L"ab\xDCFFz"},                      // after a run of ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amwin::FromUtf8(c.bytes), c.wide);
    EXPECT_EQ(amwin::ToUtf8(c.wide), c.bytes);
  }
}

TEST(Utf8, ArbitraryByteStringsRoundTrip) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(amwin::ToUtf8(amwin::FromUtf8(every)), every);

  uint32_t state = 12345;  // fixed seed: the same strings on every run
  for (int i = 0; i < 2000; ++i) {
    state = state * 1103515245u + 12345u;
    std::string bytes(state % 12, '\0');
    for (char& b : bytes) {
      state = state * 1103515245u + 12345u;
      b = static_cast<char>(state >> 24);
    }
    ASSERT_EQ(amwin::ToUtf8(amwin::FromUtf8(bytes)), bytes) << "string " << i;
  }
}

// Long ASCII runs are narrowed in blocks: a character that is not ASCII, wherever it stands in or after a
// block, must stop the block and be converted with everything behind it.
TEST(Utf8, OneCharacterBeyondAsciiAtEveryPosition) {
  struct Odd {
    wchar_t wide;
    const char* bytes;  // as ToUtf8 gives it
    const char* strict;  // as ToStrictUtf8 gives it
  };
  const Odd odds[] = {
      {L'\u0080', "\xC2\x80", "\xC2\x80"},
      {L'\u00E4', "\xC3\xA4", "\xC3\xA4"},
      {static_cast<wchar_t>(0xDCFF), "\xFF", "\xEF\xBF\xBD"},  // an escaped byte
      {static_cast<wchar_t>(0x110000), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {static_cast<wchar_t>(-1), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // negative as a signed wide character
      {static_cast<wchar_t>(0x7F00), "\xE7\xBC\x80", "\xE7\xBC\x80"},  // low byte ASCII, high bits not
  };
  for (const Odd& odd : odds) {
    for (size_t length = 1; length <= 70; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::wstring wide;
        std::string bytes;
        std::string strict;
        for (size_t i = 0; i < length; ++i) {
          const char ascii = static_cast<char>('!' + (i * 7) % 94);
          wide += i == at ? odd.wide : static_cast<wchar_t>(ascii);
          bytes += i == at ? std::string(odd.bytes) : std::string(1, ascii);
          strict += i == at ? std::string(odd.strict) : std::string(1, ascii);
        }
        ASSERT_EQ(amwin::ToUtf8(wide), bytes) << "length " << length << " at " << at;
        ASSERT_EQ(amwin::ToStrictUtf8(wide), strict) << "length " << length << " at " << at;
      }
    }
  }
  const std::wstring allAscii(100, L'~');
  EXPECT_EQ(amwin::ToUtf8(allAscii), std::string(100, '~'));
  EXPECT_EQ(amwin::ToUtf8(allAscii + L'\0' + allAscii), std::string(100, '~') + '\0' + std::string(100, '~'));
}

}  // namespace
