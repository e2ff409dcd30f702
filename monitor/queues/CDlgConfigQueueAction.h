// "Configure Automated Queue Management": when a queue's automated action runs (after a delay in days,
// hours and minutes, or at set times of day), whether the administrator is notified, and for a move whether
// it goes to the audit log (the option flag).
//
// The profile is the queue data's editor form: "1;days;hours;minutes;notify" or
// "2;count;HH:MM;...;notify". Times show in the locale's clock without seconds.
#pragma once

#include <string>
#include <vector>

#include "Common/Gui/CustomDateTimeCtrl.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class CDlgConfigQueueAction : public CDialog {
 public:
  enum {
    IDD = 181, kDelay = 1075, kDelayLabel = 1086, kDuration = 1092, kTimes = 1077, kTimeList = 1078, kAddTime = 937,
    kEditTime = 1079, kRemoveTime = 1080, kNotify = 1082, kLog = 1093
  };
  explicit CDlgConfigQueueAction(CWnd* parent = nullptr);

  // In: the action (3 shows "Log to the Audit Log"), the profile and option to start from. Out after IDOK:
  // the new profile and option.
  int m_nAction = 1;
  CString m_strProfile;
  int m_nOption = 0;

  // A time "HH:MM" as the list shows it under the locale's clock.
  static CString DisplayTime(const CString& time);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnType(UINT id);
  void OnAddTime();
  void OnEditTime();
  void OnRemoveTime();
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnDblClk(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // Reads the starting profile; false when it does not parse (the dialog then starts empty).
  bool ReadProfile();
  void ShowTimes();
  void ShowTypeState();
  void UpdateTimeButtons();
  // Asks for a time starting at `time`; false when cancelled.
  bool AskTime(CString& time);

  CCustomDateTimeCtrl m_duration;
  CListCtrl m_list;
  int m_nType = 0;  // 1 delay, 2 set times, 0 none chosen
  int m_nDays = 0, m_nHours = 0, m_nMinutes = 0;
  std::vector<CString> m_times;
  BOOL m_bNotify = FALSE;
};
