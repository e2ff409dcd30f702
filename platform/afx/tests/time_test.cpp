// CTime, CTimeSpan, COleDateTime and COleDateTimeSpan: conversions from and to calendar fields, Windows
// times and variant dates, arithmetic, and formatting with English names.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/afx/COleDateTime.h"
#include "platform/afx/CException.h"
#include "platform/afx/CTime.h"

namespace {

// Runs a test under a POSIX zone rule (no zone database needed) and restores the zone afterwards.
class ZoneScope {
 public:
  // Saves whether TZ was set, and its value, before replacing it. tzset makes the C library reread
  // TZ at once, so conversions in the test use this rule rather than an earlier cached zone.
  explicit ZoneScope(const char* zone) {
    const char* old = getenv("TZ");
    m_hadOld = old != nullptr;
    if (m_hadOld) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the saved TZ, or removes TZ when none was set, then calls tzset again so later tests
  // see the process's own zone.
  ~ZoneScope() {
    if (m_hadOld) setenv("TZ", m_old.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  // Kept apart from m_old so the destructor can tell "TZ was unset" from "TZ held a value".
  bool m_hadOld = false;
  std::string m_old;
};

// POSIX rule: standard time 5 hours behind UTC; daylight time from the second Sunday of March
// (M3.2.0) to the first Sunday of November (M11.1.0).
const char* const kEastern = "EST5EDT,M3.2.0,M11.1.0";

// Local fields map to a UTC instant through the zone rule. For example, 2024-01-15 12:00 EST is
// 17:00 UTC: 1705338000 = 19737 days × 86400 + 61200 s, and 61200 s is 17 h.
TEST(CTimeTest, FieldsAndInstantsUnderAZoneRule) {
  ZoneScope zone(kEastern);
  struct Case {
    int y, mo, d, h, mi, s;
    time_t expected;
    int dayOfWeek;
  };
  // GetDayOfWeek counts from Sunday = 1, so Monday is 2 and Thursday is 5. The July case shows the
  // daylight offset: 1720108800 is 16:00 UTC, which is 12:00 EDT, four hours back.
  const Case cases[] = {
      {2024, 1, 15, 12, 0, 0, 1705338000, 2},   // standard time, Monday
      {2024, 7, 4, 12, 0, 0, 1720108800, 5},    // daylight-saving time, Thursday
      {2024, 2, 29, 8, 45, 30, 1709214330, 5},  // leap day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetTime(), c.expected);
    EXPECT_EQ(t.GetYear(), c.y);
    EXPECT_EQ(t.GetMonth(), c.mo);
    EXPECT_EQ(t.GetDay(), c.d);
    EXPECT_EQ(t.GetHour(), c.h);
    EXPECT_EQ(t.GetMinute(), c.mi);
    EXPECT_EQ(t.GetSecond(), c.s);
    EXPECT_EQ(t.GetDayOfWeek(), c.dayOfWeek);
    // The SYSTEMTIME round trip must give back the same instant.
    SYSTEMTIME st;
    ASSERT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(CTime(st), t);
  }
  // A day past the month's end rolls over; fields out of range are refused.
  EXPECT_EQ(CTime(2023, 2, 30, 0, 0, 0), CTime(2023, 3, 2, 0, 0, 0));
  // Month 13 throws although 30 February rolled over into March, so of the fields tried here only
  // the day may pass its range.
  EXPECT_THROW(CTime(2024, 13, 1, 0, 0, 0), CInvalidArgException);
  EXPECT_THROW(CTime(1899, 12, 31, 0, 0, 0), CInvalidArgException);
  EXPECT_THROW(CTime(2024, 1, 1, 24, 0, 0), CInvalidArgException);
}

// A FILETIME counts 100 ns ticks from 1601-01-01 UTC. 11644473600 is the number of seconds from
// 1601 to 1970.
TEST(CTimeTest, WindowsTimesConvert) {
  ZoneScope zone(kEastern);
  // FILETIME is UTC: 2024-02-29 13:45:30 UTC.
  ULONGLONG ticks = (1709214330ull + 11644473600ull) * 10000000ull;
  // The low 32 bits go first (dwLowDateTime), then the high 32 bits.
  FILETIME ft = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // A FILETIME holds no zone, so the instant matches the leap-day case above: 08:45:30 EST is
  // 13:45:30 UTC.
  EXPECT_EQ(CTime(ft).GetTime(), 1709214330);
  // SYSTEMTIME order is year, month, day of week, day, and so on, so this is 1800-01-01.
  SYSTEMTIME old = {1800, 1, 0, 1, 0, 0, 0, 0};
  // The SYSTEMTIME constructor gives 0 here instead of throwing as the field constructor does.
  EXPECT_EQ(CTime(old).GetTime(), 0);  // before 1900
}

// winter is Friday 2024-02-09 08:05:07 EST. %j gives 040 (31 + 9). %U gives 05 because the
// Sunday-first week 1 starts on Jan 7 and week 5 on Feb 4. %W gives 06 because Mon Jan 1 starts
// week 1 and Feb 5 starts week 6. %u counts Monday as 1 and %w counts Sunday as 0.
TEST(CTimeTest, FormatUsesEnglishNamesAndWindowsFlags) {
  ZoneScope zone(kEastern);
  CTime winter(2024, 2, 9, 8, 5, 7);
  CTime summer(2021, 7, 4, 15, 0, 0);
  struct Case {
    const CTime* time;
    const wchar_t* format;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {&winter, L"%Y-%m-%d %H:%M:%S", L"2024-02-09 08:05:07"},
      {&winter, L"%#d/%#m/%y %#H:%#M", L"9/2/24 8:5"},
      {&winter, L"%a %A %b %B", L"Fri Friday Feb February"},
      {&winter, L"%I %p, day %j", L"08 AM, day 040"},
      {&winter, L"%c|%x|%X", L"02/09/24 08:05:07|02/09/24|08:05:07"},
      {&winter, L"%#x", L"Friday, February 9, 2024"},
      {&winter, L"%z %Z", L"-0500 EST"},
      {&summer, L"%z %Z %I %p", L"-0400 EDT 03 PM"},
      {&winter, L"100%% %Q %", L"100% %Q %"},  // unknown codes and a lone % stay as written
      {&winter, L"%e|%u|%w|%U|%W", L" 9|5|5|05|06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.time->Format(c.format), c.expected) << c.format;
  }
  // FormatGmt shifts by the zone offset: 08:05 EST + 5 h = 13:05, with a zero offset.
  EXPECT_EQ(winter.FormatGmt(L"%H:%M %z"), L"13:05 +0000");
}

// Mon 2024-12-30 falls in ISO week 1 of 2025, the week that holds Thursday Jan 2. Sun 2021-01-03
// belongs to the week starting Mon 2020-12-28, which is ISO week 53 of 2020. It is %U week 01
// since it is itself a Sunday, and %W week 00 since no Monday has come yet.
TEST(CTimeTest, IsoWeekCodesAtYearEdges) {
  ZoneScope zone("UTC0");
  EXPECT_EQ(CTime(2024, 12, 30, 0, 0, 0).Format(L"%G-W%V %g"), L"2025-W01 25");
  EXPECT_EQ(CTime(2021, 1, 3, 0, 0, 0).Format(L"%G-W%V %U %W"), L"2020-W53 01 00");
}

// 1 d 2 h 3 m 4 s = 86400 + 7200 + 180 + 4 = 93784 s. The total hours are 26 (24 + 2) and the
// total minutes 1563 (26 × 60 + 3).
TEST(CTimeSpanTest, PartsArithmeticAndFormat) {
  CTimeSpan span(1, 2, 3, 4);
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span.GetDays(), 1);
  EXPECT_EQ(span.GetHours(), 2);
  EXPECT_EQ(span.GetMinutes(), 3);
  EXPECT_EQ(span.GetSeconds(), 4);
  EXPECT_EQ(span.GetTotalHours(), 26);
  EXPECT_EQ(span.GetTotalMinutes(), 1563);
  EXPECT_EQ(span.Format(L"%D days %H:%M:%S (%%)"), L"1 days 02:03:04 (%)");

  CTime start(static_cast<time_t>(1000000));
  CTime end = start + span;
  EXPECT_EQ(end - start, span);
  EXPECT_EQ(end - span, start);
  EXPECT_LT(start, end);
  // Taking off the 4 s leaves 93780 s between the two times, so the seconds part is 0.
  end -= CTimeSpan(0, 0, 0, 4);
  EXPECT_EQ((end - start).GetSeconds(), 0);
  CTimeSpan negative = start - end;
  EXPECT_EQ(negative.GetTotalSeconds(), -93780);
  // Every part keeps the sign of the total: -93780 s is -(1 d 2 h 3 m), so the hours part is -2,
  // not 22.
  EXPECT_EQ(negative.GetHours(), -2);
}

// A DATE counts days from 1899-12-30 midnight, and its fraction is the time of day. -1.25 is day
// -1 (29 Dec) plus 0.25 counted forward, so 06:00. 2.75 is Monday 1 Jan 1900 at 18:00. Day 0 is a
// Saturday, which is 7.
TEST(COleDateTimeTest, VariantDatesAndFields) {
  struct Case {
    DATE date;
    int y, mo, d, h, mi, s;
    int dayOfWeek;
  };
  const Case cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0, 7},
      {45351.5, 2024, 2, 29, 12, 0, 0, 5},
      {-1.25, 1899, 12, 29, 6, 0, 0, 6},  // negative dates keep a positive time of day
      {2.75, 1900, 1, 1, 18, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    COleDateTime fromDate(c.date);
    ASSERT_EQ(fromDate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(fromDate.GetYear(), c.y);
    EXPECT_EQ(fromDate.GetMonth(), c.mo);
    EXPECT_EQ(fromDate.GetDay(), c.d);
    EXPECT_EQ(fromDate.GetHour(), c.h);
    EXPECT_EQ(fromDate.GetMinute(), c.mi);
    EXPECT_EQ(fromDate.GetSecond(), c.s);
    EXPECT_EQ(fromDate.GetDayOfWeek(), c.dayOfWeek);
    COleDateTime fromFields(c.y, c.mo, c.d, c.h, c.mi, c.s);
    // The field and SYSTEMTIME constructors must land on the same DATE the case began with.
    EXPECT_DOUBLE_EQ(static_cast<DATE>(fromFields), c.date);
    SYSTEMTIME st;
    ASSERT_TRUE(fromDate.GetAsSystemTime(st));
    EXPECT_DOUBLE_EQ(static_cast<DATE>(COleDateTime(st)), c.date);
  }
  // 31 days of January + 29 = 60.
  EXPECT_EQ(COleDateTime(45351.5).GetDayOfYear(), 60);
}

// SetDateTime answers 1 on failure and 0 on success. Unlike CTime, 2023-02-29 is marked invalid
// instead of rolling over to March 1.
TEST(COleDateTimeTest, InvalidDatesAreMarkedNotRolledOver) {
  COleDateTime date;
  EXPECT_EQ(date.SetDateTime(2023, 2, 29, 0, 0, 0), 1);
  EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(date.GetYear(), AFX_OLE_DATETIME_ERROR);
  EXPECT_EQ(date.Format(L"%Y"), L"Invalid DateTime");
  EXPECT_EQ(COleDateTime(2024, 1, 1, 24, 0, 0).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(COleDateTime(99, 1, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(COleDateTime(3000000.0).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(date.SetDateTime(2024, 2, 29, 23, 59, 59), 0);
  EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
  // A null status formats as an empty string, while an invalid one formats as "Invalid DateTime".
  date.SetStatus(COleDateTime::null);
  EXPECT_TRUE(date.Format(L"%Y").IsEmpty());
}

// -1.75 is 18:00 and -1.25 is 06:00 on the same day, so the raw smaller double is the later time.
// Comparison and subtraction follow the time line, not the stored value.
TEST(COleDateTimeTest, ArithmeticFollowsTheTimeLine) {
  COleDateTime evening(-1.75);  // 1899-12-29 18:00
  COleDateTime morning(-1.25);  // 1899-12-29 06:00
  EXPECT_LT(morning, evening);
  COleDateTimeSpan span = evening - morning;
  EXPECT_DOUBLE_EQ(span.GetTotalHours(), 12.0);
  EXPECT_DOUBLE_EQ(static_cast<DATE>(morning + span), -1.75);
  // Across day 0: 06:00 on 29 December plus one day is 06:00 on 30 December.
  EXPECT_DOUBLE_EQ(static_cast<DATE>(morning + COleDateTimeSpan(1, 0, 0, 0)), 0.25);
  // 0.25 is 30 Dec 06:00. Going back 18 h gives 29 Dec 12:00, stored as -1.5.
  EXPECT_DOUBLE_EQ(static_cast<DATE>(COleDateTime(0.25) - COleDateTimeSpan(0, 18, 0, 0)), -1.5);

  COleDateTime leap(2024, 2, 28, 22, 30, 0);
  // 22:30 + 2 h crosses midnight into the leap day 29 February at 00:30.
  COleDateTime later = leap + COleDateTimeSpan(0, 2, 0, 0);
  EXPECT_EQ(later.GetDay(), 29);
  EXPECT_EQ(later.GetHour(), 0);
  EXPECT_EQ(later.GetMinute(), 30);

  COleDateTime bad;
  bad.SetStatus(COleDateTime::invalid);
  // An invalid operand makes the result invalid, both for date + span and for date - date.
  EXPECT_EQ((bad + span).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ((later - bad).GetStatus(), COleDateTimeSpan::invalid);
}

TEST(COleDateTimeTest, Formats) {
  COleDateTime afternoon(2024, 3, 5, 14, 5, 9);
  EXPECT_EQ(afternoon.Format(L"%Y-%m-%d %H:%M:%S %A %B"), L"2024-03-05 14:05:09 Tuesday March");
  // %z and %Z produce nothing, since a COleDateTime carries no zone.
  EXPECT_EQ(afternoon.Format(L"[%z%Z]"), L"[]");
  // The default Format drops the time at midnight and drops the date on day 0 (0.5 shows only
  // noon).
  EXPECT_EQ(afternoon.Format(), L"3/5/2024 2:05:09 PM");
  EXPECT_EQ(afternoon.Format(VAR_DATEVALUEONLY), L"3/5/2024");
  EXPECT_EQ(afternoon.Format(VAR_TIMEVALUEONLY), L"2:05:09 PM");
  EXPECT_EQ(COleDateTime(2024, 3, 5, 0, 0, 0).Format(), L"3/5/2024");
  EXPECT_EQ(COleDateTime(0.5).Format(), L"12:00:00 PM");
}

TEST(COleDateTimeTest, InstantsAreShownInLocalTime) {
  ZoneScope zone(kEastern);
  // Instants are turned into local fields: 16:00 UTC in July is 12:00 EDT, and 17:00 UTC in
  // January is 12:00 EST.
  COleDateTime fromTime(static_cast<time_t>(1720108800));  // 2024-07-04 16:00 UTC
  EXPECT_EQ(fromTime.GetHour(), 12);
  EXPECT_EQ(fromTime.GetDay(), 4);
  ULONGLONG ticks = (1705338000ull + 11644473600ull) * 10000000ull;  // 2024-01-15 17:00 UTC
  COleDateTime fromFile(FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)});
  EXPECT_EQ(fromFile.GetHour(), 12);
  COleDateTime now = COleDateTime::GetCurrentTime();
  EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
  EXPECT_GE(now.GetYear(), 2024);
}

TEST(COleDateTimeSpanTest, PartsAndFormat) {
  // 2 d 3 h 4 m 5 s = 172800 + 10800 + 240 + 5 = 183845 s.
  COleDateTimeSpan span(2, 3, 4, 5);
  EXPECT_EQ(span.GetDays(), 2);
  EXPECT_EQ(span.GetHours(), 3);
  EXPECT_EQ(span.GetMinutes(), 4);
  EXPECT_EQ(span.GetSeconds(), 5);
  EXPECT_NEAR(span.GetTotalSeconds(), 183845.0, 1e-6);
  EXPECT_EQ(span.Format(L"%D:%H:%M:%S"), L"2:03:04:05");
  // Negation flips the sign of every part, and the ordering compares totals.
  COleDateTimeSpan negative = -span;
  EXPECT_EQ(negative.GetDays(), -2);
  EXPECT_EQ(negative.GetHours(), -3);
  EXPECT_LT(negative, span);
}

}  // namespace
