// Dialog data exchange and validation: members to controls (UpdateData(FALSE)) and back with checks
// (UpdateData(TRUE)). A failed check shows its message box, puts the focus on the control and makes
// UpdateData return FALSE.
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/CWnd.h"

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long long& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts at `id`, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);

namespace amui {
// The display's multi-line edit ends typed lines with a lone LF; text kept with CR LF line ends (a greeting, a
// footer) takes them back when it is read from the edit.
CString WithCrLf(const CString& text);
}  // namespace amui

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxLong(CDataExchange* dx, int32_t value, int32_t minValue, int32_t maxValue);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue);
