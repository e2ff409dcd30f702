// The ANSI code page conversions and the byte-order marks.
#include <gtest/gtest.h>

#include "family/qelplatform/CharacterEncoding.h"
#include "family/qelplatform/StringUtil.h"

namespace {

// Each case is checked in both directions and through both overloads, the string one and the
// C-string one, so the two overloads must agree.
TEST(StringUtilTest, ConvertsThroughWindows1252) {
  struct Case {
    std::wstring wide;
    std::string narrow;
  };
  const Case roundTrips[] = {
      {L"plain", "plain"},
      {L"Gr\u00fc\u00dfe \u20ac\u2019", "Gr\xfc\xdf" "e \x80\x92"},
      {L"", ""},
  };
  for (const Case& c : roundTrips) {
    EXPECT_EQ(StringUtil::WideToNarrow(c.wide), c.narrow);
    EXPECT_EQ(StringUtil::WideToNarrow(c.wide.c_str()), c.narrow);
    EXPECT_EQ(StringUtil::NarrowToWide(c.narrow), c.wide);
    EXPECT_EQ(StringUtil::NarrowToWide(c.narrow.c_str()), c.wide);
  }
  // Only the wide-to-narrow direction is lossy: a character with no single-byte form comes out as
  // '?', and its neighbours are kept.
  EXPECT_EQ(StringUtil::WideToNarrow(L"a\u4e2db"), "a?b");
  // The casts select the pointer overloads. A null pointer gives an empty result in either
  // direction.
  EXPECT_EQ(StringUtil::WideToNarrow(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(StringUtil::NarrowToWide(static_cast<const char*>(nullptr)), L"");
}

TEST(CharacterEncodingTest, RecognisesByteOrderMarks) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CharacterEncoding::UTF8ByteOrderMark),
                        CharacterEncoding::UTF8ByteOrderMarkLen),
            "\xEF\xBB\xBF");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CharacterEncoding::UNICODEByteOrderMark),
                        CharacterEncoding::UNICODEByteOrderMarkLen),
            "\xFF\xFE");
  struct Case {
    std::string data;
    CharacterEncoding::Encoding encoding;
    size_t markLength;
  };
  // Only a complete mark counts: two of the three UTF-8 bytes, or the reversed FF/FE pair, give
  // Unknown and a length of 0. The std::string for the UTF-16 case is built from a C string, so it
  // stops at the embedded NUL and holds three bytes.
  const Case cases[] = {
      {"\xEF\xBB\xBFtext", CharacterEncoding::UTF8, 3},
      {"\xEF\xBB\xBF", CharacterEncoding::UTF8, 3},
      {"\xEF\xBB", CharacterEncoding::Unknown, 0},
      {"\xFF\xFEt\0", CharacterEncoding::UNICODE_LE, 2},
      {"\xFE\xFF", CharacterEncoding::Unknown, 0},
      {"plain", CharacterEncoding::Unknown, 0},
      {"", CharacterEncoding::Unknown, 0},
  };
  for (const Case& c : cases) {
    // Streaming c.data labels a failure with the bytes that caused it.
    EXPECT_EQ(CharacterEncoding::detect(c.data.data(), c.data.size()), c.encoding) << c.data;
    EXPECT_EQ(CharacterEncoding::byteOrderMarkLength(c.data.data(), c.data.size()), c.markLength) << c.data;
  }
  // A null buffer is refused even when a nonzero length is passed.
  EXPECT_FALSE(CharacterEncoding::hasUTF8ByteOrderMark(nullptr, 3));
}

}  // namespace
