// A local date and time as a variant date (days since 1899-12-30, the fraction being the time of day),
// with a validity status. Years 100 to 9999, one-second resolution.
#pragma once

#include <compare>
#include <ctime>

#include "platform/afx/COleDateTimeSpan.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTime.h"

#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY 0x00000001u
#endif
#ifndef VAR_DATEVALUEONLY
#define VAR_DATEVALUEONLY 0x00000002u
#endif

// What the field getters return for a date that is not valid.
#define AFX_OLE_DATETIME_ERROR (-1)

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  // The current local time.
  static COleDateTime GetCurrentTime();

  COleDateTime() noexcept : m_dt(0), m_status(valid) {}
  // Invalid outside years 100..9999.
  COleDateTime(DATE dtSrc) noexcept;
  // time_t and FILETIME are instants: they are shown in local time.
  COleDateTime(time_t timeSrc) noexcept;
  COleDateTime(const FILETIME& filetimeSrc) noexcept;
  // A SYSTEMTIME is taken as it stands (local).
  COleDateTime(const SYSTEMTIME& systimeSrc) noexcept;
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept;

  DateTimeStatus GetStatus() const noexcept { return m_status; }
  void SetStatus(DateTimeStatus status) noexcept { m_status = status; }

  // Return 0 and make the date valid, or 1 and make it invalid: years 100..9999, a real calendar day,
  // hours 0..23, minutes and seconds 0..59.
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) noexcept;
  int SetDate(int nYear, int nMonth, int nDay) noexcept { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  int SetTime(int nHour, int nMin, int nSec) noexcept { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

  bool GetAsSystemTime(SYSTEMTIME& st) const noexcept;
  operator DATE() const noexcept { return m_dt; }

  // AFX_OLE_DATETIME_ERROR when the date is not valid. GetDayOfWeek is 1 for Sunday.
  int GetYear() const noexcept;
  int GetMonth() const noexcept;
  int GetDay() const noexcept;
  int GetHour() const noexcept;
  int GetMinute() const noexcept;
  int GetSecond() const noexcept;
  int GetDayOfWeek() const noexcept;
  int GetDayOfYear() const noexcept;

  // strftime codes with English names (AfxTimeFormat.h); "%z"/"%Z" are empty. Empty for a null date,
  // "Invalid DateTime" for an invalid one.
  CString Format(LPCTSTR lpszFormat) const;
  // United States form, "3/14/1995 2:05:09 PM": the time alone for day 0, the date alone at midnight, or as
  // VAR_TIMEVALUEONLY / VAR_DATEVALUEONLY ask. The locale argument is accepted and not used.
  CString Format(DWORD dwFlags = 0, DWORD lcid = 0) const;

  // Arithmetic and ordering follow the time line (negative dates count their time of day forwards).
  COleDateTime operator+(const COleDateTimeSpan& span) const noexcept;
  COleDateTime operator-(const COleDateTimeSpan& span) const noexcept;
  COleDateTime& operator+=(const COleDateTimeSpan& span) noexcept { return *this = *this + span; }
  COleDateTime& operator-=(const COleDateTimeSpan& span) noexcept { return *this = *this - span; }
  COleDateTimeSpan operator-(const COleDateTime& date) const noexcept;
  bool operator==(const COleDateTime& other) const noexcept;
  std::partial_ordering operator<=>(const COleDateTime& other) const noexcept;

  DATE m_dt;
  DateTimeStatus m_status;

 private:
  bool Fields(SYSTEMTIME& st) const noexcept;  // false when not valid
  void SetFromLocal(time_t timeSrc) noexcept;
};
