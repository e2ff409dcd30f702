// A date written as the user's locale writes a short date (the console shows a certificate's expiry this way),
// and the locale the user chose for times, taken from the environment as the C library takes it.
#pragma once

#include <string>

#include "platform/win/WinTime.h"

namespace amwin {

// The POSIX locale name for times: LC_ALL, else LC_TIME, else LANG, the first that is set and not empty;
// empty when none is.
std::string UserTimeLocale();

// The date part of `date` in the short form of `locale` (a POSIX name such as "de_DE.UTF-8"), with the
// year in full as Windows writes it ("07.03.2030", not "07.03.30"). An empty name, "C" or "POSIX" is US
// English. Empty when the date cannot be formatted.
std::wstring FormatShortDate(const SYSTEMTIME& date, const std::string& locale);

}  // namespace amwin
