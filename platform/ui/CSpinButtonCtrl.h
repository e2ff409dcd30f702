// CSpinButtonCtrl: the up-down control. A press asks the parent first with UDN_DELTAPOS (a non-zero answer
// refuses it), then moves the position by the step of its acceleration table and tells the buddy and the parent (WM_VSCROLL/WM_HSCROLL).
#pragma once

#include "platform/ui/CWnd.h"
#include "platform/ui/ScrollBar.h"

struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

// One acceleration step: after the arrow has been held nSec seconds, each step moves by nInc.
struct UDACCEL {
  UINT nSec;
  UINT nInc;
};

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

class CSpinButtonCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CSpinButtonCtrl)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange32(int& lower, int& upper) const;
  int SetPos(int pos);
  int GetPos() const;
  int SetPos32(int pos);
  int GetPos32(BOOL* error = nullptr) const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
  // The acceleration table (by seconds held, the first at 0); the default steps by 1. SetAccel refuses an
  // empty table; GetAccel fills at most `count` entries and returns how many the table holds.
  BOOL SetAccel(int count, UDACCEL* accel);
  UINT GetAccel(int count, UDACCEL* accel) const;
};
