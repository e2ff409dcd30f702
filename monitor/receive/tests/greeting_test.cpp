// The greeting preview of the SMTP properties page: its lines, and its date against date(1) in zones with
// whole, half-hour and +13 offsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "monitor/receive/GreetingPreview.h"
#include "platform/win/Utf8.h"

namespace {

// Runs date(1) in the given zone with the C locale and the greeting's date format. It returns
// "date failed" when the pipe or the read fails, so the comparison then fails with a readable
// value.
std::string DateCommand(const char* zone, time_t when) {
  std::string command = std::string("TZ=") + zone + " LC_ALL=C date -d @" + std::to_string(when) +
                        " '+%a, %d %b %Y %H:%M:%S %z'";
  // pclose closes the pipe on both returns.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  char line[128] = {};
  if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr) {
    return "date failed";
  }
  // The trailing newline from date is stripped so the text compares equal to the preview's date.
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(GreetingPreview, DateMatchesDateInEveryZone) {
  const char* const zones[] = {"Europe/London", "Asia/Kolkata", "America/St_Johns", "Pacific/Tongatapu",
                               "Pacific/Kiritimati", "America/Los_Angeles"};
  // Winter and summer instants, one just before a day and year change in the far-east zones.
  const time_t instants[] = {1733961600, 1719835199, 1735645500};
  for (const char* zone : zones) {
    // TZ is set and tzset called so that GreetingDate, which uses the process's local time, works
    // in the same zone that the date command is given.
    setenv("TZ", zone, 1);
    tzset();
    for (time_t when : instants) {
      EXPECT_EQ(amwin::ToUtf8(GreetingDate(when).GetStdString()), DateCommand(zone, when)) << zone << " " << when;
    }
  }
}

// An empty greeting gives one "220 " line. Otherwise the host line takes "220-", each greeting
// line takes "220-" except the last, which takes "220 ", and every line ends with CR LF. For
// example, "A\r\nB" gives three lines.
TEST(GreetingPreview, LinesAndPrefixes) {
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  const time_t when = 1733961600;
  const CString date = GreetingDate(when);
  struct Case {
    const wchar_t* text;
    CString expected;
  };
  const Case cases[] = {
      {L"", L"220 mx.example: ESMTP ready at " + date + L"\r\n"},
      {L"Welcome", L"220-mx.example: ESMTP ready at " + date + L"\r\n220 Welcome\r\n"},
      {L"A\r\nB", L"220-mx.example: ESMTP ready at " + date + L"\r\n220-A\r\n220 B\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildGreetingPreview(L"mx.example", c.text, when), c.expected);
  }
}

TEST(GreetingPreview, HostNameIsTheResolversNameForTheMachine) {
  // Runs hostname -f and falls back to plain hostname when it fails; the first output line,
  // without its newline, is the expected name.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen("hostname -f 2>/dev/null || hostname", "r"), pclose);
  char line[256] = {};
  ASSERT_TRUE(pipe && fgets(line, sizeof line, pipe.get()) != nullptr);
  std::string expected(line);
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(amwin::ToUtf8(GreetingHostName().GetStdString()), expected);
}

}  // namespace
