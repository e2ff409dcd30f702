// COleDateTimeSpan: parts, arithmetic and formatting.
#include "platform/afx/COleDateTimeSpan.h"

#include <cmath>

#include "platform/afx/CTimeSpan.h"

COleDateTimeSpan::COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
  m_span = lDays + ((nSecs / 60.0 + nMins) / 60.0 + nHours) / 24.0;
  m_status = valid;
}

// Rounding once to whole seconds keeps the four part getters consistent with each other. llround
// rounds halves away from zero, so 0.5 days gives 43200 and -0.5 days gives -43200.
LONGLONG COleDateTimeSpan::RoundedSeconds() const noexcept { return std::llround(m_span * 86400.0); }

LONG COleDateTimeSpan::GetDays() const noexcept { return static_cast<LONG>(RoundedSeconds() / 86400); }

// Integer / and % truncate toward zero, so every part of a negative span is zero or negative. For
// example, -1.5 days is -129600 s, giving GetDays -1, GetHours -129600/3600 % 24 = -36 % 24 = -12,
// and minutes and seconds 0.
LONG COleDateTimeSpan::GetHours() const noexcept { return static_cast<LONG>(RoundedSeconds() / 3600 % 24); }

LONG COleDateTimeSpan::GetMinutes() const noexcept { return static_cast<LONG>(RoundedSeconds() / 60 % 60); }

LONG COleDateTimeSpan::GetSeconds() const noexcept { return static_cast<LONG>(RoundedSeconds() % 60); }

namespace {

// null outranks invalid, so null plus invalid gives null. Only two valid operands give a valid
// result.
COleDateTimeSpan::DateTimeSpanStatus Combined(const COleDateTimeSpan& a, const COleDateTimeSpan& b) {
  if (a.m_status == COleDateTimeSpan::null || b.m_status == COleDateTimeSpan::null) {
    return COleDateTimeSpan::null;
  }
  if (a.m_status == COleDateTimeSpan::invalid || b.m_status == COleDateTimeSpan::invalid) {
    return COleDateTimeSpan::invalid;
  }
  return COleDateTimeSpan::valid;
}

}  // namespace

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const noexcept {
  COleDateTimeSpan result(m_span + other.m_span);
  result.m_status = Combined(*this, other);
  return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const noexcept {
  COleDateTimeSpan result(m_span - other.m_span);
  result.m_status = Combined(*this, other);
  return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-() const noexcept {
  COleDateTimeSpan result(-m_span);
  result.m_status = m_status;
  return result;
}

CString COleDateTimeSpan::Format(LPCTSTR pFormat) const {
  // The span is formatted as whole seconds, after the same rounding the part getters use.
  return CTimeSpan(static_cast<time_t>(RoundedSeconds())).Format(pFormat);
}
