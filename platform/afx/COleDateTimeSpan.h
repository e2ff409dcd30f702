// A span between two COleDateTime values, in days (the fraction being part of a day).
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() noexcept : m_span(0), m_status(valid) {}
  COleDateTimeSpan(double dblSpanSrc) noexcept : m_span(dblSpanSrc), m_status(valid) {}
  COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

  void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;
  DateTimeSpanStatus GetStatus() const noexcept { return m_status; }
  void SetStatus(DateTimeSpanStatus status) noexcept { m_status = status; }

  double GetTotalDays() const noexcept { return m_span; }
  double GetTotalHours() const noexcept { return m_span * 24; }
  double GetTotalMinutes() const noexcept { return m_span * 24 * 60; }
  double GetTotalSeconds() const noexcept { return m_span * 24 * 60 * 60; }
  // Parts of the span rounded to the nearest second; all carry the span's sign.
  LONG GetDays() const noexcept;
  LONG GetHours() const noexcept;
  LONG GetMinutes() const noexcept;
  LONG GetSeconds() const noexcept;

  operator double() const noexcept { return m_span; }

  // A span that is not valid makes the result of the same status (null before invalid).
  COleDateTimeSpan operator+(const COleDateTimeSpan& other) const noexcept;
  COleDateTimeSpan operator-(const COleDateTimeSpan& other) const noexcept;
  COleDateTimeSpan& operator+=(const COleDateTimeSpan& other) noexcept { return *this = *this + other; }
  COleDateTimeSpan& operator-=(const COleDateTimeSpan& other) noexcept { return *this = *this - other; }
  COleDateTimeSpan operator-() const noexcept;

  bool operator==(const COleDateTimeSpan& other) const noexcept { return m_span == other.m_span; }
  auto operator<=>(const COleDateTimeSpan& other) const noexcept { return m_span <=> other.m_span; }

  // The codes of CTimeSpan::Format.
  CString Format(LPCTSTR pFormat) const;

  double m_span;
  DateTimeSpanStatus m_status;

 private:
  LONGLONG RoundedSeconds() const noexcept;
};
