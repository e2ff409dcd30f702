// SYSTEMTIME, FILETIME, variant dates and tick counts; see WinTime.h.
#include "platform/win/WinTime.h"

#include <cmath>
#include <cstdint>

#include "platform/win/WinError.h"

namespace {

// FILETIME counts 100-ns ticks, so one second is ten million of them and one millisecond ten
// thousand.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMilli = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr ULONGLONG kMaxFileTime = INT64_MAX;          // Windows refuses FILETIMEs with the top bit set
constexpr int64_t kFirstVariantDay = -657'434;         // 100-01-01
constexpr int64_t kLastVariantDay = 2'958'465;         // 9999-12-31

// Days between 1970-01-01 and the given proleptic Gregorian date. A day past the month's end counts on
// into the next month, which is what the variant date conversion wants.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Starts each year on 1 March, so January and February count as months 11 and 12 of the year
  // before and a leap day always falls at the end of a year.
  y -= m <= 2;
  // Floors the division for negative years, so a year such as -1 lands in era -1 and not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March of the shifted year; (153 * mp + 2) / 5 gives the days before each month,
  // e.g. April (mp 1) is (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Each 400-year era has 146'097 days, and 719'468 moves day 0 to 1970-01-01. Trace for
  // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135'080, so 584'388 + 135'080 - 719'468 = 0.
  return era * 146'097 + doe - 719'468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Inverse of DaysFromCivil: days since 1970 back to a proleptic Gregorian year, month and day.
Civil CivilFromDays(int64_t z) {
  z += 719'468;
  // Floors the division so that days before 0000-03-01 fall into a negative era.
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  // Year within the era, with the leap days counted so far taken out before dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year, because the year was counted from
  // March.
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1..12 because it indexes the table directly.
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Fills `out` from days since 1970 and the time of day.
void FillSystemTime(int64_t unixDays, int64_t secondOfDay, int millis, SYSTEMTIME& out) {
  const Civil c = CivilFromDays(unixDays);
  out.wYear = static_cast<WORD>(c.year);
  out.wMonth = static_cast<WORD>(c.month);
  out.wDay = static_cast<WORD>(c.day);
  // The second modulo keeps days before 1970 in 0..6: day -5 gives (-1 % 7 + 7) % 7 = 6, a
  // Saturday.
  out.wDayOfWeek = static_cast<WORD>(((unixDays + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  out.wHour = static_cast<WORD>(secondOfDay / 3600);
  out.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  out.wSecond = static_cast<WORD>(secondOfDay % 60);
  out.wMilliseconds = static_cast<WORD>(millis);
}

// Only upper bounds are checked because the WORD fields cannot be negative.
bool TimeOfDayValid(const SYSTEMTIME& st) { return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60; }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Goes through FileTimeFromTimespec, so a wall clock before 1601 or beyond the FILETIME range is
// clamped instead of wrapping.
ULONGLONG NowTicks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return amwin::FileTimeToTicks(amwin::FileTimeFromTimespec(ts));
}

// The local zone's offset from UTC in seconds at a moment given in seconds since 1970.
bool ZoneOffsetAt(int64_t unixSeconds, int64_t& offset) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm local{};
  // Fails when the moment cannot be broken down as a local time.
  if (localtime_r(&t, &local) == nullptr) return false;
  // tm_gmtoff is positive east of UTC, so adding it turns UTC into local time.
  offset = local.tm_gmtoff;
  return true;
}

// Adds offset seconds to a FILETIME's ticks, refusing results outside the FILETIME range.
BOOL ShiftFileTime(ULONGLONG ticks, int64_t offsetSeconds, LPFILETIME out) {
  int64_t shifted = 0;
  // Fails both on signed overflow and on a result before 1601 (negative ticks).
  if (__builtin_add_overflow(static_cast<int64_t>(ticks), offsetSeconds * kTicksPerSecond, &shifted) || shifted < 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *out = amwin::FileTimeFromTicks(static_cast<ULONGLONG>(shifted));
  return TRUE;
}

int64_t UnixSecondsOfTicks(ULONGLONG ticks) {
  // Callers have already rejected ticks above INT64_MAX, so the signed cast keeps the value.
  return static_cast<int64_t>(ticks) / kTicksPerSecond - kUnixEpochSeconds;
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME out) {
  // Cannot fail, since NowTicks never goes past kMaxFileTime.
  const FILETIME ft = amwin::FileTimeFromTicks(NowTicks());
  FileTimeToSystemTime(&ft, out);
}

void GetLocalTime(LPSYSTEMTIME out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Builds the date from localtime's broken-down fields instead of shifting a FILETIME, so the
  // zone rules come from the C library alone.
  const int64_t days = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
  const int64_t secondOfDay = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  FillSystemTime(days, secondOfDay, static_cast<int>(ts.tv_nsec / 1'000'000), *out);
}

void GetSystemTimeAsFileTime(LPFILETIME out) { *out = amwin::FileTimeFromTicks(NowTicks()); }

BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out) {
  if (in == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = amwin::FileTimeToTicks(*in);
  if (ticks > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
  const int64_t seconds = static_cast<int64_t>(ticks) / kTicksPerSecond;
  const int millis = static_cast<int>(static_cast<int64_t>(ticks) / kTicksPerMilli % 1000);
  // DaysFromCivil(1601, 1, 1) is negative; adding it turns days since 1601 into days since 1970.
  // Ticks are non-negative, so the division floors.
  const int64_t unixDays = seconds / kSecondsPerDay + DaysFromCivil(1601, 1, 1);
  FillSystemTime(unixDays, seconds % kSecondsPerDay, millis, *out);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out) {
  if (in == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& st = *in;
  // Unlike the variant path, a day past the month's end is rejected here through DaysInMonth.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || !TimeOfDayValid(st) || st.wMilliseconds > 999) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Days since 1601, then seconds and ticks, all in 64-bit signed arithmetic.
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(1601, 1, 1);
  const int64_t seconds = days * kSecondsPerDay + st.wHour * 3600LL + st.wMinute * 60LL + st.wSecond;
  const int64_t ticks = seconds * kTicksPerSecond + st.wMilliseconds * kTicksPerMilli;
  *out = amwin::FileTimeFromTicks(static_cast<ULONGLONG>(ticks));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
  if (in == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = amwin::FileTimeToTicks(*in);
  if (ticks > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
  int64_t offset = 0;
  // Takes the offset at the UTC instant being converted, not at the current time.
  if (!ZoneOffsetAt(UnixSecondsOfTicks(ticks), offset)) return Fail(ERROR_INVALID_PARAMETER);
  return ShiftFileTime(ticks, offset, out);
}

BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
  if (in == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = amwin::FileTimeToTicks(*in);
  if (ticks > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
  // The offset depends on the UTC instant we are looking for: guess with the offset at the local reading,
  // then take the offset at the guess. In a daylight-saving gap or overlap this settles on one side.
  const int64_t local = UnixSecondsOfTicks(ticks);
  int64_t offset = 0;
  // Example in a zone at +1 hour: a local 12:00 gives a guess of 11:00 UTC, the offset there is
  // again +1, and the result is 11:00 UTC.
  if (!ZoneOffsetAt(local, offset) || !ZoneOffsetAt(local - offset, offset)) return Fail(ERROR_INVALID_PARAMETER);
  return ShiftFileTime(ticks, -offset, out);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const ULONGLONG ta = amwin::FileTimeToTicks(*a);
  const ULONGLONG tb = amwin::FileTimeToTicks(*b);
  // Compares the ticks as unsigned 64-bit values.
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

ULONGLONG GetTickCount64() {
  timespec ts{};
  // CLOCK_BOOTTIME keeps running while the machine is suspended.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // Example: 5 s and 250'000'000 ns give 5'250 ms.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000u;
}

// Keeps the low 32 bits of the 64-bit count.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

INT SystemTimeToVariantTime(const SYSTEMTIME* in, double* out) {
  if (in == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& st = *in;
  // Any day 1..31 passes whatever the month; DaysFromCivil then rolls it over.
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 ||
      !TimeOfDayValid(st)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Days relative to 1899-12-30, negative for earlier dates.
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(1899, 12, 30);
  if (days > kLastVariantDay) return Fail(ERROR_INVALID_PARAMETER);  // 32 December 9999
  // wMilliseconds is not part of the fraction.
  const double fraction = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / kSecondsPerDay;
  *out = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(double in, LPSYSTEMTIME out) {
  if (out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Written as a negated conjunction so that NaN, for which every comparison is false, is rejected
  // too.
  if (!(in > static_cast<double>(kFirstVariantDay - 1) && in < static_cast<double>(kLastVariantDay + 1))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // -0.5 and 0.5 are both noon on 1899-12-30: the whole part is the day, the fraction's size the time.
  int64_t day = static_cast<int64_t>(std::trunc(in));
  // Rounds the time to whole seconds; 1.9999999 gives day 1 and 86'400 seconds, which the next two
  // steps turn into day 2 at 00:00:00.
  int64_t secondOfDay = std::llround(std::fabs(in - static_cast<double>(day)) * kSecondsPerDay);
  day += secondOfDay / kSecondsPerDay;
  secondOfDay %= kSecondsPerDay;
  // Checked again because rounding can carry past the last day, e.g. 2'958'465.9999999 rounds into
  // day 2'958'466.
  if (day < kFirstVariantDay || day > kLastVariantDay) return Fail(ERROR_INVALID_PARAMETER);
  // Converts days since 1899-12-30 into days since 1970.
  FillSystemTime(day + DaysFromCivil(1899, 12, 30), secondOfDay, 0, *out);
  return TRUE;
}

namespace amwin {

ULONGLONG FileTimeToTicks(const FILETIME& ft) {
  // The high DWORD supplies the top 32 bits of the tick count.
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromTicks(ULONGLONG ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

FILETIME FileTimeFromTimeT(time_t t) { return FileTimeFromTimespec(timespec{t, 0}); }

time_t TimeTFromFileTime(const FILETIME& ft) { return TimespecFromFileTime(ft).tv_sec; }

FILETIME FileTimeFromTimespec(const timespec& ts) {
  // One second below the largest whole second, so adding tv_nsec / 100 cannot pass kMaxFileTime.
  constexpr int64_t kLastSecond = static_cast<int64_t>(kMaxFileTime) / kTicksPerSecond - 1;
  // Times before 1601 give FILETIME 0, times past the range give kMaxFileTime.
  if (ts.tv_sec < -kUnixEpochSeconds) return FileTimeFromTicks(0);
  if (ts.tv_sec > kLastSecond - kUnixEpochSeconds) return FileTimeFromTicks(kMaxFileTime);
  const int64_t seconds = static_cast<int64_t>(ts.tv_sec) + kUnixEpochSeconds;
  // tv_nsec / 100 drops the nanoseconds below one tick.
  return FileTimeFromTicks(static_cast<ULONGLONG>(seconds * kTicksPerSecond + ts.tv_nsec / 100));
}

timespec TimespecFromFileTime(const FILETIME& ft) {
  const ULONGLONG ticks = FileTimeToTicks(ft);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond) - kUnixEpochSeconds;
  // The leftover ticks times 100 become nanoseconds.
  ts.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
  return ts;
}

}  // namespace amwin
