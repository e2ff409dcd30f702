// Names of the table compared without regard to case give the same answers in any locale of the host process (a
// host that never calls setlocale runs in "C").
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>

#include "fileclassify/NoCaseLess.h"

namespace {

class NoCaseTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    m_saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr) << GetParam();
  }
  void TearDown() override { std::setlocale(LC_CTYPE, m_saved.c_str()); }
  std::string m_saved;
};

TEST_P(NoCaseTest, LettersOfEveryScriptFoldTheSameInEveryLocale) {
  const struct {
    std::wstring upper;
    std::wstring lower;
  } cases[] = {
      {L"WORD", L"word"},
      {L".\u00C4RGER", L".\u00E4rger"},           // .ÄRGER
      {L"\u0394\u039F\u039A", L"\u03B4\u03BF\u03BA"},  // ΔΟΚ
      {L"\u0416\u0423\u041A", L"\u0436\u0443\u043A"},  // ЖУК
  };
  std::map<std::wstring, int, NoCaseLess> names;
  for (const auto& c : cases) names[c.upper] = 1;
  for (const auto& c : cases) {
    const std::string shown(c.lower.begin(), c.lower.end());
    EXPECT_TRUE(EqualNoCase(c.upper, c.lower)) << shown;
    EXPECT_EQ(ToLowerText(c.upper), c.lower) << shown;
    EXPECT_EQ(ToUpperText(c.lower), c.upper) << shown;
    EXPECT_EQ(names.count(c.lower), 1u) << shown;
  }
  EXPECT_FALSE(EqualNoCase(L"\u00C4", L"a"));
}

INSTANTIATE_TEST_SUITE_P(Locales, NoCaseTest, ::testing::Values("C", "C.UTF-8"));

}  // namespace
