// Character references and URL unescaping: the decoder's table of forms, and the URL decoding with its repeated
// passes, including the empty decodings and the pass limit.
#include <gtest/gtest.h>

#include <string>

#include "htmldocreader/CParserResults.h"
#include "htmldocreader/amHTMLCharDecoder.h"
#include "htmldocreader/amHTMLTag.h"
#include "htmldocreader/amParseBudget.h"

namespace {

struct DecodeCase {
  std::string input;
  bool decodes;
  std::string output;
  int used;
};

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesBytesAndLength) {
  const DecodeCase& c = GetParam();
  CBufferEx<char> out("junk");
  int used = -1;
  bool ok = amHTMLCharDecoder::Instance().Decode(CBufferEx<char>(c.input.data(), int(c.input.size())), out, used);
  EXPECT_EQ(ok, c.decodes) << c.input;
  EXPECT_EQ(std::string(out.View()), c.output) << c.input;
  if (ok) {
    EXPECT_EQ(used, c.used) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeTable,
    testing::Values(
        DecodeCase{"&amp;", true, "&", 5}, DecodeCase{"&amp", true, "&", 4}, DecodeCase{"&amp x", false, "", 0},
        DecodeCase{"&lt;b", true, "<", 4}, DecodeCase{"&nbsp;", true, " ", 6}, DecodeCase{"&shy;", true, "", 5},
        DecodeCase{"&euro;", true, "\xE2\x82\xAC", 6}, DecodeCase{"&eacute;", true, "\xC3\xA9", 8},
        DecodeCase{"&Eacute;", true, "\xC3\x89", 8}, DecodeCase{"&AMP;", false, "", 0},
        DecodeCase{"&sup2;", false, "", 0}, DecodeCase{"&frac12;", false, "", 0},
        DecodeCase{"&thetasym;", false, "", 0}, DecodeCase{"&alefsym;", true, "\xE2\x84\xB5", 9},
        DecodeCase{"&bogus;", false, "", 0}, DecodeCase{"&;", false, "", 0}, DecodeCase{"&", false, "", 0},
        DecodeCase{"&1;", false, "", 0}, DecodeCase{"x&amp;", false, "", 0},
        // Numeric: decimal and hexadecimal, the ';' optional, values cut to 16 bits.
        DecodeCase{"&#65;", true, "A", 5}, DecodeCase{"&#65", true, "A", 4}, DecodeCase{"&#65x", true, "A", 4},
        DecodeCase{"&#x41;", true, "A", 6}, DecodeCase{"&#X41", true, "A", 5}, DecodeCase{"&#xe9;", true, "\xC3\xA9", 6},
        DecodeCase{"&#233;", true, "\xC3\xA9", 6}, DecodeCase{"&#150;", true, "\xE2\x80\x93", 6},
        DecodeCase{"&#128;", true, "\xC2\x80", 6}, DecodeCase{"&#129;", true, "\xC2\x81", 6},
        DecodeCase{"&#141;", true, "\xC2\x8D", 6}, DecodeCase{"&#159;", true, "\xC5\xB8", 6},
        DecodeCase{"&#x1F600;", true, "\xEF\x98\x80", 9}, DecodeCase{"&#65601;", true, "A", 8},
        DecodeCase{"&#0;", true, "", 4}, DecodeCase{"&#65536;", true, "", 8},
        DecodeCase{"&#xD800;", true, "\xEF\xBF\xBD", 8}, DecodeCase{"&#57343;", true, "\xEF\xBF\xBD", 8},
        DecodeCase{"&#4294967361;", true, "A", 13},  // 2^32 + 65 wraps to 65
        DecodeCase{"&#;", false, "", 0}, DecodeCase{"&#x;", false, "", 0}, DecodeCase{"&#xZ1", false, "", 0},
        DecodeCase{"&#x", false, "", 0},
        // Percent escapes.
        DecodeCase{"%41", true, "A", 3}, DecodeCase{"%4a", true, "J", 3}, DecodeCase{"%e9", true, "\xC3\xA9", 3},
        DecodeCase{"%00", true, "", 3}, DecodeCase{"%4", false, "", 0}, DecodeCase{"%g1", false, "", 0},
        DecodeCase{"%", false, "", 0}));

std::vector<std::string> UrlsOf(const std::string& text) {
  CParserResults results(100);
  amHTMLTag::DecodeUrl(text, &results);
  std::vector<std::string> urls;
  for (int i = 0; i < results.GetURLCount(); ++i) urls.emplace_back(results.GetURL(i).View());
  return urls;
}

struct UrlCase {
  std::string input;
  std::string url;
};

class UrlTable : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlTable, DecodesToOneUrl) {
  EXPECT_EQ(UrlsOf(GetParam().input), std::vector<std::string>{GetParam().url}) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UrlTable,
    testing::Values(UrlCase{"A%3A%2FB", "a:/b"}, UrlCase{"%2541", "a"}, UrlCase{"%252541", "a"},
                    UrlCase{"http://x/?a=1&amp;b=2", "http://x/?a=1&b=2"},
                    UrlCase{"HTTP://EXAMPLE.COM/Path", "http://example.com/path"},
                    // Only the first byte of a multi-byte decoding is kept.
                    UrlCase{"x%e9y", "x\xC3y"},
                    // Decodings that give nothing append nothing.
                    UrlCase{"a%00b", "ab"}, UrlCase{"a&#0;b", "ab"}, UrlCase{"a&shy;b", "ab"},
                    UrlCase{"a&#65536;b", "ab"}, UrlCase{"100%", "100%"}, UrlCase{"a&b", "a&b"}));

TEST(DecodeUrl, StopsAfterSixteenPasses) {
  // Each pass turns one "25" into '%': 20 of them need 21 passes, so after 16 the text still holds escapes.
  std::string text = "%";
  for (int i = 0; i < 20; ++i) text += "25";
  text += "41";
  std::vector<std::string> urls = UrlsOf(text);
  ASSERT_EQ(urls.size(), 1u);
  std::string expected = "%";
  for (int i = 0; i < 4; ++i) expected += "25";
  EXPECT_EQ(urls[0], expected + "41");
}

TEST(DecodeUrl, StopsPassingOverALongUrlOnceTheBudgetIsSpent) {
  // A URL longer than one share of work between looks at the clock, under a budget already spent: the first pass
  // finds the time up, and the URL is kept with one level undone.
  const std::string tail(amParseBudget::kWorkPerCheck, 'x');
  CThreadTime time;
  const int32_t noTime = 0;
  amParseBudget budget(time, noTime);
  CParserResults results(100);
  amHTMLTag::DecodeUrl("%252541" + tail, &results, &budget);
  ASSERT_EQ(results.GetURLCount(), 1);
  EXPECT_EQ(std::string(results.GetURL(0).View()), "%2541" + tail);
}

TEST(DecodeUrl, MegabyteOfEscapesFinishes) {
  std::string text(1 << 20, '5');
  for (size_t i = 0; i < text.size(); i += 2) text[i] = '2';
  text = "%" + text + "41";
  std::vector<std::string> urls = UrlsOf(text);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_GT(urls[0].size(), (1u << 20) - 40);
}

}  // namespace
