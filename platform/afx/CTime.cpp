// CTime: construction from calendar fields and Windows times, local fields and formatting.
#include "platform/afx/CTime.h"

#include "platform/afx/AfxTimeFormat.h"
#include "platform/afx/CException.h"

CTime CTime::GetCurrentTime() { return CTime(::time(nullptr)); }

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
  // Day 31 passes the check for any month. mktime then normalises it: 2023-02-31 becomes
  // 2023-03-03.
  if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMin < 0 ||
      nMin > 59 || nSec < 0 || nSec > 59) {
    AfxThrowInvalidArgException();
  }
  struct tm fields = {};
  fields.tm_year = nYear - 1900;
  fields.tm_mon = nMonth - 1;
  fields.tm_mday = nDay;
  fields.tm_hour = nHour;
  fields.tm_min = nMin;
  fields.tm_sec = nSec;
  // Any negative nDST becomes -1 and any positive one becomes 1, the only tm_isdst values given to
  // mktime.
  fields.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
  fields.tm_wday = -1;  // mktime sets it on success; -1 as a result is a valid time (1969-12-31 23:59:59 UTC)
  m_time = ::mktime(&fields);
  if (m_time == static_cast<time_t>(-1) && fields.tm_wday == -1) {
    AfxThrowInvalidArgException();
  }
}

CTime::CTime(const SYSTEMTIME& st, int nDST) : m_time(0) {
  // Other fields go through the field constructor's checks, so month 13 throws here too.
  if (st.wYear >= 1900) {
    *this = CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST);
  }
}

CTime::CTime(const FILETIME& ft, int) : m_time(amwin::TimeTFromFileTime(ft)) {}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
  if (ptm == nullptr) {
    AfxThrowInvalidArgException();
  }
  // The result of localtime_r is passed through, null included, and is the same pointer as ptm on
  // success.
  return ::localtime_r(&m_time, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
  if (ptm == nullptr) {
    AfxThrowInvalidArgException();
  }
  return ::gmtime_r(&m_time, ptm);
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm fields;
  // 1601 to 30827 is the year range a SYSTEMTIME can hold. Outside it, or if the breakdown fails,
  // false is returned and st is left untouched.
  if (::localtime_r(&m_time, &fields) == nullptr || fields.tm_year + 1900 < 1601 || fields.tm_year + 1900 > 30827) {
    return false;
  }
  st.wYear = static_cast<WORD>(fields.tm_year + 1900);
  st.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  // Both tm_wday and wDayOfWeek count from 0 for Sunday, so no offset is needed.
  st.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  st.wDay = static_cast<WORD>(fields.tm_mday);
  st.wHour = static_cast<WORD>(fields.tm_hour);
  st.wMinute = static_cast<WORD>(fields.tm_min);
  st.wSecond = static_cast<WORD>(fields.tm_sec);
  // m_time holds whole seconds, so there is never a fraction to carry.
  st.wMilliseconds = 0;
  return true;
}

// Each getter calls this afresh, so reading several fields converts the time once per field.
struct tm CTime::LocalFields() const {
  struct tm fields;
  if (::localtime_r(&m_time, &fields) == nullptr) {
    AfxThrowInvalidArgException();
  }
  return fields;
}

int CTime::GetYear() const { return LocalFields().tm_year + 1900; }

int CTime::GetMonth() const { return LocalFields().tm_mon + 1; }

int CTime::GetDay() const { return LocalFields().tm_mday; }

int CTime::GetHour() const { return LocalFields().tm_hour; }

int CTime::GetMinute() const { return LocalFields().tm_min; }

int CTime::GetSecond() const { return LocalFields().tm_sec; }

// tm_wday 0 (Sunday) to 6 becomes 1 to 7.
int CTime::GetDayOfWeek() const { return LocalFields().tm_wday + 1; }

CString CTime::Format(LPCTSTR pszFormat) const {
  return CString(afx_detail::FormatTime(pszFormat, LocalFields(), true));
}

CString CTime::FormatGmt(LPCTSTR pszFormat) const {
  struct tm fields;
  if (::gmtime_r(&m_time, &fields) == nullptr) {
    AfxThrowInvalidArgException();
  }
  // Same codes as Format, but filled from UTC fields; a time gmtime_r cannot break down throws.
  return CString(afx_detail::FormatTime(pszFormat, fields, true));
}
