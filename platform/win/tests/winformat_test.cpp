// Windows-rule printf conversions and FormatMessage inserts, wide and narrow.
#include "platform/win/WinFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/win/WinTypes.h"

namespace {

using amwin::Format;

// One table row: the label printed on failure, the string the formatter produced, and the string
// expected.
template <typename Ch>
struct Case {
  const char* name;
  std::basic_string<Ch> got;
  std::basic_string<Ch> want;
};

template <typename Ch>
void ExpectAll(const std::vector<Case<Ch>>& cases) {
  // EXPECT_EQ rather than ASSERT_EQ lets every row run even after a mismatch, and streaming the
  // name labels which row failed.
  for (const Case<Ch>& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Collects the variadic arguments into a va_list for FormatMessageV; count is the number of insert
// slots passed, so the formatter can bound which %N references it resolves.
std::wstring Message(int count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = amwin::FormatMessageV(format, args, count);
  va_end(args);
  return text;
}

// Narrow twin of Message; the overload of FormatMessageV is picked by the char type of the format.
std::string MessageA(int count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = amwin::FormatMessageV(format, args, count);
  va_end(args);
  return text;
}

// Typed null pointers, so the vararg slot holds a pointer of the char width the conversion expects
// and the formatter prints "(null)".
const wchar_t* const kNullW = nullptr;
const char* const kNullA = nullptr;

// Integers follow Windows sizes: %hd of 70000 keeps the low 16 bits (70000 - 65536 = 4464), and
// %ld and %u are 32-bit, so -1 prints as 4294967295. A negative star width such as -4 turns into
// left alignment.
TEST(WinFormat, IntegersByWidthAndSize) {
  ExpectAll<wchar_t>({
      {"width, left, zero", Format(L"[%5d|%-5d|%05d]", 42, 42, 42), L"[   42|42   |00042]"},
      {"sign flags", Format(L"%+d % d %+d", 5, 5, -5), L"+5  5 -5"},
      {"precision", Format(L"%.3d|%6.3d", 7, -7), L"007|  -007"},
      {"star width", Format(L"%*d|%-*d|", 4, 7, 3, 8), L"   7|8  |"},
      {"negative star width", Format(L"[%*d]", -4, 7), L"[7   ]"},
      {"star precision", Format(L"%.*d", 4, 9), L"0009"},
      {"hex", Format(L"%x %X %08x %#x %o", 255, 255, 0xbeef, 255, 8), L"ff FF 0000beef 0xff 10"},
      {"unsigned", Format(L"%u", -1), L"4294967295"},
      {"ld is 32-bit", Format(L"%ld %lu", static_cast<LONG>(-5), static_cast<DWORD>(0xFFFFFFFFu)),
       L"-5 4294967295"},
      {"short", Format(L"%hd %hu", 70000, -1), L"4464 65535"},
      {"I64 min/max", Format(L"%I64d %I64d", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
       L"-9223372036854775808 9223372036854775807"},
      {"I64 unsigned and hex", Format(L"%I64u %I64X", UINT64_MAX, std::numeric_limits<int64_t>::min()),
       L"18446744073709551615 8000000000000000"},
      {"ll", Format(L"%lld", std::numeric_limits<long long>::min()), L"-9223372036854775808"},
      {"I32", Format(L"%I32d %I32u", -3, -3), L"-3 4294967293"},
      {"pointer-size I and z", Format(L"%Iu %zu", SIZE_MAX, SIZE_MAX), L"18446744073709551615 18446744073709551615"},
      {"percent", Format(L"%d%%", 50), L"50%"},
  });
  // The narrow formatter gets the same width, I64 and hex rules as the wide one.
  ExpectAll<char>({
      {"narrow width", Format("[%5d|%-5d|%05d]", 42, 42, 42), "[   42|42   |00042]"},
      {"narrow I64", Format("%I64d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"narrow hex", Format("%08X", 0xABCu), "00000ABC"},
  });
}

// %.*f of 0.25 at one digit gives 0.2 and -1.25 at %.1f gives -1.2, so the expected strings pin
// exact halves to the even digit. %Lf still reads a double, and %p zero-pads to 16 hex digits.
TEST(WinFormat, FloatsAndPointers) {
  ExpectAll<wchar_t>({
      {"fixed", Format(L"%.2f|%8.3f|%-8.1f|", 3.14159, 2.5, -1.25), L"3.14|   2.500|-1.2    |"},
      {"star precision", Format(L"%.*f", 1, 0.25), L"0.2"},
      {"exponent", Format(L"%e %E", 12345.678, 0.5), L"1.234568e+04 5.000000E-01"},
      {"general", Format(L"%g %G", 0.0001, 1e-10), L"0.0001 1E-10"},
      {"L is double", Format(L"%Lf", 1.5), L"1.500000"},
      {"pointer", Format(L"%p", reinterpret_cast<void*>(0x1234)), L"0000000000001234"},
  });
}

TEST(WinFormat, StringsAndCharsByWidth) {
  const char narrowAcp[] = "\xE4\x80";  // a-umlaut and the euro sign in Windows-1252
  // The meanings of %s and %S swap with the width of the format string; %S widens narrow text
  // through the ANSI code page, and %05s pads strings with zeros as well.
  ExpectAll<wchar_t>({
      {"s is wide in a wide format", Format(L"%s", L"wide"), L"wide"},
      {"S is narrow in a wide format", Format(L"%S", "narrow"), L"narrow"},
      {"S widens by the ANSI code page", Format(L"%S", narrowAcp), L"\u00E4\u20AC"},
      {"hs, ls, ws", Format(L"%hs|%ls|%ws", "a", L"b", L"c"), L"a|b|c"},
      {"c, C, hc, lc", Format(L"%c%C%hc%lc", L'x', 'y', 'z', L'\u20AC'), L"xyz\u20AC"},
      {"C widens", Format(L"%C", '\x80'), L"\u20AC"},
      {"padding", Format(L"[%5s|%-5s|%05s]", L"ab", L"ab", L"ab"), L"[   ab|ab   |000ab]"},
      {"precision", Format(L"%.2s|%.2S", L"abcdef", "uvwxyz"), L"ab|uv"},
      {"char padding", Format(L"[%3c]", L'q'), L"[  q]"},
      {"null", Format(L"%s|%S|%hs|%ls", kNullW, kNullA, kNullA, kNullW), L"(null)|(null)|(null)|(null)"},
  });
  // Narrowing goes back through the ANSI code page, and a character with no mapping there, such as
  // U+4E2D, becomes '?'.
  ExpectAll<char>({
      {"s is narrow in a narrow format", Format("%s", "narrow"), "narrow"},
      {"S is wide in a narrow format", Format("%S", L"wide"), "wide"},
      {"S narrows by the ANSI code page", Format("%S", L"\u00E4\u20AC"), "\xE4\x80"},
      {"unmappable becomes ?", Format("%S", L"a\u4E2Db"), "a?b"},
      {"hs, ls", Format("%hs|%ls", "a", L"b"), "a|b"},
      {"c, C", Format("%c%C%lc", 'x', L'\u20AC', L'y'), "x\x80y"},
      {"null", Format("%s|%S", kNullA, kNullW), "(null)|(null)"},
  });
}

// Precision bounds how far the argument is read: %.2 reads exactly two characters, so these
// unterminated buffers are safe to pass.
TEST(WinFormat, PrecisionNeverReadsPastTheLimit) {
  const char narrow[2] = {'a', 'b'};  // not terminated
  const wchar_t wide[2] = {L'c', L'd'};
  EXPECT_EQ(Format(L"%.2S%.2s", narrow, wide), L"abcd");
  EXPECT_EQ(Format("%.2s%.2S", narrow, wide), "abcd");
}

TEST(WinFormat, OddConversionsAreHarmless) {
  int written = 7;
  EXPECT_EQ(Format(L"a%nb%d", &written, 3), L"ab3");  // %n takes its pointer and writes nothing
  EXPECT_EQ(written, 7);
  // The unknown %y is copied through as text and consumes no argument, which is why %d still
  // receives 1.
  ExpectAll<wchar_t>({
      {"unknown conversion stays", Format(L"%y|%d", 1), L"%y|1"},
      {"trailing percent", Format(L"100%"), L"100%"},
      {"null format", Format(static_cast<const wchar_t*>(nullptr)), L""},
  });
}

// Inserts are read by slot number, not by where they appear, and a slot that no insert references
// is still read as pointer-sized so the slots after it line up. In the star row, %1!*.*s! takes
// width 4 from slot 1, precision 2 from slot 2 and the string "Bill" from slot 3, giving "  Bi".
// %5!*s! then takes width 6 from slot 5 and the string from slot 6, giving "  Bill". A reference
// beyond count, an unknown insert format, or a "!" with no closing "!" stays as literal text.
TEST(WinFormat, MessageInsertsFromVaList) {
  ExpectAll<wchar_t>({
      {"plain insert", Message(1, L"Hello %1.", L"World"), L"Hello World."},
      {"d", Message(1, L"%1!d! items", 42), L"42 items"},
      {"padded d", Message(1, L"[%1!5d!]", 42), L"[   42]"},
      {"c", Message(2, L"%1 %2!c!", L"x", L'y'), L"x y"},
      {"s and S", Message(2, L"%1!s!/%2!S!", L"wide", "\xE4"), L"wide/\u00E4"},
      {"64-bit", Message(2, L"%1!I64d! %2", std::numeric_limits<int64_t>::min(), L"z"), L"-9223372036854775808 z"},
      {"read in number order", Message(2, L"%2!d! then %1", L"a", 5), L"5 then a"},
      {"repeated insert", Message(1, L"%1-%1", L"r"), L"r-r"},
      {"unreferenced slot is pointer-size", Message(3, L"%1 %3!d!", L"x", static_cast<void*>(nullptr), 77), L"x 77"},
      {"stars take width and precision first", Message(6, L"[%1!*.*s!] %4 [%5!*s!]", 4, 2, L"Bill", L"Bob", 6, L"Bill"),
       L"[  Bi] Bob [  Bill]"},
      {"escapes", Message(0, L"a%nb%%c%.%!%t%r"), L"a\r\nb%c.!\t\r"},
      {"%0 ends the message", Message(1, L"end%0%1"), L"end"},
      {"null string insert", Message(1, L"<%1>", kNullW), L"<(null)>"},
      {"missing insert stays", Message(1, L"%1 and %2!d! and %3", L"one"), L"one and %2!d! and %3"},
      {"unknown insert format stays", Message(1, L"%1!y! %1", L"v"), L"%1!y! v"},
      {"unclosed bang is text", Message(1, L"%1!d", L"v"), L"v!d"},
      {"two-digit insert", Message(10, L"%10", kNullW, kNullW, kNullW, kNullW, kNullW, kNullW, kNullW, kNullW, kNullW, L"ten"),
       L"ten"},
  });
  // A count of -1 sets no bound, so every %N in the format is read from the va_list.
  ExpectAll<char>({
      {"narrow default is narrow", MessageA(2, "%1=%2!d!", "key", 3), "key=3"},
      {"narrow S is wide", MessageA(1, "%1!S!", L"\u20AC"), "\x80"},
      {"count -1 trusts the format", MessageA(-1, "%1%2", "a", "b"), "ab"},
  });
}

// Inserts come from a vector of strings rather than a va_list: %2!d! and %2!5d! print the "42"
// text with the requested width. %3 lies beyond the two strings and stays literal, and an empty
// vector leaves %1 untouched.
TEST(WinFormat, MessageInsertsFromStrings) {
  const std::vector<std::wstring> inserts = {L"box", L"42"};
  ExpectAll<wchar_t>({
      {"text and number", amwin::FormatMessageStrings(L"%1 has %2!d! items", inserts), L"box has 42 items"},
      {"number padded", amwin::FormatMessageStrings(L"[%2!5d!|%1!-5s!]", inserts), L"[   42|box  ]"},
      {"missing insert", amwin::FormatMessageStrings(L"%1 %3", inserts), L"box %3"},
      {"escapes", amwin::FormatMessageStrings(L"%1%n%%", inserts), L"box\r\n%"},
      {"no inserts", amwin::FormatMessageStrings(L"%1", {}), L"%1"},
  });
}

}  // namespace
