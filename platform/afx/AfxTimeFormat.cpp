// The time formatter behind CTime::Format and COleDateTime::Format.
#include "platform/afx/AfxTimeFormat.h"

#include <cwchar>

namespace afx_detail {
namespace {

// English names indexed by tm_wday (Sunday = 0) and tm_mon (January = 0), whatever the locale.
const wchar_t* const kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                  L"July",    L"August",   L"September", L"October", L"November", L"December"};

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The ISO 8601 week-based year and week number of a date.
void IsoWeek(const struct tm& when, long& isoYear, int& week) {
  long year = 1900L + when.tm_year;
  int weekday = (when.tm_wday + 6) % 7;  // Monday = 0
  int wednesdayOrThursday = when.tm_yday - weekday + 3;  // day of year of this week's Thursday
  // A Thursday before the year's start belongs to the previous year, one past its end to the next
  // year. A Monday with tm_yday 364 in a 365-day year gives Thursday 367, which becomes day 2 of
  // the next year and so week 1.
  if (wednesdayOrThursday < 0) {
    --year;
    wednesdayOrThursday += IsLeap(year) ? 366 : 365;
  } else if (wednesdayOrThursday >= (IsLeap(year) ? 366 : 365)) {
    wednesdayOrThursday -= IsLeap(year) ? 366 : 365;
    ++year;
  }
  isoYear = year;
  week = wednesdayOrThursday / 7 + 1;
}

class Formatter {
 public:
  Formatter(const struct tm& when, bool withZone) : m_tm(when), m_withZone(withZone) {}

  // Copies plain text. A '%' at the very end is kept as itself, and '#' counts as a flag only when
  // another character follows it.
  void Run(const wchar_t* format) {
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
      if (*p != L'%' || p[1] == L'\0') {
        m_out += *p;
        continue;
      }
      ++p;
      bool alternate = false;
      if (*p == L'#' && p[1] != L'\0') {
        alternate = true;
        ++p;
      }
      Code(*p, alternate);
    }
  }

  std::wstring& Result() { return m_out; }

 private:
  // The width counts digits only, so -5 with width 2 gives "-05"; the alternate flag drops the
  // padding, so %#d on day 5 gives "5".
  void Number(long value, int width, bool alternate, wchar_t pad = L'0') {
    if (value < 0) {
      m_out += L'-';
      value = -value;
    }
    std::wstring digits = std::to_wstring(value);
    if (!alternate) {
      for (int i = static_cast<int>(digits.size()); i < width; ++i) {
        m_out += pad;
      }
    }
    m_out += digits;
  }

  // Expands a composite code by running its format into the same output. The alternate flag is not
  // passed on, so the long forms write %#d themselves.
  void Sub(const wchar_t* format) { Run(format); }

  void Code(wchar_t code, bool alternate) {
    const struct tm& t = m_tm;
    long year = 1900L + t.tm_year;
    // On the 12-hour clock, hour 0 shows 12 and hour 13 shows 1.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    switch (code) {
      case L'a': m_out.append(Name(kDays, t.tm_wday, 7), 0, 3); break;
      case L'A': m_out += Name(kDays, t.tm_wday, 7); break;
      case L'b':
      case L'h': m_out.append(Name(kMonths, t.tm_mon, 12), 0, 3); break;
      case L'B': m_out += Name(kMonths, t.tm_mon, 12); break;
      case L'c': Sub(alternate ? L"%A, %B %#d, %Y %H:%M:%S" : L"%m/%d/%y %H:%M:%S"); break;
      case L'C': Number(year / 100, 2, alternate); break;
      case L'd': Number(t.tm_mday, 2, alternate); break;
      case L'D': Sub(L"%m/%d/%y"); break;
      case L'e': Number(t.tm_mday, 2, alternate, L' '); break;
      case L'F': Sub(L"%Y-%m-%d"); break;
      case L'g':
      case L'G':
      case L'V': IsoCode(code, alternate); break;
      case L'H': Number(t.tm_hour, 2, alternate); break;
      case L'I': Number(hour12, 2, alternate); break;
      case L'j': Number(t.tm_yday + 1, 3, alternate); break;
      case L'm': Number(t.tm_mon + 1, 2, alternate); break;
      case L'M': Number(t.tm_min, 2, alternate); break;
      case L'n': m_out += L'\n'; break;
      case L'p': m_out += t.tm_hour < 12 ? L"AM" : L"PM"; break;
      case L'r': Sub(L"%I:%M:%S %p"); break;
      case L'R': Sub(L"%H:%M"); break;
      case L'S': Number(t.tm_sec, 2, alternate); break;
      case L't': m_out += L'\t'; break;
      case L'T': Sub(L"%H:%M:%S"); break;
      case L'u': Number(t.tm_wday == 0 ? 7 : t.tm_wday, 1, alternate); break;
      // Weeks start on Sunday, and days before the first Sunday are week 0; tm_yday 0 on a Sunday
      // gives (0 + 7 - 0) / 7 = 1.
      case L'U': Number((t.tm_yday + 7 - t.tm_wday) / 7, 2, alternate); break;
      case L'w': Number(t.tm_wday, 1, alternate); break;
      // Same as %U with Monday as the first day: (tm_wday + 6) % 7 numbers Monday as 0.
      case L'W': Number((t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, 2, alternate); break;
      case L'x': Sub(alternate ? L"%A, %B %#d, %Y" : L"%m/%d/%y"); break;
      case L'X': Sub(L"%H:%M:%S"); break;
      // Keeps the result in 0..99 for years before 0: year -5 gives (-5 + 100) % 100 = 95.
      case L'y': Number(((year % 100) + 100) % 100, 2, alternate); break;
      case L'Y': Number(year, 1, alternate); break;
      case L'z': Zone(); break;
      case L'Z': ZoneName(); break;
      case L'%': m_out += L'%'; break;
      default:  // unknown: kept as written
        m_out += L'%';
        if (alternate) {
          m_out += L'#';
        }
        m_out += code;
        break;
    }
  }

  void IsoCode(wchar_t code, bool alternate) {
    long isoYear = 0;
    int week = 0;
    IsoWeek(m_tm, isoYear, week);
    if (code == L'V') {
      Number(week, 2, alternate);
    } else if (code == L'G') {
      Number(isoYear, 1, alternate);
    } else {
      // %g takes the last two digits of the ISO year, by the same rule as %y.
      Number(((isoYear % 100) + 100) % 100, 2, alternate);
    }
  }

  void Zone() {
    if (!m_withZone) {
      return;
    }
    // tm_gmtoff is in seconds east of UTC; 19800 seconds become 330 minutes, printed as "+0530".
    long offset = m_tm.tm_gmtoff / 60;
    m_out += offset < 0 ? L'-' : L'+';
    if (offset < 0) {
      offset = -offset;
    }
    Number(offset / 60, 2, false);
    Number(offset % 60, 2, false);
  }

  void ZoneName() {
    if (!m_withZone || m_tm.tm_zone == nullptr) {
      return;
    }
    for (const char* p = m_tm.tm_zone; *p != '\0'; ++p) {
      // Each byte of the zone name becomes the code unit of the same value, with no code page
      // conversion.
      m_out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    }
  }

  static const wchar_t* Name(const wchar_t* const* names, int index, int count) {
    // An out-of-range index prints "?" instead of reading past the table.
    return index >= 0 && index < count ? names[index] : L"?";
  }

  const struct tm& m_tm;
  bool m_withZone;
  std::wstring m_out;
};

}  // namespace

// A null format yields an empty string. The formatter's buffer is moved out, since the formatter
// ends here.
std::wstring FormatTime(const wchar_t* format, const struct tm& when, bool withZone) {
  if (format == nullptr) {
    return std::wstring();
  }
  Formatter formatter(when, withZone);
  formatter.Run(format);
  return std::move(formatter.Result());
}

}  // namespace afx_detail
