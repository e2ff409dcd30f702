// "Time of Action": one time of day, shown on a 24-hour clock ("HH':'mm") when the locale's time format
// uses one (%H, %R or %T), else on a 12-hour clock ("hh':'mm tt").
#pragma once

#include "platform/ui/CDateTimeCtrl.h"
#include "platform/ui/CDialog.h"

class CDlgEditTime : public CDialog {
 public:
  enum { IDD = 182, kTime = 1092 };
  explicit CDlgEditTime(CWnd* parent = nullptr);

  // Opens on these, returns the chosen time in them.
  int m_nHour = 0;
  int m_nMinute = 0;

  // Whether the calling thread's locale keeps time on a 24-hour clock (its time format, as nl_langinfo
  // gives it).
  static bool Is24HourClock();
  static bool Is24HourFormat(const char* timeFormat);
  static const wchar_t* PickerFormat() { return Is24HourClock() ? L"HH':'mm" : L"hh':'mm tt"; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CDateTimeCtrl m_picker;
};
