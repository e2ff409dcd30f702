// CIPAddressCtrl: the IPv4 address control ("SysIPAddress32"). Its four fields live in the window text as
// "a.b.c.d" (a field may be blank); a window system shows it as one edit. A field above 255 reads as 255,
// and IPM_GETADDRESS answers how many fields are filled.
#pragma once

#include "platform/ui/CWnd.h"

#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_SETRANGE (WM_USER + 103)
#define IPM_SETFOCUS (WM_USER + 104)
#define IPM_ISBLANK (WM_USER + 105)

#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((DWORD)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
#define FIRST_IPADDRESS(x) (((x) >> 24) & 0xff)
#define SECOND_IPADDRESS(x) (((x) >> 16) & 0xff)
#define THIRD_IPADDRESS(x) (((x) >> 8) & 0xff)
#define FOURTH_IPADDRESS(x) ((x) & 0xff)

class CIPAddressCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CIPAddressCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL IsBlank() const;
  void ClearAddress();
  // The number of filled fields; blank fields read as 0.
  int GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const;
  int GetAddress(DWORD& address) const;
  // How many leading fields were typed: up to and including the last filled one, so a blank field before it
  // counts (as 0); 0 when blank.
  int GetTypedFieldCount() const;
  void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
  void SetAddress(DWORD address);
};
