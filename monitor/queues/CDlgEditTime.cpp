// The time-of-action dialog.
#include "monitor/queues/CDlgEditTime.h"

#include <langinfo.h>

#include <cstring>

#include "Common/Gui/GuiResources.h"
#include "platform/ui/DataExchange.h"

CDlgEditTime::CDlgEditTime(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

bool CDlgEditTime::Is24HourFormat(const char* timeFormat) {
  // A missing format counts as a 24-hour clock.
  if (timeFormat == nullptr) return true;
  // Any 24-hour conversion (%H, %R or %T) in the locale's time format means a 24-hour clock. For
  // example, "%I:%M:%S %p" means a 12-hour clock.
  return std::strstr(timeFormat, "%H") != nullptr || std::strstr(timeFormat, "%R") != nullptr ||
         std::strstr(timeFormat, "%T") != nullptr;
}

bool CDlgEditTime::Is24HourClock() { return Is24HourFormat(nl_langinfo(T_FMT)); }

BOOL CDlgEditTime::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picker.SubclassDlgItem(kTime, this);
  m_picker.SetFormat(PickerFormat());
  SYSTEMTIME time{};
  time.wYear = 1899;
  time.wMonth = 12;
  time.wDay = 30;
  time.wHour = static_cast<WORD>(m_nHour);
  time.wMinute = static_cast<WORD>(m_nMinute);
  m_picker.SetTime(&time);
  return TRUE;
}

void CDlgEditTime::OnOK() {
  SYSTEMTIME time{};
  // When the picker holds no valid time, the starting hour and minute are kept, but the dialog
  // still ends with IDOK.
  if (m_picker.GetTime(&time) == GDT_VALID) {
    m_nHour = time.wHour;
    m_nMinute = time.wMinute;
  }
  EndDialog(IDOK);
}
