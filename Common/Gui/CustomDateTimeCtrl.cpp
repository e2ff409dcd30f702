// The duration picker: day, hour and minute steps with their wrap rules, typed day counts, and the field
// selection by pointer position and arrow keys.
#include "Common/Gui/CustomDateTimeCtrl.h"

#include <cwchar>

#include "family/qelplatform/Tracer.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CSpinButtonCtrl.h"

// The up-down notifications come from the picker's child with id 1000. The others are the picker's
// own, reflected back to it.
BEGIN_MESSAGE_MAP(CCustomDateTimeCtrl, CDateTimeCtrl)
  ON_NOTIFY(UDN_DELTAPOS, 1000, OnDeltaPos)
  ON_NOTIFY_REFLECT(DTN_FORMAT, OnFormat)
  ON_NOTIFY_REFLECT(DTN_FORMATQUERY, OnFormatQuery)
  ON_NOTIFY_REFLECT(DTN_WMKEYDOWN, OnWmkeydown)
  ON_NOTIFY_REFLECT(DTN_USERSTRING, OnUserString)
  ON_NOTIFY_REFLECT(NM_SETFOCUS, OnSetfocus)
  ON_NOTIFY_REFLECT(NM_KILLFOCUS, OnKillfocus)
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CCustomDateTimeCtrl::CCustomDateTimeCtrl() = default;

// Keeps the previous hours and minutes when the picker holds no valid time.
void CCustomDateTimeCtrl::ReadTime() {
  SYSTEMTIME st{};
  if (GetTime(&st) == GDT_VALID) {
    m_nHours = st.wHour;
    m_nMinutes = st.wMinute;
  }
}

// The date is always 1899-12-30 and the seconds are 0, so only the hours and minutes carry any
// meaning.
void CCustomDateTimeCtrl::WriteTime() {
  SYSTEMTIME st{1899, 12, 6, 30, static_cast<WORD>(m_nHours), static_cast<WORD>(m_nMinutes), 0, 0};
  SetTime(&st);
}

// Each field wraps on its own: days from the maximum to 0, hours from 23 to 0. The minutes wrap
// from 59 to 0, or to m_nMinMinutes on a zero day. Hours never carry into days. With m_nMinMinutes
// 5 at 0 days, 0 hours and 59 minutes, the next step gives 5.
void CCustomDateTimeCtrl::StepUp() {
  if (m_bSelectDays) {
    if (++m_nDays > m_nMaxDays) m_nDays = 0;
  } else {
    // The picker's time is read before stepping, so typing into the hour or minute fields is not
    // overwritten.
    ReadTime();
    if (m_bSelectHours) {
      if (++m_nHours > 23) m_nHours = 0;
    } else if (++m_nMinutes > 59) {
      m_nMinutes = ZeroDay() ? m_nMinMinutes : 0;
    }
    WriteTime();
  }
  m_bModified = TRUE;
}

// On a zero day the minutes stop at m_nMinMinutes instead of wrapping. With a minimum of 5, minute
// 5 steps down to 4, which becomes 5 again. Otherwise minute 0 wraps to 59.
void CCustomDateTimeCtrl::StepDown() {
  if (m_bSelectDays) {
    if (--m_nDays < 0) m_nDays = m_nMaxDays;
  } else {
    ReadTime();
    if (m_bSelectHours) {
      if (--m_nHours < 0) m_nHours = 23;
    } else {
      --m_nMinutes;
      if (ZeroDay() && m_nMinutes < m_nMinMinutes) m_nMinutes = m_nMinMinutes;
      else if (m_nMinutes < 0) m_nMinutes = 59;
    }
    WriteTime();
  }
  m_bModified = TRUE;
}

// Tells the parent of the change with DTN_DATETIMECHANGE and the picker's current time, as the
// picker does for its own changes. The day count is not in the notification; the parent reads it
// with GetDays.
void CCustomDateTimeCtrl::Changed() {
  Invalidate();
  NMDATETIMECHANGE nm{};
  nm.nmhdr.hwndFrom = m_hWnd;
  nm.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  nm.nmhdr.code = DTN_DATETIMECHANGE;
  GetTime(&nm.st);
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

// The picker highlights the field the m_bSelect* flags name.
void CCustomDateTimeCtrl::ShowSelection() {
  using Kind = amui::DateTimeField::Kind;
  // The days live in the callback field, so selecting them means finding that field.
  int field = m_bSelectDays ? amui::FindDateTimeField(m_hWnd, Kind::Callback)
              : m_bSelectHours ? amui::FindDateTimeField(m_hWnd, Kind::Hour24)
                               : amui::FindDateTimeField(m_hWnd, Kind::Minute);
  // When the format has no 24-hour field, which the negative result shows, the 12-hour one is
  // selected instead.
  if (field < 0 && m_bSelectHours) field = amui::FindDateTimeField(m_hWnd, Kind::Hour12);
  amui::SelectDateTimeField(m_hWnd, field);
}

void CCustomDateTimeCtrl::OnDeltaPos(NMHDR* header, LRESULT* result) {
  auto* updown = reinterpret_cast<NMUPDOWN*>(header);
  // A negative delta steps up and a positive one steps down; a zero delta changes nothing.
  if (updown->iDelta < 0) {
    StepUp();
    Changed();
  } else if (updown->iDelta > 0) {
    StepDown();
    Changed();
  }
  *result = 0;
}

void CCustomDateTimeCtrl::OnFormat(NMHDR* header, LRESULT* result) {
  auto* format = reinterpret_cast<NMDATETIMEFORMATW*>(header);
  Tracer::TraceLocation(L"[%s]->OnFormat()->pDTFormat->pszFormat = [%s]\n", m_strFormat.GetString(), format->pszFormat);
  // Only the callback field "XXX" is filled here; every other field is formatted by the picker.
  if (std::wcscmp(format->pszFormat, L"XXX") == 0) {
    SYSTEMTIME st{};
    bool valid = GetTime(&st) == GDT_VALID;
    // Without a valid time both become -1. ZeroDay is then false, and the minimum is not applied.
    m_nHours = valid ? st.wHour : -1;
    m_nMinutes = valid ? st.wMinute : -1;
    // Each repaint enforces the minimum minutes of a zero day and writes the corrected time back
    // to the picker.
    if (ZeroDay() && m_nMinutes < m_nMinMinutes) {
      m_nMinutes = m_nMinMinutes;
      WriteTime();
    }
    // Days below 10 get a leading zero, so 7 shows as "07". Larger counts show in full: 12 as
    // "12", 123 as "123".
    swprintf(format->szDisplay, 64, m_nDays < 10 ? L"0%d" : L"%2d", m_nDays);
  }
  *result = 0;
}

void CCustomDateTimeCtrl::OnFormatQuery(NMHDR* header, LRESULT* result) {
  auto* query = reinterpret_cast<NMDATETIMEFORMATQUERYW*>(header);
  if (std::wcscmp(query->pszFormat, L"XXX") == 0) {
    CDC* dc = GetDC();
    if (dc == nullptr) Tracer::Assert("pdc", __FILE__, __LINE__);
    if (dc != nullptr) {
      CGdiObject* old = dc->SelectStockObject(DEFAULT_GUI_FONT);
      // The field is sized for two digits in the default GUI font.
      query->szMax = dc->GetTextExtent(CString(L"00"));
      dc->SelectObject(old);
      ReleaseDC(dc);
    }
  }
  *result = 0;
}

void CCustomDateTimeCtrl::OnWmkeydown(NMHDR* header, LRESULT* result) {
  auto* key = reinterpret_cast<NMDATETIMEWMKEYDOWNW*>(header);
  Tracer::TraceLocation(L"CCustomDateTimeCtrl::OnWmkeydown()->pDTKeyDown->nVirtKey= [0x%x]\n", key->nVirtKey);
  int code = key->nVirtKey;
  bool digit = (code >= '0' && code <= '9') || (code >= VK_NUMPAD0 && code <= VK_NUMPAD9);
  if (digit && m_bSelectDays) {
    // The low four bits give the digit for both '0'-'9' (0x30-0x39) and the numpad keys
    // (0x60-0x69). '7' gives 7 and VK_NUMPAD3 gives 3.
    int value = code & 15;
    int candidate = value;
    // The first digit replaces the count and the second is appended to it: 3 and then 5 gives 35.
    // m_bNewNumber toggles on each digit, so a third digit starts a new number.
    if (m_bNewNumber) {
      m_bNewNumber = FALSE;
    } else {
      CString text;
      text.Format(L"%d%d", m_nDays, value);
      candidate = static_cast<int>(std::wcstol(text.GetString(), nullptr, 10));
      m_bNewNumber = TRUE;
    }
    // A candidate above m_nMaxDays is dropped, but m_bNewNumber has already toggled.
    if (candidate <= m_nMaxDays) {
      m_nDays = candidate;
      m_bModified = TRUE;
      Changed();
    }
  } else if (code == VK_UP) {
    StepUp();
    Changed();
  } else if (code == VK_DOWN) {
    StepDown();
    Changed();
  }
  *result = 0;
}

void CCustomDateTimeCtrl::OnUserString(NMHDR*, LRESULT* result) { *result = 0; }

// Gaining or losing the focus makes the next typed digit start a new number.
void CCustomDateTimeCtrl::OnSetfocus(NMHDR*, LRESULT* result) {
  m_bNewNumber = TRUE;
  *result = 0;
}

void CCustomDateTimeCtrl::OnKillfocus(NMHDR*, LRESULT* result) {
  m_bNewNumber = TRUE;
  *result = 0;
}

void CCustomDateTimeCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CDateTimeCtrl::OnLButtonDown(flags, point);
  CRect rect;
  GetClientRect(&rect);
  if (!rect.PtInRect(point)) return;
  // The left 1/3.5 of the width selects days, the rest up to half selects hours, and the remainder
  // selects minutes. For a width of 140: x < 40 selects days, 40 to 69 hours, and 70 or more
  // minutes.
  m_bSelectDays = point.x < rect.left + static_cast<int>(rect.Width() / 3.5);
  m_bSelectHours = !m_bSelectDays && point.x < rect.left + rect.Width() / 2;
  m_bSelectMinutes = !m_bSelectDays && !m_bSelectHours;
  m_bNewNumber = TRUE;
  if (m_bSelectDays) Tracer::TraceLocation(L"CCustomDateTimeCtrl::OnLButtonDown()->m_bSelectDays = TRUE\n");
  if (m_bSelectHours) Tracer::TraceLocation(L"CCustomDateTimeCtrl::OnLButtonDown()->m_bSelectHours = TRUE\n");
  if (m_bSelectMinutes) Tracer::TraceLocation(L"CCustomDateTimeCtrl::OnLButtonDown()->m_bSelectMinutes = TRUE\n");
  ShowSelection();
}

void CCustomDateTimeCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // Up and down on the hours or minutes follow the same rules as the up-down control (the minimum minutes
  // of a zero day included); on the days the picker hands them to OnWmkeydown.
  if ((ch == VK_UP || ch == VK_DOWN) && !m_bSelectDays) {
    if (ch == VK_UP) StepUp(); else StepDown();
    Changed();
    return;
  }
  // The picker handles the key first; only Left and Right then move the selection among the three
  // fields.
  CDateTimeCtrl::OnKeyDown(ch, repeat, flags);
  if (ch == VK_RIGHT) {
    // Right goes days, hours, minutes, then back to days, and Left goes the other way. Arriving at
    // the days by arrow sets m_bNewNumber FALSE, so the next digit is appended to the current
    // count.
    if (m_bSelectDays) {
      m_bSelectDays = FALSE;
      m_bSelectHours = TRUE;
      m_bNewNumber = TRUE;
    } else if (m_bSelectHours) {
      m_bSelectHours = FALSE;
      m_bSelectMinutes = TRUE;
    } else {
      m_bSelectMinutes = FALSE;
      m_bSelectDays = TRUE;
      m_bNewNumber = FALSE;
    }
  } else if (ch == VK_LEFT) {
    if (m_bSelectDays) {
      m_bSelectDays = FALSE;
      m_bSelectMinutes = TRUE;
      m_bNewNumber = TRUE;
    } else if (m_bSelectMinutes) {
      m_bSelectMinutes = FALSE;
      m_bSelectHours = TRUE;
    } else {
      m_bSelectHours = FALSE;
      m_bSelectDays = TRUE;
      m_bNewNumber = FALSE;
    }
  } else {
    // Any other key leaves the selection and its highlight as they are.
    return;
  }
  Tracer::TraceLocation(m_bSelectDays ? L"CCustomDateTimeCtrl::OnKeyDown()->m_bSelectDays = TRUE\n"
                                      : L"CCustomDateTimeCtrl::OnKeyDown()->m_bSelectDays = FALSE\n");
  ShowSelection();
}
