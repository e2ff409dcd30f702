// Wide <-> 8-bit conversion by charset name: the ANSI default, UTF-8, Latin-1 and charsets nobody knows.
#include <gtest/gtest.h>

#include <string>

#include "family/bytebuf/TextConvert.h"
#include "platform/win/WinError.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

std::string Str(const CBufferEx<char>& b) { return std::string(b.GetData(), b.GetLength()); }
std::wstring WStr(const CBufferEx<wchar_t>& b) { return std::wstring(b.GetData(), b.GetLength()); }

TEST(TextConvert, ByCharset) {
  struct Case {
    const char* charset;
    std::wstring wide;
    std::string bytes;
  };
  const Case cases[] = {
      {"", L"\x20AC" L"5 caf\x00E9", "\x80" "5 caf\xE9"},  // ANSI: Windows-1252, euro sign at 0x80
      {"utf-8", L"\x20AC" L"5 caf\x00E9", "\xE2\x82\xAC" "5 caf\xC3\xA9"},
      {"UTF-8", L"\x4E2D\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"iso-8859-1", L"caf\x00E9\x0080", "caf\xE9\x80"},  // 0x80 is a C1 control in Latin-1
      {"utf-8", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},  // zero elements survive both ways
  };
  for (const Case& c : cases) {
    const CBufferEx<wchar_t> wide(c.wide);
    const CBufferEx<char> bytes(c.bytes);
    EXPECT_EQ(Str(W2AEX(wide, c.charset)), c.bytes) << c.charset;
    EXPECT_EQ(WStr(A2WEX(bytes, c.charset)), c.wide) << c.charset;
  }
}

TEST(TextConvert, CallShapes) {
  EXPECT_EQ(Str(W2AEX(L"abc")), "abc");
  EXPECT_EQ(Str(W2AEX(L"abcdef", 2, "utf-8")), "ab");
  EXPECT_EQ(WStr(A2WEX("\x93q\x94")), L"\x201Cq\x201D");
  EXPECT_EQ(WStr(A2WEX("\x85", 1, "")), L"\x2026");  // one ANSI byte at a time, as the HTML decoder does
  EXPECT_TRUE(W2AEX(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(A2WEX(static_cast<const char*>(nullptr), "utf-8").IsEmpty());
  EXPECT_TRUE(A2WEX("abc", -1, "utf-8").IsEmpty());
}

TEST(TextConvert, UnmappableBecomesSubstitute) {
  EXPECT_EQ(Str(W2AEX(L"a\x4E2D" L"b", "iso-8859-1")), "a?b");
  EXPECT_EQ(Str(W2AEX(L"a\x4E2D" L"b", "")), "a?b");
}

TEST(TextConvert, UnknownCharsetKeepsTheTextAsAnsi) {
  SetLastError(0);
  EXPECT_EQ(WStr(A2WEX("caf\xE9", "x-no-such-charset")), L"caf\x00E9");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(Str(W2AEX(L"caf\x00E9", "x-no-such-charset")), "caf\xE9");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  A2WEX("caf\xE9", "utf-8");
  EXPECT_EQ(GetLastError(), 0u);  // a known charset leaves the last error alone
}

}  // namespace AM_UNITY_ID
}  // namespace
