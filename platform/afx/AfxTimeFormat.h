// strftime-style formatting of a broken-down time for CTime and COleDateTime, with English day and month
// names whatever the locale, the Windows '#' flag ("%#d" drops leading zeros, "%#c"/"%#x" the long forms),
// and any unknown code kept as written instead of cutting the text short.
#pragma once

#include <ctime>
#include <string>

namespace afx_detail {

// `withZone` false leaves "%z" and "%Z" empty (a time that belongs to no zone).
std::wstring FormatTime(const wchar_t* format, const struct tm& when, bool withZone);

}  // namespace afx_detail
