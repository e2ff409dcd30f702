// The automated queue management dialog.
#include "monitor/queues/CDlgConfigQueueAction.h"

#include <langinfo.h>

#include <algorithm>
#include <cwchar>

#include "Common/Gui/GuiResources.h"
#include "family/sysconfig/ItemCodec.h"
#include "monitor/queues/CDlgEditTime.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {

// Upper bound of the delay's day part: the picker is capped at it in OnInitDialog, and a larger
// stored day count is cut down to it in ReadProfile.
constexpr int kMaxDays = 999;

// "HH:MM" into its hour and minute; false when it is no time of day.
bool ParseTime(const std::wstring& text, int& hour, int& minute) {
  // The %lc after the minute picks up any trailing character, so the scan returns 4 and is
  // refused. For example, "9:05x" is refused, while "9:05" gives hour 9 and minute 5.
  wchar_t colon = 0;
  wchar_t rest = 0;
  if (std::swscanf(text.c_str(), L"%d%lc%d%lc", &hour, &colon, &minute, &rest) != 3 || colon != L':') return false;
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
}

// The canonical two-digit form, such as 9 and 5 giving "09:05". Stored times are always in this
// form, so equal times compare equal as strings and sort in clock order.
CString TimeText(int hour, int minute) {
  CString text;
  text.Format(L"%02d:%02d", hour, minute);
  return text;
}

bool ParseCount(const std::wstring& text, int& value) {
  wchar_t* end = nullptr;
  const long parsed = std::wcstol(text.c_str(), &end, 10);
  // Refuses empty text, trailing characters, negatives and values over one million. The cap keeps
  // the later cast to int, and count + 3 in ReadProfile, from overflowing.
  if (text.empty() || *end != L'\0' || parsed < 0 || parsed > 1000000) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgConfigQueueAction, CDialog)
  ON_CONTROL_RANGE(BN_CLICKED, CDlgConfigQueueAction::kDelay, CDlgConfigQueueAction::kTimes, OnType)
  ON_BN_CLICKED(CDlgConfigQueueAction::kAddTime, OnAddTime)
  ON_BN_CLICKED(CDlgConfigQueueAction::kEditTime, OnEditTime)
  ON_BN_CLICKED(CDlgConfigQueueAction::kRemoveTime, OnRemoveTime)
  ON_NOTIFY(LVN_ITEMCHANGED, CDlgConfigQueueAction::kTimeList, OnItemChanged)
  ON_NOTIFY(NM_DBLCLK, CDlgConfigQueueAction::kTimeList, OnDblClk)
END_MESSAGE_MAP()

CDlgConfigQueueAction::CDlgConfigQueueAction(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

CString CDlgConfigQueueAction::DisplayTime(const CString& time) {
  int hour = 0;
  int minute = 0;
  // Unparsable text and 24-hour locales get the stored text back unchanged.
  if (!ParseTime(time.GetString(), hour, minute) || CDlgEditTime::Is24HourClock()) return time;
  CString text;
  // Maps hours 0 and 12 to 12 and others to hour % 12, so 00:15 shows as "12:15" with the AM
  // string and 13:40 as "01:40" with the PM string. %S takes the narrow string that nl_langinfo
  // returns.
  text.Format(L"%02d:%02d %S", hour % 12 == 0 ? 12 : hour % 12, minute, nl_langinfo(hour < 12 ? AM_STR : PM_STR));
  return text;
}

bool CDlgConfigQueueAction::ReadProfile() {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(m_strProfile.GetString());
  if (fields.empty()) return false;
  // A delay profile needs five fields: type, days, hours, minutes and notify. Any field after the
  // fifth is ignored.
  if (fields[0] == L"1" && fields.size() >= 5) {
    if (!ParseCount(fields[1], m_nDays) || !ParseCount(fields[2], m_nHours) || !ParseCount(fields[3], m_nMinutes)) {
      return false;
    }
    m_nDays = std::min(m_nDays, kMaxDays);
    // Out-of-range parts are wrapped rather than refused: a stored 30 hours becomes 6 and 75
    // minutes becomes 15.
    m_nHours %= 24;
    m_nMinutes %= 60;
    m_nType = 1;
    m_bNotify = fields[4] == L"1";
    return true;
  }
  int count = 0;
  // A set-times profile needs the type, the count, count times and the notify flag. For example,
  // "2;2;08:00;17:30;1" has 5 fields and needs at least 2 + 3.
  if (fields[0] != L"2" || fields.size() < 3 || !ParseCount(fields[1], count) ||
      fields.size() < static_cast<size_t>(count) + 3) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    int hour = 0;
    int minute = 0;
    // A bad time fails the whole read with earlier times already pushed. OnInitDialog clears
    // m_times in that case.
    if (!ParseTime(fields[2 + i], hour, minute)) return false;
    m_times.push_back(TimeText(hour, minute));
  }
  m_nType = 2;
  m_bNotify = fields[2 + count] == L"1";
  return true;
}

void CDlgConfigQueueAction::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kDuration, m_duration);
  DDX_Control(dx, kTimeList, m_list);
}

BOOL CDlgConfigQueueAction::OnInitDialog() {
  CDialog::OnInitDialog();
  // A profile that fails to read leaves no type chosen. OnOK then refuses to close until Delay or
  // Times is picked.
  if (!ReadProfile()) {
    m_nType = 0;
    m_times.clear();
  }
  m_duration.SetFormat(L"XXX' days' H' hours' m' mins'");
  m_duration.SetMaxDays(kMaxDays);
  m_duration.SetDays(m_nDays);
  // The date part is a fixed day; the delay's hours and minutes ride in the picker's time fields,
  // and its days are set separately.
  SYSTEMTIME time{1899, 12, 6, 30, static_cast<WORD>(m_nHours), static_cast<WORD>(m_nMinutes), 0, 0};
  m_duration.SetTime(&time);
  CRect client;
  m_list.GetClientRect(&client);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, L"", LVCFMT_LEFT, client.Width() - 4);
  ShowTimes();
  // With no type chosen, neither radio button is checked.
  if (m_nType != 0) CheckRadioButton(kDelay, kTimes, m_nType == 1 ? kDelay : kTimes);
  CheckDlgButton(kNotify, m_bNotify ? BST_CHECKED : BST_UNCHECKED);
  // The audit-log box only applies to a move (action 3). For other actions it is hidden and
  // m_nOption is left as passed in.
  GetDlgItem(kLog)->ShowWindow(m_nAction == 3 ? SW_SHOW : SW_HIDE);
  CheckDlgButton(kLog, m_nOption != 0 ? BST_CHECKED : BST_UNCHECKED);
  ShowTypeState();
  return TRUE;
}

void CDlgConfigQueueAction::ShowTimes() {
  // Sorting keeps list row i equal to m_times[i]. OnEditTime and OnRemoveTime index m_times by the
  // selected row, so every change to m_times must go through here.
  std::sort(m_times.begin(), m_times.end());
  m_list.DeleteAllItems();
  for (const CString& time : m_times) m_list.InsertItem(m_list.GetItemCount(), DisplayTime(time));
  UpdateTimeButtons();
}

void CDlgConfigQueueAction::ShowTypeState() {
  GetDlgItem(kDelayLabel)->EnableWindow(m_nType == 1);
  m_duration.EnableWindow(m_nType == 1);
  m_list.EnableWindow(m_nType == 2);
  GetDlgItem(kAddTime)->EnableWindow(m_nType == 2);
  UpdateTimeButtons();
}

void CDlgConfigQueueAction::UpdateTimeButtons() {
  // Edit and Remove need both the Times type and a selected row.
  const bool selected = m_nType == 2 && m_list.GetSelectedCount() > 0;
  GetDlgItem(kEditTime)->EnableWindow(selected);
  GetDlgItem(kRemoveTime)->EnableWindow(selected);
}

void CDlgConfigQueueAction::OnType(UINT id) {
  m_nType = id == kDelay ? 1 : 2;
  ShowTypeState();
}

bool CDlgConfigQueueAction::AskTime(CString& time) {
  CDlgEditTime dialog(this);
  // A time that does not parse, such as the empty string from OnAddTime, starts the picker at
  // midnight.
  if (!ParseTime(time.GetString(), dialog.m_nHour, dialog.m_nMinute)) {
    dialog.m_nHour = 0;
    dialog.m_nMinute = 0;
  }
  if (dialog.DoModal() != IDOK) return false;
  time = TimeText(dialog.m_nHour, dialog.m_nMinute);
  return true;
}

void CDlgConfigQueueAction::OnAddTime() {
  CString time;
  if (!AskTime(time)) return;
  // Duplicates are found by exact string match, which works because every stored time is in
  // TimeText form.
  if (std::find(m_times.begin(), m_times.end(), time) != m_times.end()) {
    AfxMessageBox(LoadResString(1391), MB_ICONEXCLAMATION);
    return;
  }
  m_times.push_back(time);
  ShowTimes();
}

void CDlgConfigQueueAction::OnEditTime() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row >= static_cast<int>(m_times.size())) return;
  CString time = m_times[static_cast<size_t>(row)];
  // An unchanged time returns early, so the duplicate search below does not find the row being
  // edited.
  if (!AskTime(time) || time == m_times[static_cast<size_t>(row)]) return;
  if (std::find(m_times.begin(), m_times.end(), time) != m_times.end()) {
    AfxMessageBox(LoadResString(1391), MB_ICONEXCLAMATION);
    return;
  }
  m_times[static_cast<size_t>(row)] = time;
  ShowTimes();
}

void CDlgConfigQueueAction::OnRemoveTime() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row >= static_cast<int>(m_times.size())) return;
  if (AfxMessageBox(LoadResString(1392), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_times.erase(m_times.begin() + row);
  ShowTimes();
}

void CDlgConfigQueueAction::OnItemChanged(NMHDR*, LRESULT* result) {
  UpdateTimeButtons();
  *result = 0;
}

void CDlgConfigQueueAction::OnDblClk(NMHDR*, LRESULT* result) {
  // Double-clicking a row edits it only while the Times type is active, which is the same
  // condition that enables the Edit button.
  if (m_nType == 2) OnEditTime();
  *result = 0;
}

void CDlgConfigQueueAction::OnOK() {
  if (m_nType == 0) {
    AfxMessageBox(LoadResString(1393), MB_ICONEXCLAMATION);
    return;
  }
  if (m_nType == 2 && m_times.empty()) {
    AfxMessageBox(LoadResString(1394), MB_ICONEXCLAMATION);
    return;
  }
  // Builds the profile as type, then either days, hours and minutes, or the count and each sorted
  // time, then notify. For example, times 08:00 and 17:30 with notify checked give
  // "2;2;08:00;17:30;1".
  std::vector<std::wstring> fields{std::to_wstring(m_nType)};
  if (m_nType == 1) {
    SYSTEMTIME time{};
    m_duration.GetTime(&time);
    fields.push_back(std::to_wstring(m_duration.GetDays()));
    fields.push_back(std::to_wstring(time.wHour));
    fields.push_back(std::to_wstring(time.wMinute));
  } else {
    fields.push_back(std::to_wstring(m_times.size()));
    for (const CString& t : m_times) fields.push_back(t.GetString());
  }
  fields.push_back(IsDlgButtonChecked(kNotify) == BST_CHECKED ? L"1" : L"0");
  m_strProfile = sysconfig::JoinFields(fields).c_str();
  // The option is written back only for a move; for other actions the caller's m_nOption is
  // returned as it came.
  if (m_nAction == 3) m_nOption = IsDlgButtonChecked(kLog) == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}
