// DDX/DDV over the layer's windows. The check messages are the class library's own texts.
#include "platform/ui/DataExchange.h"

#include <cwchar>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"

namespace {

// Trims the field and reads it as a base-10 integer. Trailing characters such as "12a" make it
// fail, and so does a value past the long long range, which sets errno. When no sign is allowed
// only a leading '-' is refused, so "+7" still reads as 7.
bool ParseInteger(const CString& text, bool allowSign, long long& value) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty()) {
    value = 0;  // an empty field counts as 0, as the pages expect
    return true;
  }
  if (!allowSign && t[0] == L'-') {
    return false;
  }
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstoll(t.GetString(), &end, 10);
  return errno == 0 && end != nullptr && *end == L'\0';
}

// Moves an integer member to or from an edit control. Loading formats the member into the field.
// Saving parses the field and checks it against [low, high]: for UINT, "4294967296" parses but
// lies above UINT32_MAX, so it shows the positive-integer message.
template <class T>
void TextNumber(CDataExchange* dx, int id, T& value, bool allowSign, long long low, long long high) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(allowSign ? L"%lld" : L"%llu", static_cast<long long>(value));
    ::SetWindowTextW(control, text);
    return;
  }
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  long long parsed = 0;
  if (!ParseInteger(text, allowSign, parsed) || parsed < low || parsed > high) {
    AfxMessageBox(allowSign ? L"Please enter an integer." : L"Please enter a positive integer.", MB_ICONEXCLAMATION);
    dx->Fail();
  }
  // Fail does not return, so the member is written only when the text parsed and lay in range.
  value = static_cast<T>(parsed);
}

// The DDV_MinMax* checks share this message; each widens its bounds to long long, so one format
// serves signed and unsigned types.
void RangeFail(CDataExchange* dx, long long low, long long high) {
  CString text;
  text.Format(L"Please enter an integer between %lld and %lld.", low, high);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  dx->Fail();
}

}  // namespace

// A member that already holds a window keeps it, so a second UpdateData does not subclass the
// control again.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd == nullptr) {
    HWND h = dx->PrepareCtrl(id);
    if (h != nullptr) {
      control.SubclassWindow(h);
    }
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    ::SetWindowTextW(control, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) { TextNumber(dx, id, value, true, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { TextNumber(dx, id, value, false, 0, UINT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, long long& value) { TextNumber(dx, id, value, true, INT64_MIN, INT64_MAX); }

// The button's check state is moved as BM_GETCHECK reports it and BM_SETCHECK takes it, with no
// mapping to 0 or 1.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

// The group runs from control `id` through its later siblings, in the parent's child order, up to
// the next sibling with WS_GROUP. The first control's own WS_GROUP does not end it, and only
// Button children are counted.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (first == nullptr || first->parent == nullptr) {
    return;
  }
  std::vector<HWND> group;
  auto& list = first->parent->children;
  bool started = false;
  for (HWND h : list) {
    if (h == first) started = true;
    else if (started && (h->style & WS_GROUP)) break;
    if (started && h->className == L"Button") group.push_back(h);
  }
  if (dx->m_bSaveAndValidate) {
    // Saving keeps the index of the last checked button: with buttons A, B and C and only C
    // checked, value becomes 2; with none checked it stays -1.
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (::SendMessageW(group[i], BM_GETCHECK, 0, 0)) value = static_cast<int>(i);
    }
  } else {
    // Loading checks only the button at `value` and unchecks the rest; -1, or an index past the
    // group, unchecks every button.
    for (size_t i = 0; i < group.size(); ++i) {
      ::SendMessageW(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// Saving reads the box's text, not a list item. Loading passes -1 as the start, so CB_SELECTSTRING
// searches the whole list, and the text goes into the box only when no item matches.
void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
    return;
  }
  if (::SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR) {
    ::SetWindowTextW(control, value);
  }
}

// Like DDX_CBString, except that an item is selected only when CB_FINDSTRINGEXACT finds an exact
// match.
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
    return;
  }
  LRESULT found = ::SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  if (found != CB_ERR) {
    ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else {
    ::SetWindowTextW(control, value);
  }
}

// Works both ways. Saving checks the length; loading caps the last prepared control with
// EM_LIMITTEXT, so this call must follow the DDX_Text for the same control, and it does nothing
// after a non-edit control.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_bSaveAndValidate && value.GetLength() > maxChars) {
    CString text;
    text.Format(L"Please enter no more than %d characters.", maxChars);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
  } else if (!dx->m_bSaveAndValidate && dx->m_hWndLastControl != nullptr && dx->m_bEditLastControl) {
    ::SendMessageW(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeFail(dx, minValue, maxValue);
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeFail(dx, minValue, maxValue);
}
void DDV_MinMaxLong(CDataExchange* dx, int32_t value, int32_t minValue, int32_t maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeFail(dx, minValue, maxValue);
}
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeFail(dx, minValue, maxValue);
}

// Example: "a\nb\r\nc" becomes "a\r\nb\r\nc". An LF that already follows a CR is left alone, so
// running the text through twice adds nothing more.
CString amui::WithCrLf(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}
