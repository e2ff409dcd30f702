// Windows times: SYSTEMTIME (a broken-down time), FILETIME (100-ns ticks since 1601-01-01 UTC), variant
// dates (days since 1899-12-30), the tick count, and conversions to and from time_t.
#pragma once

#include <ctime>

#include "platform/win/WinTypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;  // 1..12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* PSYSTEMTIME;
typedef SYSTEMTIME* LPSYSTEMTIME;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;

void GetSystemTime(LPSYSTEMTIME out);  // UTC
void GetLocalTime(LPSYSTEMTIME out);
void GetSystemTimeAsFileTime(LPFILETIME out);

// FALSE with ERROR_INVALID_PARAMETER for a FILETIME with the top bit set, or a SYSTEMTIME outside
// 1601..30827 or with a field out of range (month 13, 30 February, hour 24). wDayOfWeek is ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out);
BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out);

// UTC <-> local time by the zone offset in effect at that instant (Windows applies today's offset
// to every date, which shifts dates on the other side of a daylight-saving change by an hour).
BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out);
BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out);

// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Milliseconds since boot, monotonic, counting suspended time as Windows does; the 32-bit one wraps
// after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Variant dates. The whole part counts days from 1899-12-30; the fraction is the time of day even for
// negative dates (-1.25 is 1899-12-29 06:00). Resolution is one second: milliseconds are ignored on the
// way in and the time is rounded to the nearest second on the way out (wMilliseconds = 0).
// Years 100..9999. On the way in a month outside 1..12, a day outside 1..31 or a time field out of range
// gives FALSE with ERROR_INVALID_PARAMETER; a day past the month's end rolls over into the next month
// (30 February is 2 March) as Windows does, so callers that need a real calendar date convert back and
// compare.
INT SystemTimeToVariantTime(const SYSTEMTIME* in, double* out);
INT VariantTimeToSystemTime(double in, LPSYSTEMTIME out);

namespace amwin {

// Ticks are FILETIME's 100-ns units since 1601-01-01 UTC.
ULONGLONG FileTimeToTicks(const FILETIME& ft);
FILETIME FileTimeFromTicks(ULONGLONG ticks);

// time_t (seconds since 1970 UTC) <-> FILETIME. Times before 1601 give FILETIME 0; going back, sub-second
// ticks are dropped (rounded down).
FILETIME FileTimeFromTimeT(time_t t);
time_t TimeTFromFileTime(const FILETIME& ft);
FILETIME FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(const FILETIME& ft);

}  // namespace amwin
