// A signed span of whole seconds, the difference of two CTime values.
#pragma once

#include <compare>
#include <ctime>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CTimeSpan {
 public:
  CTimeSpan() noexcept : m_timeSpan(0) {}
  // Implicit, so a time_t of seconds converts wherever a CTimeSpan is expected.
  CTimeSpan(time_t seconds) noexcept : m_timeSpan(seconds) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

  // Division truncates toward zero, so every part of a negative span is negative or zero: -90
  // seconds gives GetMinutes -1 and GetSeconds -30.
  LONGLONG GetDays() const noexcept { return m_timeSpan / (24 * 3600); }
  LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
  // The hours left after whole days: 93784 seconds gives 26 total hours minus 1 day × 24, which is
  // 2.
  LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
  LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
  // The seconds left after whole minutes: 93784 - 1563 × 60 = 4.
  LONG GetSeconds() const noexcept { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
  time_t GetTimeSpan() const noexcept { return m_timeSpan; }

  CTimeSpan operator+(CTimeSpan span) const noexcept { return CTimeSpan(m_timeSpan + span.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan span) const noexcept { return CTimeSpan(m_timeSpan - span.m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan span) noexcept {
    m_timeSpan += span.m_timeSpan;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan span) noexcept {
    m_timeSpan -= span.m_timeSpan;
    return *this;
  }
  // The defaulted comparisons order spans by m_timeSpan alone.
  bool operator==(const CTimeSpan&) const noexcept = default;
  auto operator<=>(const CTimeSpan&) const noexcept = default;

  // "%D" whole days, "%H" hours, "%M" minutes, "%S" seconds (two digits each), "%%" a percent sign.
  CString Format(LPCTSTR pFormat) const;

 private:
  // Signed seconds; a negative value is a span backwards in time.
  time_t m_timeSpan;
};
