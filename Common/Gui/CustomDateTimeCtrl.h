// CCustomDateTimeCtrl: the picker as an editor of a duration in days, hours and minutes. Hours and minutes are
// the picker's time (on the zero date 1899-12-30); the day count is the control's own and shows in the
// callback field "XXX" of the owner's format. Queue pages use it for ages and delays.
#pragma once

#include "platform/ui/CDateTimeCtrl.h"

class CCustomDateTimeCtrl : public CDateTimeCtrl {
 public:
  CCustomDateTimeCtrl();
  void SetMaxDays(int days) { m_nMaxDays = days; }
  void SetDays(int days) { m_nDays = days; }
  int GetDays() const { return m_nDays; }
  BOOL IsModified() const { return m_bModified; }

  CString m_strFormat;
  BOOL m_bSelectDays = TRUE;
  BOOL m_bSelectHours = FALSE;
  BOOL m_bSelectMinutes = FALSE;
  int m_nMinMinutes = 0;  // the smallest minute while days and hours are both 0; the owner sets it

 protected:
  void OnDeltaPos(NMHDR* header, LRESULT* result);
  void OnFormat(NMHDR* header, LRESULT* result);
  void OnFormatQuery(NMHDR* header, LRESULT* result);
  void OnWmkeydown(NMHDR* header, LRESULT* result);
  void OnUserString(NMHDR* header, LRESULT* result);
  void OnSetfocus(NMHDR* header, LRESULT* result);
  void OnKillfocus(NMHDR* header, LRESULT* result);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  void ReadTime();
  void WriteTime();
  bool ZeroDay() const { return m_nDays == 0 && m_nHours == 0; }
  void StepUp();
  void StepDown();
  void Changed();
  void ShowSelection();

  int m_nMaxDays = 0;
  int m_nDays = 0;
  int m_nHours = 0;
  int m_nMinutes = 0;
  BOOL m_bNewNumber = TRUE;
  BOOL m_bModified = FALSE;
};
