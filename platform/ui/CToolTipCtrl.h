// CToolTipCtrl: the tool-tip control, and tool tips of a whole window (CWnd::EnableToolTips). Tools are
// windows (TTF_IDISHWND) or rectangles of a window; their text is given, or asked of the tool's owner with
// TTN_NEEDTEXT (TTN_GETDISPINFO) each time the tip shows: the answer may be a text, the NMTTDISPINFO buffer, or
// a string id (MAKEINTRESOURCE) read from `hinst`'s bundle. Pointer messages relayed to the control show the
// tip of the tool under the pointer once the initial delay passed (timer 1), near the pointer, and hide it
// when the pointer leaves the tool, a button is pressed or the control is deactivated.
// A window with tool tips enabled gets one tool per direct child under the pointer, its text asked of the
// window. The window system relays the pointer's moves, presses and leaving to every tool-tip control
// (amui::ToolTipPointer), as if each had subclassed its tools' windows; RelayEvent may add more.
#pragma once

#include <string>

#include "platform/ui/CWnd.h"

struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOW TOOLINFO;
typedef TOOLINFOW TTTOOLINFOW;

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOW NMTTDISPINFO;
typedef NMTTDISPINFOW TOOLTIPTEXTW;
typedef NMTTDISPINFOW TOOLTIPTEXT;

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW
#define TTF_IDISHWND 0x1u
#define TTF_CENTERTIP 0x2u
#define TTF_SUBCLASS 0x10u
#define TTS_ALWAYSTIP 0x1u
#define TTS_NOPREFIX 0x2u
#define TTS_BALLOON 0x40u
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTN_GETDISPINFOW TTN_NEEDTEXT
#define TTN_NEEDTEXTW TTN_NEEDTEXT
#define TTN_SHOW (TTN_FIRST - 1u)
#define TTN_POP (TTN_FIRST - 2u)
#define TTM_ACTIVATE (WM_USER + 1u)
#define TTM_SETDELAYTIME (WM_USER + 3u)
#define TTM_RELAYEVENT (WM_USER + 7u)
#define TTM_GETTOOLCOUNT (WM_USER + 13u)
#define TTM_SETTIPBKCOLOR (WM_USER + 19u)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20u)
#define TTM_GETDELAYTIME (WM_USER + 21u)
#define TTM_GETTIPBKCOLOR (WM_USER + 22u)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23u)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24u)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25u)
#define TTM_POP (WM_USER + 28u)
#define TTM_ADDTOOLW (WM_USER + 50u)
#define TTM_DELTOOLW (WM_USER + 51u)
#define TTM_NEWTOOLRECTW (WM_USER + 52u)
#define TTM_GETTEXTW (WM_USER + 56u)
#define TTM_UPDATETIPTEXTW (WM_USER + 57u)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW

class CToolTipCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CToolTipCtrl)
  ~CToolTipCtrl() override;
  BOOL Create(CWnd* parent, DWORD style = 0);
  // A window tool (id 0: the window itself) or a rectangle tool of `window` with that id. Text null: asked
  // of the window with TTN_NEEDTEXT.
  BOOL AddTool(CWnd* window, LPCTSTR text = LPSTR_TEXTCALLBACK, LPCRECT toolRect = nullptr, UINT_PTR toolId = 0);
  BOOL AddTool(CWnd* window, UINT textId, LPCRECT toolRect = nullptr, UINT_PTR toolId = 0);
  void DelTool(CWnd* window, UINT_PTR toolId = 0);
  void UpdateTipText(LPCTSTR text, CWnd* window, UINT_PTR toolId = 0);
  void Activate(BOOL activate);
  void RelayEvent(LPMSG msg);
  void Pop();
  int GetToolCount() const;
  void SetTipTextColor(COLORREF color);
  void SetTipBkColor(COLORREF color);
  COLORREF GetTipTextColor() const;
  COLORREF GetTipBkColor() const;
  int SetMaxTipWidth(int width);
  void SetDelayTime(UINT delay);
  void SetDelayTime(DWORD which, int time);
};

namespace amui {
// The pointer moved over (WM_MOUSEMOVE, client coordinates of `window`) or pressed on a window: relayed to the
// tool tips of the windows that enabled them.
void ToolTipPointer(HWND window, UINT message, POINT client);
// Tool tips enabled on a window (CWnd::EnableToolTips) end with it.
void EnableWindowToolTips(HWND window, bool enable);
void ForgetToolTips(HWND window);
// The tip control of a window that enabled tool tips, or null.
HWND WindowToolTip(HWND window);
// The text of the tip shown now, empty when none shows.
std::wstring ShownToolTipText();
}  // namespace amui
