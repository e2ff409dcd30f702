// Short dates in the user's locale and the locale taken from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win/ShortDate.h"

namespace {

// A short date as the user's locale writes it, with the year in full as Windows shows it; no locale (or "C")
// is the US form.
TEST(ShortDate, ShortDateFollowsTheUsersLocale) {
  const SYSTEMTIME kLateOnTheDay{2030, 3, 4, 7, 23, 59, 59, 0};  // Thursday 7 March 2030, 23:59:59
  struct Case {
    const char* locale;
    const wchar_t* want;
  };
  const Case cases[] = {
      {"en_US.UTF-8", L"3/7/2030"}, {"de_DE.UTF-8", L"07.03.2030"}, {"en_GB", L"07/03/2030"},
      {"C", L"3/7/2030"},           {"", L"3/7/2030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(amwin::FormatShortDate(kLateOnTheDay, c.locale), c.want);
  }
}

TEST(ShortDate, UserTimeLocaleComesFromTheEnvironment) {
  struct Case {
    const char* all;
    const char* time;
    const char* lang;
    const char* want;
  };
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"},
      {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8"},
      {"", "", "de_AT", "de_AT"},
      {nullptr, nullptr, nullptr, ""},
  };
  const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (had[i]) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.all, c.time, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) unsetenv(names[i]);
      else setenv(names[i], values[i], 1);
    }
    EXPECT_EQ(amwin::UserTimeLocale(), c.want);
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

}  // namespace
