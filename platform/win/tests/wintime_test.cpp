// SYSTEMTIME, FILETIME and variant date conversions, local time, tick counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/win/WinError.h"
#include "platform/win/WinTime.h"

namespace {

// wDayOfWeek stays 0 in every input, so the conversions below must not depend on it.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// Every field except wDayOfWeek is compared; callers check that one separately.
void ExpectSame(const SYSTEMTIME& a, const SYSTEMTIME& b, const char* what) {
  EXPECT_EQ(a.wYear, b.wYear) << what;
  EXPECT_EQ(a.wMonth, b.wMonth) << what;
  EXPECT_EQ(a.wDay, b.wDay) << what;
  EXPECT_EQ(a.wHour, b.wHour) << what;
  EXPECT_EQ(a.wMinute, b.wMinute) << what;
  EXPECT_EQ(a.wSecond, b.wSecond) << what;
  EXPECT_EQ(a.wMilliseconds, b.wMilliseconds) << what;
}

// Central European time with its summer time, whatever the machine's zone.
void UseCentralEuropeanTime() {
  // This is a POSIX TZ string with summer time from the last Sunday of March to the last Sunday of
  // October at 03:00. The 1 overwrites any existing TZ, and tzset makes the C library reread it;
  // the setting stays for later tests in the process.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

// Ticks are 100-ns units since 1601-01-01. For example, 1970 lies 11644473600 s later, so its tick
// count is 116444736000000000. Day of week counts from 0 = Sunday, so the 1601 epoch is a Monday
// (1).
TEST(WinTime, SystemTimeFileTimeTable) {
  struct Case {
    const char* what;
    SYSTEMTIME st;
    ULONGLONG ticks;
    WORD dayOfWeek;
  };
  const Case cases[] = {
      {"1601 epoch", Make(1601, 1, 1), 0, 1},
      {"1970 epoch", Make(1970, 1, 1), 116444736000000000ull, 4},
      {"leap day", Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
      {"after 2100-02-28, no leap day", Make(2100, 3, 1, 0, 0, 1), 157520160010000000ull, 1},
      {"9999", Make(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ull, 5},
  };
  // Each case is converted to FILETIME and back. The reverse conversion also fills in wDayOfWeek,
  // which the inputs never set.
  for (const Case& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.what;
    EXPECT_EQ(amwin::FileTimeToTicks(ft), c.ticks) << c.what;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back)) << c.what;
    ExpectSame(back, c.st, c.what);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.what;
  }
}

TEST(WinTime, FileTimeRangeEnds) {
  // 0x7FFFFFFFFFFFFFFF is the largest tick count accepted, and any value with the top bit set is
  // refused. Clearing the error first proves the failing call set ERROR_INVALID_PARAMETER itself.
  FILETIME last = amwin::FileTimeFromTicks(0x7FFFFFFFFFFFFFFFull);
  SYSTEMTIME st{};
  ASSERT_TRUE(FileTimeToSystemTime(&last, &st));
  ExpectSame(st, Make(30828, 9, 14, 2, 48, 5, 477), "largest FILETIME");
  FILETIME topBit = amwin::FileTimeFromTicks(0x8000000000000000ull);
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&topBit, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The accepted range is years 1601 to 30827 under Gregorian leap rules. That is why 1900, a
// century year not divisible by 400, has no 29 February.
TEST(WinTime, InvalidSystemTimesAreRefused) {
  struct Case {
    const char* what;
    SYSTEMTIME st;
  };
  const Case cases[] = {
      {"month 13", Make(2020, 13, 1)},
      {"month 0", Make(2020, 0, 1)},
      {"day 0", Make(2020, 1, 0)},
      {"29 Feb of a common year", Make(2001, 2, 29)},
      {"29 Feb 1900", Make(1900, 2, 29)},
      {"31 April", Make(2020, 4, 31)},
      {"hour 24", Make(2020, 1, 1, 24)},
      {"minute 60", Make(2020, 1, 1, 0, 60)},
      {"second 60", Make(2020, 1, 1, 0, 0, 60)},
      {"millisecond 1000", Make(2020, 1, 1, 0, 0, 0, 1000)},
      {"before 1601", Make(1600, 12, 31, 23, 59, 59)},
      {"after 30827", Make(30828, 1, 1)},
  };
  for (const Case& c : cases) {
    FILETIME ft = amwin::FileTimeFromTicks(42);
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&c.st, &ft)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
}

// A variant date counts days from 1899-12-30, with the fraction giving the time of day. Tracing
// 60.0: 2 is 1900-01-01, 33 is 1 February, and 60 is 28 February. The next day, 61, is 1 March,
// because 1900 has no leap day. For a negative value the integer part picks the day and the
// fraction's magnitude the time, so -1.25 is 1899-12-29 at 06:00.
TEST(WinTime, VariantDateTable) {
  struct Case {
    const char* what;
    double date;
    SYSTEMTIME st;
    WORD dayOfWeek;
  };
  const Case cases[] = {
      {"day zero", 0.0, Make(1899, 12, 30), 6},
      {"day one", 1.0, Make(1899, 12, 31), 0},
      {"1900-01-01 06:00", 2.25, Make(1900, 1, 1, 6), 1},
      {"day before zero", -1.0, Make(1899, 12, 29), 5},
      {"negative: fraction is the time of day", -1.25, Make(1899, 12, 29, 6), 5},
      {"1800-06-15 18:00", -36357.75, Make(1800, 6, 15, 18), 0},
      {"no 1900 leap day", 60.0, Make(1900, 2, 28), 3},
      {"1900-03-01", 61.0, Make(1900, 3, 1), 4},
      {"2000-01-01", 36526.0, Make(2000, 1, 1), 6},
      {"leap day noon", 36585.5, Make(2000, 2, 29, 12), 2},
      {"first day", -657434.0, Make(100, 1, 1), 5},
      {"last second", 2958465.0 + 86399.0 / 86400.0, Make(9999, 12, 31, 23, 59, 59), 5},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.what;
    ExpectSame(st, c.st, c.what);
    EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek) << c.what;
    // The non-zero start value proves the conversion really wrote back.
    double back = 12345.0;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &back)) << c.what;
    // Fractions of a day are not exact in binary, so the comparison allows a small tolerance.
    EXPECT_NEAR(back, c.date, 1e-9) << c.what;
  }
}

TEST(WinTime, VariantDateRoundsToSeconds) {
  SYSTEMTIME st{};
  // -0.5 is noon of day zero like 0.5: the sign belongs to the day, not the time.
  ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &st));
  ExpectSame(st, Make(1899, 12, 30, 12), "-0.5");
  // Times round to the nearest second: 1.6 s becomes 2 s, and 86399.7 s rounds to 86400, which
  // moves to midnight of the next day.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 1.6 / 86400.0, &st));
  ExpectSame(st, Make(1899, 12, 31, 0, 0, 2), "1.6 s rounds up");
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 86399.7 / 86400.0, &st));
  ExpectSame(st, Make(1900, 1, 1), "rounding carries into the next day");
  // Day -1 is 1899-12-29, and its time of 86399.7 s rounds to 24:00, which is 1899-12-30 00:00.
  ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - 86399.7 / 86400.0, &st));
  ExpectSame(st, Make(1899, 12, 30), "negative carry: 1899-12-29 24:00");
  double date = 0;
  const SYSTEMTIME withMillis = Make(2000, 1, 1, 0, 0, 0, 999);
  ASSERT_TRUE(SystemTimeToVariantTime(&withMillis, &date));
  // The 999 ms are dropped, not rounded up, so the result is exactly the day number.
  EXPECT_EQ(date, 36526.0);
}

TEST(WinTime, VariantDateInputChecks) {
  struct Case {
    const char* what;
    SYSTEMTIME st;
  };
  // Only years 100 to 9999 and days 1 to 31 are accepted, whatever the month's length.
  const Case refused[] = {
      {"month 13", Make(2020, 13, 1)},    {"month 0", Make(2020, 0, 1)},      {"day 0", Make(2020, 1, 0)},
      {"day 32", Make(2020, 1, 32)},      {"hour 24", Make(2020, 1, 1, 24)},  {"year 99", Make(99, 12, 31)},
      {"year 10000", Make(10000, 1, 1)},  {"32 December 9999", Make(9999, 12, 32)},
  };
  for (const Case& c : refused) {
    double date = 7.0;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToVariantTime(&c.st, &date)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
  // Windows rolls a day past the month's end over; callers that need a calendar date convert back and compare.
  double date = 0;
  // February 2023 has 28 days, so day 30 rolls two days past it to 2 March.
  const SYSTEMTIME feb30 = Make(2023, 2, 30);
  ASSERT_TRUE(SystemTimeToVariantTime(&feb30, &date));
  SYSTEMTIME back{};
  ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
  ExpectSame(back, Make(2023, 3, 2), "30 February");

  // -657434 is 0100-01-01 and 2958465 is 9999-12-31, so these values sit one day outside each end;
  // NaN and infinity are also refused.
  const double outside[] = {-657435.0, 2958466.0, NAN, INFINITY};
  for (double d : outside) EXPECT_FALSE(VariantTimeToSystemTime(d, &back)) << d;
}

TEST(WinTime, LocalTimeUsesTheOffsetOfThatDate) {
  // In this zone the offset is +1 in winter and +2 in summer. Converting the local time back must
  // give exactly the original UTC ticks.
  UseCentralEuropeanTime();
  struct Case {
    const char* what;
    SYSTEMTIME utc;
    SYSTEMTIME local;
  };
  const Case cases[] = {
      {"winter", Make(2024, 1, 15, 12), Make(2024, 1, 15, 13)},
      {"summer", Make(2024, 7, 1, 12, 0, 0, 250), Make(2024, 7, 1, 14, 0, 0, 250)},
      {"new year across midnight", Make(2023, 12, 31, 23, 30), Make(2024, 1, 1, 0, 30)},
  };
  for (const Case& c : cases) {
    FILETIME utc{}, local{}, back{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << c.what;
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    ExpectSame(st, c.local, c.what);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back)) << c.what;
    EXPECT_EQ(CompareFileTime(&back, &utc), 0) << c.what;
  }
}

TEST(WinTime, NowAgreesAcrossForms) {
  UseCentralEuropeanTime();
  FILETIME before{}, after{};
  SYSTEMTIME utcNow{}, localNow{};
  GetSystemTimeAsFileTime(&before);
  GetSystemTime(&utcNow);
  GetLocalTime(&localNow);
  GetSystemTimeAsFileTime(&after);
  FILETIME utcFt{}, localFt{}, localBefore{}, localAfter{};
  ASSERT_TRUE(SystemTimeToFileTime(&utcNow, &utcFt));
  ASSERT_TRUE(SystemTimeToFileTime(&localNow, &localFt));
  ASSERT_TRUE(FileTimeToLocalFileTime(&before, &localBefore));
  ASSERT_TRUE(FileTimeToLocalFileTime(&after, &localAfter));
  const ULONGLONG ms = 10'000;  // the SYSTEMTIMEs hold whole milliseconds
  // The UTC reading is bracketed by two FILETIME samples. The lower bound is floored to whole
  // milliseconds because the SYSTEMTIME reading lost its sub-millisecond part.
  EXPECT_GE(amwin::FileTimeToTicks(utcFt), amwin::FileTimeToTicks(before) / ms * ms);
  EXPECT_LE(amwin::FileTimeToTicks(utcFt), amwin::FileTimeToTicks(after));
  EXPECT_GE(amwin::FileTimeToTicks(localFt), amwin::FileTimeToTicks(localBefore) / ms * ms);
  EXPECT_LE(amwin::FileTimeToTicks(localFt), amwin::FileTimeToTicks(localAfter));
}

TEST(WinTime, CompareFileTimeOrders) {
  // The low value is 0xFFFFFFFF in its low dword and the high one is 0 there, so a comparison that
  // started from the low dwords would order them backwards.
  const FILETIME low = amwin::FileTimeFromTicks(0x00000001FFFFFFFFull);
  const FILETIME high = amwin::FileTimeFromTicks(0x0000000200000000ull);
  EXPECT_EQ(CompareFileTime(&low, &high), -1);
  EXPECT_EQ(CompareFileTime(&high, &low), 1);
  EXPECT_EQ(CompareFileTime(&low, &low), 0);
}

TEST(WinTime, TimeTConversions) {
  // A time_t of 0 maps to the 1970 tick count.
  EXPECT_EQ(amwin::FileTimeToTicks(amwin::FileTimeFromTimeT(0)), 116444736000000000ull);
  EXPECT_EQ(amwin::TimeTFromFileTime(amwin::FileTimeFromTimeT(1700000000)), 1700000000);
  // -11644473601 is one second before 1601-01-01, and such times give 0 ticks.
  EXPECT_EQ(amwin::FileTimeToTicks(amwin::FileTimeFromTimeT(-11644473601LL)), 0u);  // before 1601
  const timespec ts{1700000000, 123456789};
  const timespec back = amwin::TimespecFromFileTime(amwin::FileTimeFromTimespec(ts));
  EXPECT_EQ(back.tv_sec, ts.tv_sec);
  EXPECT_EQ(back.tv_nsec, 123456700);  // 100-ns resolution
  // This is one tick before 1970. The timespec keeps tv_nsec non-negative, so it becomes -1 s plus
  // 999999900 ns.
  const timespec beforeEpoch = amwin::TimespecFromFileTime(amwin::FileTimeFromTicks(116444735999999999ull));
  EXPECT_EQ(beforeEpoch.tv_sec, -1);
  EXPECT_EQ(beforeEpoch.tv_nsec, 999999900);
}

TEST(WinTime, TickCountsMoveForwardTogether) {
  // Reading the 64-bit count on both sides of GetTickCount brackets the 32-bit value.
  const ULONGLONG a = GetTickCount64();
  const DWORD b = GetTickCount();
  const ULONGLONG c = GetTickCount64();
  EXPECT_LE(a, c);
  // The 32-bit count is the low half of the 64-bit one (compared modulo 2^32, so a wrap cannot fool it).
  EXPECT_LE(static_cast<DWORD>(b - static_cast<DWORD>(a)), static_cast<DWORD>(c - a));
}

}  // namespace
