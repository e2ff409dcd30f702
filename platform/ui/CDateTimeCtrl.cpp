// The date-and-time picker's fields, drawing, keys and notifications.
#include "platform/ui/CDateTimeCtrl.h"

#include <algorithm>
#include <cwchar>
#include <ctime>

#include "platform/ui/CDC.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/WindowClasses.h"

// A date-and-time picker window class, "SysDateTimePick32", whose procedure PickerProc keeps a
// DateTimeModel per window, made on first use by DateTimeOf. The format string is parsed into
// literal and field runs; FieldText renders each field from the model's time, Layout packs them
// left to right during each paint, and at most one editable field is selected. Arrow keys, digits,
// clicks and the up-down child move the selection or change the time, and each time change redraws
// and sends DTN_DATETIMECHANGE to the parent. Callback ('X') fields are formatted, sized and keyed
// by the parent through DTN_FORMAT, DTN_FORMATQUERY and DTN_WMKEYDOWN; CDateTimeCtrl only wraps
// the messages.
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

namespace amui {
namespace {

// Child id of the up-down control: MakeSpin checks it so the control is made once, and WM_NOTIFY
// only reacts to UDN_DELTAPOS from this id.
constexpr int kSpinId = 1000;
const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                  L"July",    L"August",   L"September", L"October", L"November", L"December"};

bool Editable(const DateTimeField& f) { return f.kind != DateTimeField::Literal; }

// The run length only matters for 'M': "MMM" or longer is a month name, "M" and "MM" a number; any
// other letter is a literal whatever its count.
DateTimeField::Kind KindOf(wchar_t letter, size_t count) {
  switch (letter) {
    case L'X': return DateTimeField::Callback;
    case L'h': return DateTimeField::Hour12;
    case L'H': return DateTimeField::Hour24;
    case L'm': return DateTimeField::Minute;
    case L's': return DateTimeField::Second;
    case L't': return DateTimeField::AmPm;
    case L'd': return DateTimeField::Day;
    case L'M': return count >= 3 ? DateTimeField::MonthName : DateTimeField::Month;
    case L'y': return DateTimeField::Year;
    default: return DateTimeField::Literal;
  }
}

void Notify(HWND h, UINT code, NMHDR* header) {
  header->code = code;
  NotifyParent(h, header);
}

// The token's length picks the padding: two or more letters pad to two digits, so hour 7 is "07"
// for "HH" and "7" for "H".
std::wstring FieldText(HWND h, const DateTimeField& f) {
  DateTimeModel& m = DateTimeOf(h);
  const SYSTEMTIME& t = m.time;
  wchar_t buffer[64];
  bool two = f.token.size() >= 2;
  switch (f.kind) {
    case DateTimeField::Literal: return f.token;
    case DateTimeField::Callback: {
      NMDATETIMEFORMATW nm{};
      nm.pszFormat = f.token.c_str();
      nm.st = t;
      nm.pszDisplay = nm.szDisplay;
      Notify(h, DTN_FORMAT, &nm.nmhdr);
      // The parent may fill szDisplay or point pszDisplay elsewhere; a null display gives an empty
      // field.
      return nm.pszDisplay != nullptr ? std::wstring(nm.pszDisplay) : std::wstring();
    }
    case DateTimeField::Hour12: {
      // Hours 0 and 12 show as 12, 13 as 1.
      int hour = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
      swprintf(buffer, 64, two ? L"%02d" : L"%d", hour);
      return buffer;
    }
    case DateTimeField::Hour24: swprintf(buffer, 64, two ? L"%02d" : L"%d", t.wHour); return buffer;
    case DateTimeField::Minute: swprintf(buffer, 64, two ? L"%02d" : L"%d", t.wMinute); return buffer;
    case DateTimeField::Second: swprintf(buffer, 64, two ? L"%02d" : L"%d", t.wSecond); return buffer;
    case DateTimeField::AmPm: return t.wHour < 12 ? (two ? L"AM" : L"A") : (two ? L"PM" : L"P");
    case DateTimeField::Day: swprintf(buffer, 64, two ? L"%02d" : L"%d", t.wDay); return buffer;
    case DateTimeField::Month: swprintf(buffer, 64, two ? L"%02d" : L"%d", t.wMonth); return buffer;
    case DateTimeField::MonthName: {
      // The month is clamped so a bad wMonth cannot index past the table; exactly three letters
      // give the abbreviation, four or more the full name.
      std::wstring name = kMonths[std::clamp<int>(t.wMonth, 1, 12) - 1];
      return f.token.size() == 3 ? name.substr(0, 3) : name;
    }
    case DateTimeField::Year:
      // One or two letters give the year modulo 100, zero-padded, so 2005 shows "05" for both "y"
      // and "yy"; three or more show the whole year.
      swprintf(buffer, 64, f.token.size() <= 2 ? L"%02d" : L"%d", f.token.size() <= 2 ? t.wYear % 100 : t.wYear);
      return buffer;
  }
  return std::wstring();
}

// Redraws first, then tells the parent the new time, always flagged GDT_VALID.
void Changed(HWND h) {
  NotifyPeer(h, Change::Redraw);
  NMDATETIMECHANGE nm{};
  nm.dwFlags = GDT_VALID;
  nm.st = DateTimeOf(h).time;
  Notify(h, DTN_DATETIMECHANGE, &nm.nmhdr);
}

// One step of the selected time field, wrapping within its range.
void Step(HWND h, int delta) {
  DateTimeModel& m = DateTimeOf(h);
  if (m.selected < 0) return;
  SYSTEMTIME& t = m.time;
  // A value only one step past an end jumps to the other end, which suits the ±1 deltas Step
  // receives.
  auto wrap = [](int value, int low, int high) { return value > high ? low : value < low ? high : value; };
  switch (m.fields[static_cast<size_t>(m.selected)].kind) {
    case DateTimeField::Hour12:
    // Both hour kinds step through 0..23, so a 12-hour field at 11 PM (23) stepping up reaches 0,
    // shown as 12 AM.
    case DateTimeField::Hour24: t.wHour = static_cast<WORD>(wrap(t.wHour + delta, 0, 23)); break;
    case DateTimeField::Minute: t.wMinute = static_cast<WORD>(wrap(t.wMinute + delta, 0, 59)); break;
    case DateTimeField::Second: t.wSecond = static_cast<WORD>(wrap(t.wSecond + delta, 0, 59)); break;
    // The half-day flips whatever the delta's sign: hour 9 becomes 21 and back.
    case DateTimeField::AmPm: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    case DateTimeField::Day: t.wDay = static_cast<WORD>(wrap(t.wDay + delta, 1, 31)); break;
    case DateTimeField::Month:
    case DateTimeField::MonthName: t.wMonth = static_cast<WORD>(wrap(t.wMonth + delta, 1, 12)); break;
    // The year clamps instead of wrapping, staying within 1601..9999.
    case DateTimeField::Year: t.wYear = static_cast<WORD>(std::clamp(t.wYear + delta, 1601, 9999)); break;
    // Literal and callback fields change nothing and send no notification.
    default: return;
  }
  Changed(h);
}

// A digit typed into a numeric time field: the first digit starts the value, a second one extends it.
void Digit(HWND h, int digit) {
  DateTimeModel& m = DateTimeOf(h);
  if (m.selected < 0) return;
  SYSTEMTIME& t = m.time;
  DateTimeField::Kind kind = m.fields[static_cast<size_t>(m.selected)].kind;
  WORD* target = nullptr;
  int high = 0;
  switch (kind) {
    case DateTimeField::Hour12: case DateTimeField::Hour24: target = &t.wHour; high = 23; break;
    case DateTimeField::Minute: target = &t.wMinute; high = 59; break;
    case DateTimeField::Second: target = &t.wSecond; high = 59; break;
    case DateTimeField::Day: target = &t.wDay; high = 31; break;
    case DateTimeField::Month: target = &t.wMonth; high = 12; break;
    default: return;
  }
  // Traced for minutes: '5' gives 5 and, since 50 <= 59, waits for a second digit; '3' then gives
  // 53 and clears the flag. For a 24-hour field '3' gives 3 but 30 > 23, so the next digit starts
  // over.
  int value = m.typedFirstDigit ? *target * 10 + digit : digit;
  m.typedFirstDigit = !m.typedFirstDigit && value * 10 <= high;
  // A two-digit value over the range (hours "27") is not stored, yet Changed still fires.
  if (value <= high) *target = static_cast<WORD>(value);
  Changed(h);
}

void MoveSelection(HWND h, int direction) {
  DateTimeModel& m = DateTimeOf(h);
  int n = static_cast<int>(m.fields.size());
  for (int step = 1; step <= n; ++step) {
    // The double modulo keeps the index non-negative, so from -1 moving forward reaches 0 and from
    // 0 moving back reaches n-1; at most n positions are tried, so with no editable field the
    // selection stays as it was, and with no fields the loop never runs.
    int i = ((m.selected + direction * step) % n + n) % n;
    if (Editable(m.fields[static_cast<size_t>(i)])) {
      m.selected = i;
      m.typedFirstDigit = false;
      NotifyPeer(h, Change::Redraw);
      return;
    }
  }
}

// Boxes start 3 pixels in and 2 from top and bottom; they are only recomputed during paint, so
// clicks hit-test the boxes from the last paint.
void Layout(HWND h, CDC& dc) {
  DateTimeModel& m = DateTimeOf(h);
  int x = 3;
  RECT client;
  GetClientRect(h, &client);
  for (DateTimeField& f : m.fields) {
    std::wstring text = FieldText(h, f);
    int width = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
    if (f.kind == DateTimeField::Callback) {
      NMDATETIMEFORMATQUERYW q{};
      q.pszFormat = f.token.c_str();
      Notify(h, DTN_FORMATQUERY, &q.nmhdr);
      // A callback field is widened to the parent's reported maximum so its box does not change
      // width with the value.
      width = std::max<int>(width, q.szMax.cx);
    }
    f.box = RECT{x, 2, x + width, client.bottom - 2};
    x += width;
  }
}

void Paint(HWND h) {
  CDC* dc = h->paintDC;
  // Nothing is drawn unless the window carries a paint DC; SaveDC and RestoreDC put back the font
  // and colours changed below.
  if (dc == nullptr) return;
  DateTimeModel& m = DateTimeOf(h);
  RECT r;
  GetClientRect(h, &r);
  int saved = dc->SaveDC();
  if (h->font != nullptr) dc->SelectObject(h->font);
  bool enabled = !(h->style & WS_DISABLED);
  dc->FillSolidRect(&r, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  Layout(h, *dc);
  bool focused = GetFocusWindow() == h;
  for (size_t i = 0; i < m.fields.size(); ++i) {
    const DateTimeField& f = m.fields[i];
    std::wstring text = FieldText(h, f);
    // The selected field is highlighted only while the picker has focus.
    bool highlight = focused && static_cast<int>(i) == m.selected;
    if (highlight) dc->FillSolidRect(&f.box, GetSysColor(COLOR_HIGHLIGHT));
    // Transparent text lets the highlight fill show behind the selected field.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(!enabled ? COLOR_GRAYTEXT : highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT box = f.box;
    dc->DrawText(text.c_str(), static_cast<int>(text.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  dc->RestoreDC(saved);
}

void MakeSpin(HWND h) {
  // Only pickers with DTS_UPDOWN get the control, and only once; it is as wide as the client
  // height up to 16 pixels, flush right.
  if (!(h->style & DTS_UPDOWN) || ::GetDlgItem(h, kSpinId) != nullptr) return;
  RECT r;
  GetClientRect(h, &r);
  int width = std::min<int>(r.bottom, 16);
  HWND spin = CreateRecord(L"msctls_updown32", L"", WS_CHILD | WS_VISIBLE, 0,
                           RECT{r.right - width, 0, r.right, r.bottom}, h, kSpinId);
  Send(spin, WM_CREATE, 0, 0);
}

LRESULT PickerProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Set to false in the default case so the caller can pass unhandled messages on.
  handled = true;
  DateTimeModel& m = DateTimeOf(h);
  switch (message) {
    case WM_CREATE:
      MakeSpin(h);
      return 0;
    case DTM_SETFORMATW:
      // A null format gives no fields; the selection is reset and moved to the first editable
      // field, staying -1 if there is none.
      m.format = lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      m.fields = ParseDateTimeFormat(m.format);
      m.selected = -1;
      MoveSelection(h, 1);
      NotifyPeer(h, Change::Redraw);
      return TRUE;
    case DTM_GETSYSTEMTIME:
      // A null output pointer is refused with GDT_ERROR.
      if (lParam == 0) return GDT_ERROR;
      *reinterpret_cast<SYSTEMTIME*>(lParam) = m.time;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME:
      // Only GDT_VALID is accepted; a time set this way redraws but sends no DTN_DATETIMECHANGE.
      if (wParam != GDT_VALID || lParam == 0) return FALSE;
      m.time = *reinterpret_cast<const SYSTEMTIME*>(lParam);
      NotifyPeer(h, Change::Redraw);
      return TRUE;
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NotifyPeer(h, Change::Redraw);
      NMHDR header{};
      Notify(h, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &header);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      MoveFocus(h, false);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < m.fields.size(); ++i) {
        const RECT& b = m.fields[i].box;
        // Only the x coordinate is tested; the boxes sit side by side, so at most one matches.
        if (Editable(m.fields[i]) && p.x >= b.left && p.x < b.right) SelectDateTimeField(h, static_cast<int>(i));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      UINT key = static_cast<UINT>(wParam);
      if (key == VK_LEFT || key == VK_RIGHT) {
        MoveSelection(h, key == VK_LEFT ? -1 : 1);
        return 0;
      }
      // Without a selected field, keys other than left and right are ignored.
      if (m.selected < 0) return 0;
      const DateTimeField& f = m.fields[static_cast<size_t>(m.selected)];
      if (f.kind == DateTimeField::Callback) {
        NMDATETIMEWMKEYDOWNW nm{};
        nm.nVirtKey = static_cast<int>(key);
        nm.pszFormat = f.token.c_str();
        nm.st = m.time;
        Notify(h, DTN_WMKEYDOWN, &nm.nmhdr);
        // The redraw is only asked for if the window still exists after the parent handled the
        // key.
        if (IsLiveWindow(h)) NotifyPeer(h, Change::Redraw);
        return 0;
      }
      if (key == VK_UP || key == VK_DOWN) Step(h, key == VK_UP ? 1 : -1);
      else if (key >= '0' && key <= '9') Digit(h, static_cast<int>(key - '0'));
      else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) Digit(h, static_cast<int>(key - VK_NUMPAD0));
      return 0;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // A negative delta steps the field up; over a callback field it is turned into a VK_UP or
      // VK_DOWN key so the parent handles it through DTN_WMKEYDOWN.
      if (header != nullptr && header->code == UDN_DELTAPOS && header->idFrom == kSpinId) {
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (m.selected >= 0 && m.fields[static_cast<size_t>(m.selected)].kind == DateTimeField::Callback) {
          UINT key = nm->iDelta < 0 ? VK_UP : VK_DOWN;
          return PickerProc(h, WM_KEYDOWN, key, 0, handled);
        }
        Step(h, nm->iDelta < 0 ? 1 : -1);
      }
      return 0;
    }
    default:
      handled = false;
      return 0;
  }
}

// Registers the window procedure during static initialisation.
struct Registration {
  Registration() { RegisterClassProcedure(L"SysDateTimePick32", PickerProc); }
} registration;

}  // namespace

DateTimeModel& DateTimeOf(HWND picker) {
  static DateTimeModel none;
  // A handle that is not a live window gets a shared model, reset to defaults on every such call,
  // so changes made through it do not last.
  if (!IsLiveWindow(picker)) {
    none = DateTimeModel{};
    return none;
  }
  auto* model = dynamic_cast<DateTimeModel*>(picker->state.get());
  if (model == nullptr) {
    // A live window gets its model on first use: the current local time, an "HH:mm:ss" format and
    // its first field selected.
    picker->state = std::make_unique<DateTimeModel>();
    model = static_cast<DateTimeModel*>(picker->state.get());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    model->time = SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                             static_cast<WORD>(local.tm_wday), static_cast<WORD>(local.tm_mday),
                             static_cast<WORD>(local.tm_hour), static_cast<WORD>(local.tm_min),
                             static_cast<WORD>(local.tm_sec), 0};
    model->fields = ParseDateTimeFormat(L"HH:mm:ss");
    model->selected = 0;
  }
  return *model;
}

// Quoted text becomes a literal, with '' inside quotes standing for one quote and an unclosed
// quote running to the end; adjacent literals merge, so "HH':'mm" gives an hour field "HH", a
// literal ":" and a minute field "mm".
std::vector<DateTimeField> ParseDateTimeFormat(const std::wstring& format) {
  std::vector<DateTimeField> fields;
  auto literal = [&](const std::wstring& text) {
    if (!fields.empty() && fields.back().kind == DateTimeField::Literal) fields.back().token += text;
    else fields.push_back(DateTimeField{DateTimeField::Literal, text, {}});
  };
  size_t i = 0;
  while (i < format.size()) {
    wchar_t c = format[i];
    if (c == L'\'') {
      std::wstring text;
      ++i;
      while (i < format.size()) {
        if (format[i] == L'\'') {
          if (i + 1 < format.size() && format[i + 1] == L'\'') {
            text += L'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += format[i++];
      }
      literal(text);
      continue;
    }
    size_t run = i;
    while (run < format.size() && format[run] == c) ++run;
    DateTimeField::Kind kind = KindOf(c, run - i);
    if (kind == DateTimeField::Literal) {
      literal(format.substr(i, run - i));
    } else {
      fields.push_back(DateTimeField{kind, format.substr(i, run - i), {}});
    }
    i = run;
  }
  return fields;
}

std::wstring DateTimeDisplay(HWND picker) {
  std::wstring text;
  // Callback fields send DTN_FORMAT to the parent here as in painting.
  for (const DateTimeField& f : DateTimeOf(picker).fields) text += FieldText(picker, f);
  return text;
}

// Returns the first field of that kind, or -1 when there is none.
int FindDateTimeField(HWND picker, DateTimeField::Kind kind) {
  const auto& fields = DateTimeOf(picker).fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind == kind) return static_cast<int>(i);
  }
  return -1;
}

void SelectDateTimeField(HWND picker, int field) {
  DateTimeModel& m = DateTimeOf(picker);
  // Out-of-range indexes and literal fields leave the selection as it was.
  if (field < 0 || field >= static_cast<int>(m.fields.size()) || !Editable(m.fields[static_cast<size_t>(field)])) return;
  m.selected = field;
  m.typedFirstDigit = false;
  NotifyPeer(picker, Change::Redraw);
}

}  // namespace amui

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysDateTimePick32", L"", style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR format) {
  return static_cast<BOOL>(SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format)));
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME time) const {
  return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time) {
  return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(time)));
}

// Fails without changing `time` when the picker does not report GDT_VALID.
BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
  SYSTEMTIME st{};
  if (GetTime(&st) != GDT_VALID) return FALSE;
  time = COleDateTime(st);
  return TRUE;
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
  SYSTEMTIME st{};
  // A date COleDateTime cannot express as a SYSTEMTIME is refused before any message is sent.
  if (!time.GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}
