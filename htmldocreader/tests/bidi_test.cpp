// Right-to-left override spans: which bytes are reversed, stray and unclosed marks, and multi-byte characters
// kept whole.
#include <gtest/gtest.h>

#include <string>

#include "htmldocreader/BidiOverrides.h"

namespace {

const std::string R = "\xE2\x80\xAE";  // RIGHT-TO-LEFT OVERRIDE
const std::string P = "\xE2\x80\xAC";  // POP DIRECTIONAL FORMATTING

struct BidiCase {
  std::string text;
  std::string stripped;
};

class BidiTable : public testing::TestWithParam<BidiCase> {};

TEST_P(BidiTable, Strips) { EXPECT_EQ(BidiOverrides::Strip(GetParam().text), GetParam().stripped); }

INSTANTIATE_TEST_SUITE_P(
    Spans, BidiTable,
    testing::Values(BidiCase{"plain", "plain"}, BidiCase{"ab", "ab"}, BidiCase{"", ""},
                    BidiCase{"ab" + R + "cde" + P + "fg", "abedcfg"},
                    BidiCase{R + "abc", "cba"},                                   // unclosed: to the end
                    BidiCase{"ab" + P + "cd", "abcd"},                            // stray pop dropped
                    BidiCase{"x" + R + "ab" + R + "cd" + P + "ef" + P + "y", "xfedcbay"},  // nested: once, whole
                    BidiCase{R + "ab" + P + "-" + R + "cd" + P, "ba-dc"},
                    BidiCase{"a" + P + R + "bc" + P + "d", "acbd"},
                    // Cyrillic stays whole: each two-byte letter moves as one.
                    BidiCase{R + "\xD0\x9C\xD0\xB8\xD1\x80" + P, "\xD1\x80\xD0\xB8\xD0\x9C"},
                    // A stray continuation byte moves alone.
                    BidiCase{R + "a\x80\xC3\xA9" + P, "\xC3\xA9\x80" "a"},
                    // A mark that only forms once the marks inside it are gone is removed too.
                    BidiCase{"\xE2" + P + "\x80\xAE" "z", "z"}));

TEST(Bidi, NeedsPassOnlyForMarksOrZeroBytes) {
  EXPECT_FALSE(BidiOverrides::NeedsPass("plain \xC3\xA9"));
  EXPECT_TRUE(BidiOverrides::NeedsPass("a" + R));
  EXPECT_TRUE(BidiOverrides::NeedsPass(P));
  EXPECT_TRUE(BidiOverrides::NeedsPass(std::string("a\0b", 3)));
  EXPECT_FALSE(BidiOverrides::NeedsPass("a\xE2\x80"));  // a mark cut short
  EXPECT_FALSE(BidiOverrides::NeedsPass("\xE2\x80\xAD\xE2\x80\xAB"));  // other marks
  // Texts are looked at eight bytes at a time: a mark or a zero byte is found at every offset, across the
  // boundaries too, behind a curly quote (whose first byte is a mark's) or not.
  for (const std::string& found : {R, P, std::string(1, '\0')}) {
    for (size_t at = 0; at < 20; ++at) {
      for (const std::string& before : {std::string(), std::string("\xE2\x80\x99")}) {
        std::string text = std::string(at, 'x') + before + found + std::string(9, 'y');
        EXPECT_TRUE(BidiOverrides::NeedsPass(text)) << at << " " << before.size() << " " << found.size();
        text.replace(at + before.size(), found.size(), std::string(found.size(), 'z'));
        EXPECT_FALSE(BidiOverrides::NeedsPass(text)) << at << " " << before.size() << " " << found.size();
      }
    }
  }
}

}  // namespace
