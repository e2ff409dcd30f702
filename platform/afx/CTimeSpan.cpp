// CTimeSpan: construction from parts and formatting.
#include "platform/afx/CTimeSpan.h"

#include <string>

// Computed in time_t so that days times 86400 cannot overflow int: (1, 2, 3, 4) gives 4 + 60 × (3
// + 60 × (2 + 24)) = 93784.
CTimeSpan::CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept
    : m_timeSpan(nSecs + 60 * (static_cast<time_t>(nMins) + 60 * (nHours + 24 * static_cast<time_t>(lDays)))) {}

namespace {

// A negative part keeps its sign before the padding, so -5 becomes "-05" and -30 becomes "-30".
void AppendTwoDigits(std::wstring& out, LONG value) {
  if (value < 0) {
    out += L'-';
    value = -value;
  }
  if (value < 10) {
    out += L'0';
  }
  out += std::to_wstring(value);
}

}  // namespace

CString CTimeSpan::Format(LPCTSTR pFormat) const {
  std::wstring out;
  if (pFormat == nullptr) {
    return CString();
  }
  for (const wchar_t* p = pFormat; *p != L'\0'; ++p) {
    // Plain characters, and a '%' that ends the text, are copied unchanged.
    if (*p != L'%' || p[1] == L'\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case L'D':
        // Days are not padded and may have any number of digits.
        out += std::to_wstring(GetDays());
        break;
      case L'H':
        AppendTwoDigits(out, GetHours());
        break;
      case L'M':
        AppendTwoDigits(out, GetMinutes());
        break;
      case L'S':
        AppendTwoDigits(out, GetSeconds());
        break;
      case L'%':
        out += L'%';
        break;
      default:  // not a span code: kept as written
        out += L'%';
        out += *p;
        break;
    }
  }
  return CString(std::move(out));
}
