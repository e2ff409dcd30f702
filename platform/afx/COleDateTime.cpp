// COleDateTime: conversions between variant dates and calendar fields, arithmetic on the time line and
// formatting.
#include "platform/afx/COleDateTime.h"

#include <cmath>
#include <string>

#include "platform/afx/AfxTimeFormat.h"

namespace {

constexpr double kMinDate = -657434.0;  // 100-01-01
constexpr double kMaxDate = 2958465.99999;  // 9999-12-31 23:59:59

// Values outside the range, up to kMaxDate plus 0.00001, are kept but marked invalid rather than
// clamped.
bool InRange(double dt) { return dt >= kMinDate && dt <= kMaxDate + 0.00001; }

// Variant dates below zero keep the time of day as a positive fraction; on the time line -1.25 (29 December
// 1899, 06:00) lies at -0.75.
double Linear(DATE dt) {
  if (dt >= 0) {
    return dt;
  }
  // -2.5 (28 December 1899, 12:00) gives day -2 and lies at -1.5 on the time line.
  double day = std::ceil(dt);
  return day - (dt - day);
}

DATE FromLinear(double value) {
  if (value >= 0) {
    return value;
  }
  // The inverse of Linear: -0.75 gives day -1 and comes back as -1.25; any value between -1 and 0
  // maps to a date below -1.
  double day = std::floor(value);
  return day + (day - value);
}

// 1900 is not a leap year and 2000 is.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12; the table has no guard of its own.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

int DayOfYear(const SYSTEMTIME& st) {
  // One-based: 1 March 2024 gives 31 + 29 + 1 = 61.
  int day = st.wDay;
  for (int month = 1; month < st.wMonth; ++month) {
    day += DaysInMonth(st.wYear, month);
  }
  return day;
}

}  // namespace

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(::time(nullptr)); }

// The status comes only from the range check; a DATE out of range keeps its value but is invalid.
COleDateTime::COleDateTime(DATE dtSrc) noexcept : m_dt(dtSrc), m_status(InRange(dtSrc) ? valid : invalid) {}

COleDateTime::COleDateTime(time_t timeSrc) noexcept : m_dt(0), m_status(valid) { SetFromLocal(timeSrc); }

COleDateTime::COleDateTime(const FILETIME& filetimeSrc) noexcept : m_dt(0), m_status(valid) {
  // The file time goes through time_t and is then read as local time, as in the time_t
  // constructor.
  SetFromLocal(amwin::TimeTFromFileTime(filetimeSrc));
}

COleDateTime::COleDateTime(const SYSTEMTIME& systimeSrc) noexcept : m_dt(0), m_status(valid) {
  SetDateTime(systimeSrc.wYear, systimeSrc.wMonth, systimeSrc.wDay, systimeSrc.wHour, systimeSrc.wMinute,
              systimeSrc.wSecond);
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept
    : m_dt(0), m_status(valid) {
  SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

void COleDateTime::SetFromLocal(time_t timeSrc) noexcept {
  struct tm fields;
  // A time that local time cannot express leaves 0 and invalid.
  if (::localtime_r(&timeSrc, &fields) == nullptr) {
    m_dt = 0;
    m_status = invalid;
    return;
  }
  // The tm year counts from 1900 and the month from 0; a leap second of 60 fails the range check
  // in SetDateTime and makes the date invalid.
  SetDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
              fields.tm_sec);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept {
  // Resetting first means every early return leaves 0 and invalid.
  m_dt = 0;
  m_status = invalid;
  // The order of the tests keeps DaysInMonth away from a month outside 1 to 12; 29 February 2023
  // fails here.
  if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DaysInMonth(nYear, nMonth) ||
      nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 || nSec > 59) {
    // The return is 1 on failure and 0 on success.
    return 1;
  }
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(nYear);
  st.wMonth = static_cast<WORD>(nMonth);
  st.wDay = static_cast<WORD>(nDay);
  st.wHour = static_cast<WORD>(nHour);
  st.wMinute = static_cast<WORD>(nMin);
  st.wSecond = static_cast<WORD>(nSec);
  double dt = 0;
  if (!SystemTimeToVariantTime(&st, &dt)) {
    return 1;
  }
  m_dt = dt;
  m_status = valid;
  return 0;
}

bool COleDateTime::Fields(SYSTEMTIME& st) const noexcept {
  // Both null and invalid dates fail here, so each getter then returns AFX_OLE_DATETIME_ERROR.
  return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const noexcept { return Fields(st); }

int COleDateTime::GetYear() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wYear : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetMonth() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wMonth : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetDay() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wDay : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetHour() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wHour : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetMinute() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wMinute : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetSecond() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? st.wSecond : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetDayOfWeek() const noexcept {
  SYSTEMTIME st;
  // wDayOfWeek counts Sunday as 0, so Sunday is returned as 1.
  return Fields(st) ? st.wDayOfWeek + 1 : AFX_OLE_DATETIME_ERROR;
}

int COleDateTime::GetDayOfYear() const noexcept {
  SYSTEMTIME st;
  return Fields(st) ? DayOfYear(st) : AFX_OLE_DATETIME_ERROR;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const {
  // A null date formats as an empty string, an invalid one as "Invalid DateTime".
  if (m_status == null) {
    return CString();
  }
  SYSTEMTIME st;
  if (!Fields(st)) {
    return CString(L"Invalid DateTime");
  }
  struct tm fields = {};
  fields.tm_year = st.wYear - 1900;
  fields.tm_mon = st.wMonth - 1;
  fields.tm_mday = st.wDay;
  fields.tm_hour = st.wHour;
  fields.tm_min = st.wMinute;
  fields.tm_sec = st.wSecond;
  fields.tm_wday = st.wDayOfWeek;
  fields.tm_yday = DayOfYear(st) - 1;
  // tm_wday and tm_yday are filled in because no normalising call runs, so format codes that read
  // them depend on these values.
  fields.tm_isdst = -1;
  return CString(afx_detail::FormatTime(lpszFormat, fields, false));
}

CString COleDateTime::Format(DWORD dwFlags, DWORD) const {
  if (m_status == null) {
    return CString();
  }
  SYSTEMTIME st;
  if (!Fields(st)) {
    return CString(L"Invalid DateTime");
  }
  // Day 0, 30 December 1899, counts as having no date: 0.5 prints only "12:00:00 PM", while 0.0
  // has neither, so the date "12/30/1899" is shown.
  bool hasTime = st.wHour != 0 || st.wMinute != 0 || st.wSecond != 0;
  bool hasDate = !(st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30);
  bool showDate = (dwFlags & VAR_TIMEVALUEONLY) == 0 && (hasDate || !hasTime || (dwFlags & VAR_DATEVALUEONLY));
  bool showTime = (dwFlags & VAR_DATEVALUEONLY) == 0 && (hasTime || (dwFlags & VAR_TIMEVALUEONLY));
  std::wstring out;
  if (showDate) {
    out = std::to_wstring(st.wMonth) + L'/' + std::to_wstring(st.wDay) + L'/' + std::to_wstring(st.wYear);
  }
  if (showTime) {
    if (!out.empty()) {
      out += L' ';
    }
    // Hours 0 and 12 both print as 12: 00:30 becomes "12:30:00 AM".
    int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    wchar_t clock[16];
    std::swprintf(clock, 16, L"%d:%02d:%02d %ls", hour12, st.wMinute, st.wSecond, st.wHour < 12 ? L"AM" : L"PM");
    out += clock;
  }
  return CString(std::move(out));
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const noexcept {
  COleDateTime result;
  // Null wins over invalid; otherwise the sum is taken on the time line, e.g. -1.25 plus half a
  // day is -0.25 there and comes back as -1.75 (29 December 1899, 18:00).
  if (m_status == null || span.m_status == COleDateTimeSpan::null) {
    result.m_status = null;
  } else if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
    result.m_status = invalid;
  } else {
    // The result goes through the DATE constructor, so a sum past the range is invalid.
    result = COleDateTime(FromLinear(Linear(m_dt) + span.m_span));
  }
  return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const noexcept { return *this + (-span); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const noexcept {
  // The difference is computed whatever the statuses and then overridden, null before invalid.
  COleDateTimeSpan result(Linear(m_dt) - Linear(date.m_dt));
  if (m_status == null || date.m_status == null) {
    result.m_status = COleDateTimeSpan::null;
  } else if (m_status != valid || date.m_status != valid) {
    result.m_status = COleDateTimeSpan::invalid;
  }
  return result;
}

bool COleDateTime::operator==(const COleDateTime& other) const noexcept {
  // Equality compares status and raw value, while the ordering below looks only at the value.
  return m_status == other.m_status && m_dt == other.m_dt;
}

std::partial_ordering COleDateTime::operator<=>(const COleDateTime& other) const noexcept {
  // Ordering uses the time line, so -1.25 (06:00) sorts before -1.5 (12:00) on the same day
  // although it is the larger number.
  return Linear(m_dt) <=> Linear(other.m_dt);
}
