// CDateTimeCtrl: the date-and-time picker. It shows its format's fields (time fields, literals and callback
// fields "X..." whose text the owner gives through DTN_FORMAT); one field at a time is selected. Keys on a
// callback field go to the owner as DTN_WMKEYDOWN; up/down and digits change time fields and report
// DTN_DATETIMECHANGE; left/right move the selection round the fields. With DTS_UPDOWN an up-down control
// (id 1000) sits at its right edge and steps the selected field.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/COleDateTime.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WndRecord.h"
#include "platform/win/WinTime.h"

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;
  SYSTEMTIME st;
};
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;

struct NMDATETIMEFORMATW {
  NMHDR nmhdr;
  LPCWSTR pszFormat;
  SYSTEMTIME st;
  LPCWSTR pszDisplay;
  WCHAR szDisplay[64];
};
typedef NMDATETIMEFORMATW NMDATETIMEFORMAT;
typedef NMDATETIMEFORMATW* LPNMDATETIMEFORMAT;

struct NMDATETIMEFORMATQUERYW {
  NMHDR nmhdr;
  LPCWSTR pszFormat;
  SIZE szMax;
};
typedef NMDATETIMEFORMATQUERYW NMDATETIMEFORMATQUERY;
typedef NMDATETIMEFORMATQUERYW* LPNMDATETIMEFORMATQUERY;

struct NMDATETIMEWMKEYDOWNW {
  NMHDR nmhdr;
  int nVirtKey;
  LPCWSTR pszFormat;
  SYSTEMTIME st;
};
typedef NMDATETIMEWMKEYDOWNW NMDATETIMEWMKEYDOWN;
typedef NMDATETIMEWMKEYDOWNW* LPNMDATETIMEWMKEYDOWN;

struct NMDATETIMESTRINGW {
  NMHDR nmhdr;
  LPCWSTR pszUserString;
  SYSTEMTIME st;
  DWORD dwFlags;
};

#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
#define DTM_GETSYSTEMTIME 0x1001u
#define DTM_SETSYSTEMTIME 0x1002u
#define DTM_SETFORMATW 0x1032u

class CDateTimeCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CDateTimeCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL SetFormat(LPCTSTR format);
  DWORD GetTime(LPSYSTEMTIME time) const;
  BOOL SetTime(const SYSTEMTIME* time);
  BOOL GetTime(COleDateTime& time) const;
  BOOL SetTime(const COleDateTime& time);
};

namespace amui {

struct DateTimeField {
  enum Kind { Literal, Callback, Hour12, Hour24, Minute, Second, AmPm, Day, Month, MonthName, Year };
  Kind kind = Literal;
  std::wstring token;  // the format letters ("HH", "XXX") or the literal text
  RECT box{0, 0, 0, 0};  // where it was last laid out
};

struct DateTimeModel : ControlState {
  std::wstring format;
  std::vector<DateTimeField> fields;
  SYSTEMTIME time{};
  int selected = -1;  // index into fields
  bool typedFirstDigit = false;
};

DateTimeModel& DateTimeOf(HWND picker);
// The fields of a format: runs of the same letter, quoted literals ('' is a quote), other characters literal.
std::vector<DateTimeField> ParseDateTimeFormat(const std::wstring& format);
// The text the picker shows now, field by field (callback fields asked from the owner).
std::wstring DateTimeDisplay(HWND picker);
// The first field of that kind, -1 for none.
int FindDateTimeField(HWND picker, DateTimeField::Kind kind);
// Selects the field index (ignored when it is not editable) and redraws.
void SelectDateTimeField(HWND picker, int field);

}  // namespace amui
