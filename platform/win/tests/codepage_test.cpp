// Code page and charset conversion: the ANSI table, Windows length rules, ICU charsets.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

namespace {

TEST(CodePage, AnsiRoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::wstring wide = amwin::NarrowToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  bool lossy = true;
  EXPECT_EQ(amwin::WideToNarrow(wide, CP_ACP, &lossy), all);
  EXPECT_FALSE(lossy);
}

TEST(CodePage, AnsiHighControlRange) {
  struct Case {
    unsigned char byte;
    wchar_t wide;
  };
  const Case cases[] = {
      {0x80, L'\x20AC'}, {0x81, L'\x0081'}, {0x8A, L'\x0160'}, {0x8D, L'\x008D'}, {0x8F, L'\x008F'},
      {0x90, L'\x0090'}, {0x93, L'\x201C'}, {0x9D, L'\x009D'}, {0x9F, L'\x0178'}, {0xA0, L'\x00A0'},
      {0xE9, L'\x00E9'}, {0xFF, L'\x00FF'},
  };
  for (const Case& c : cases) {
    const std::string narrow(1, static_cast<char>(c.byte));
    EXPECT_EQ(amwin::NarrowToWide(narrow), std::wstring(1, c.wide)) << int(c.byte);
    EXPECT_EQ(amwin::WideToNarrow(std::wstring(1, c.wide)), narrow) << int(c.byte);
  }
}

TEST(CodePage, UnmappableBecomesQuestionMark) {
  bool lossy = false;
  EXPECT_EQ(amwin::WideToNarrow(L"a\x4E2D" L"b", CP_ACP, &lossy), "a?b");
  EXPECT_TRUE(lossy);
  std::string out;
  lossy = false;
  ASSERT_TRUE(amwin::WideToCharset(L"x\x20AC", "iso-8859-1", out, &lossy));
  EXPECT_EQ(out, "x?");
  EXPECT_TRUE(lossy);
}

TEST(CodePage, CharsetsByName) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {"utf-8", "\xC3\xA4\xF0\x9F\x98\x80", L"\x00E4\x1F600"},
      {"UTF8", "\xE2\x82\xAC", L"\x20AC"},
      {"iso-8859-1", "\x80\xE4", L"\x0080\x00E4"},
      {"iso-8859-15", "\xA4", L"\x20AC"},
      {"windows-1252", "\x80", L"\x20AC"},
      {"", "\x80", L"\x20AC"},
      {"koi8-r", "\xC1", L"\x0430"},
      {"shift_jis", "\x82\xA0", L"\x3042"},
      {"utf-16le", std::string("A\0\x3D\xD8\x00\xDE", 6), L"A\x1F600"},
  };
  for (const Case& c : cases) {
    std::wstring wide;
    ASSERT_TRUE(amwin::CharsetToWide(c.bytes, c.charset, wide)) << c.charset;
    EXPECT_EQ(wide, c.wide) << c.charset;
    std::string back;
    ASSERT_TRUE(amwin::WideToCharset(c.wide, c.charset, back)) << c.charset;
    EXPECT_EQ(back, c.bytes) << c.charset;
  }
  std::wstring dummy;
  EXPECT_FALSE(amwin::CharsetToWide("x", "no-such-charset-x1", dummy));
  EXPECT_FALSE(amwin::IsKnownCharset("no-such-charset-x1"));
  EXPECT_TRUE(amwin::IsKnownCharset("gb2312"));
}

TEST(CodePage, WindowsLengthRules) {
  wchar_t buf[8];
  // -1 counts the terminator, and so does the result.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 8), 4);
  EXPECT_STREQ(buf, L"abc");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, buf, 8), 3);

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, buf, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Strict UTF-8 refuses a broken sequence; lenient substitutes.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, buf, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, buf, 8), 2);
  EXPECT_EQ(buf[1], L'\xFFFD');

  char out[8];
  BOOL usedDefault = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\x4E2D", 2, out, 8, "#", &usedDefault), 2);
  EXPECT_EQ(std::string(out, 2), "a#");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  // UTF-8 takes no default character, as on Windows.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"x", 1, out, 8, "?", nullptr), 0);
}

}  // namespace
