// An absolute time in whole seconds since 1970 UTC, shown in local time.
#pragma once

#include <compare>
#include <ctime>

#include "platform/afx/CString.h"
#include "platform/afx/CTimeSpan.h"
#include "platform/win/WinTime.h"

class CTime {
 public:
  static CTime GetCurrentTime();

  CTime() noexcept : m_time(0) {}
  CTime(time_t time) noexcept : m_time(time) {}
  // Local time; nDST -1 lets the zone rules decide, 0 means standard time, >0 daylight-saving time.
  // Fields outside their range (year before 1900, month 13, hour 24, ...) throw CInvalidArgException; a day
  // past the end of its month rolls into the next.
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  // A local SYSTEMTIME; a year before 1900 gives time 0.
  CTime(const SYSTEMTIME& st, int nDST = -1);
  // A FILETIME is UTC and converts exactly; nDST has no use for it.
  CTime(const FILETIME& ft, int nDST = -1);

  CTime& operator=(time_t time) noexcept {
    m_time = time;
    return *this;
  }

  time_t GetTime() const noexcept { return m_time; }
  // Null when the time cannot be broken down.
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;
  bool GetAsSystemTime(SYSTEMTIME& st) const;

  // Local time fields; GetDayOfWeek is 1 for Sunday to 7 for Saturday.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;

  // strftime codes with English names; see AfxTimeFormat.h.
  CString Format(LPCTSTR pszFormat) const;
  CString FormatGmt(LPCTSTR pszFormat) const;

  CTimeSpan operator-(CTime time) const noexcept { return CTimeSpan(m_time - time.m_time); }
  CTime operator-(CTimeSpan span) const noexcept { return CTime(m_time - span.GetTimeSpan()); }
  CTime operator+(CTimeSpan span) const noexcept { return CTime(m_time + span.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan span) noexcept {
    m_time += span.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan span) noexcept {
    m_time -= span.GetTimeSpan();
    return *this;
  }
  bool operator==(const CTime&) const noexcept = default;
  auto operator<=>(const CTime&) const noexcept = default;

 private:
  struct tm LocalFields() const;  // throws CInvalidArgException when the time cannot be broken down

  time_t m_time;
};
