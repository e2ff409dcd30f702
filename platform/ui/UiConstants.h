// Window messages, notification codes, styles, virtual keys, message-box flags and system colour indexes,
// with the values the system's code was written against.
#pragma once

#include "platform/ui/UiTypes.h"

// Messages
#define WM_NULL 0x0000u
// Message numbers that the class library dispatches on. WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH,
// WM_SETFONT, WM_GETFONT, WM_HELP, WM_SETCURSOR, WM_ERASEBKGND, WM_LBUTTONDOWN, WM_CLOSE and the
// WM_CTLCOLOR family all get default handling in CommonWindowProc.
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_ERASEBKGND 0x0014u
#define WM_SYSCOLORCHANGE 0x0015u
#define WM_SHOWWINDOW 0x0018u
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_DRAWITEM 0x002Bu
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_GETDLGCODE 0x0087u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
// The seven WM_CTLCOLOR messages are contiguous from 0x0132 to 0x0138, and the default handler
// answers all of them. Only the edit and list-box pair is treated as window-coloured.
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_MOUSEWHEEL 0x020Au
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_CLEAR 0x0303u
// Private message ranges: a window class's own messages start at WM_USER and application-wide ones
// at WM_APP. RegisterWindowMessageW hands out ids from 0xC000, above both.
#define WM_USER 0x0400u
#define WM_APP 0x8000u
// Reflected messages come back to the control that caused them, offset by this base.
#define WM_REFLECT_BASE 0xBC00u

// Button
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_SETSTYLE 0x00F4u
#define BM_CLICK 0x00F5u
#define BM_GETIMAGE 0x00F6u
#define BM_SETIMAGE 0x00F7u
#define BN_CLICKED 0u
#define BN_DOUBLECLICKED 5u
#define BN_SETFOCUS 6u
#define BN_KILLFOCUS 7u
// Check states 0 to 2 are values, but BST_PUSHED and BST_FOCUS are separate bits that combine with
// them, so BST_CHECKED | BST_FOCUS is 9.
#define BST_UNCHECKED 0u
#define BST_CHECKED 1u
#define BST_INDETERMINATE 2u
#define BST_PUSHED 4u
#define BST_FOCUS 8u
// Image kinds shared by the button and static image messages.
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u

// Static
#define STM_SETICON 0x0170u
#define STM_GETICON 0x0171u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define STN_CLICKED 0u
#define STN_DBLCLK 1u

// Edit
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_SCROLLCARET 0x00B7u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETREADONLY 0x00CFu
// Edit notifications step by 0x100, except EN_MAXTEXT at 0x501.
#define EN_SETFOCUS 0x0100u
#define EN_KILLFOCUS 0x0200u
#define EN_CHANGE 0x0300u
#define EN_UPDATE 0x0400u
#define EN_MAXTEXT 0x0501u

// Combo box
#define CB_ERR (-1)
#define CB_GETEDITSEL 0x0140u
#define CB_LIMITTEXT 0x0141u
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_FINDSTRING 0x014Cu
#define CB_SELECTSTRING 0x014Du
#define CB_SETCURSEL 0x014Eu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CB_FINDSTRINGEXACT 0x0158u
// Combo notifications are numbered consecutively from 1 to 10.
#define CBN_SELCHANGE 1u
#define CBN_DBLCLK 2u
#define CBN_SETFOCUS 3u
#define CBN_KILLFOCUS 4u
#define CBN_EDITCHANGE 5u
#define CBN_EDITUPDATE 6u
#define CBN_DROPDOWN 7u
#define CBN_CLOSEUP 8u
#define CBN_SELENDOK 9u
#define CBN_SELENDCANCEL 10u

// Common-control notifications
#define NM_FIRST 0u
#define NM_CLICK (NM_FIRST - 2u)
#define NM_DBLCLK (NM_FIRST - 3u)
#define NM_RETURN (NM_FIRST - 4u)
#define NM_RCLICK (NM_FIRST - 5u)
#define NM_SETFOCUS (NM_FIRST - 7u)
#define NM_KILLFOCUS (NM_FIRST - 8u)
// LVN_ITEMCHANGING equals LVN_FIRST itself, and LVN_ITEMCHANGED, at LVN_FIRST - 1u, is the pattern
// of -101.
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1u)
#define LVN_COLUMNCLICK (LVN_FIRST - 8u)
#define LVN_KEYDOWN (LVN_FIRST - 55u)
#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1u)
#define DTN_FIRST (0u - 740u)
// The date-time codes are not listed in numeric order: DTN_DATETIMECHANGE (the pattern of -759) is
// the lowest and DTN_FORMATQUERY (-750) the highest.
#define DTN_DATETIMECHANGE (DTN_FIRST - 19u)
#define DTN_USERSTRING (DTN_FIRST - 13u)
#define DTN_WMKEYDOWN (DTN_FIRST - 12u)
#define DTN_FORMAT (DTN_FIRST - 11u)
#define DTN_FORMATQUERY (DTN_FIRST - 10u)
#define TCN_FIRST (0u - 550u)
#define TCN_SELCHANGE (TCN_FIRST - 1u)
#define TCN_SELCHANGING (TCN_FIRST - 2u)
#define TTN_FIRST (0u - 520u)
#define TTN_NEEDTEXT (TTN_FIRST - 10u)

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// WS_MINIMIZEBOX shares its bit with WS_GROUP, and WS_MAXIMIZEBOX shares its bit with WS_TABSTOP.
// The same style bit reads under either name, so which one is meant depends on the kind of window.
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
// Extended styles live in a separate word from the styles above, so WS_EX_CONTROLPARENT
// (0x00010000) does not clash with WS_TABSTOP.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_3DLOOK 0x04u
#define DS_FIXEDSYS 0x08u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_SETFOREGROUND 0x200u
#define DS_CONTROL 0x400u
#define DS_CENTER 0x800u
// Combines DS_SETFONT and DS_FIXEDSYS into 0x48.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The low four bits, taken out with BS_TYPEMASK, hold one button kind as a value, not as flags.
// Compare the masked value as a whole, because BS_AUTORADIOBUTTON (9) & BS_DEFPUSHBUTTON (1) is
// nonzero.
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_CHECKBOX 0x2u
#define BS_AUTOCHECKBOX 0x3u
#define BS_RADIOBUTTON 0x4u
#define BS_3STATE 0x5u
#define BS_AUTO3STATE 0x6u
#define BS_GROUPBOX 0x7u
#define BS_AUTORADIOBUTTON 0x9u
#define BS_OWNERDRAW 0xBu
#define BS_TYPEMASK 0xFu
#define BS_LEFTTEXT 0x20u
#define BS_ICON 0x40u
#define BS_BITMAP 0x80u
// Horizontal alignment is a two-bit field in which BS_CENTER is BS_LEFT | BS_RIGHT (0x300).
// Vertical alignment works the same way, with BS_VCENTER as BS_TOP | BS_BOTTOM (0xC00), so test
// alignment with the combined mask rather than a single bit.
#define BS_LEFT 0x100u
#define BS_RIGHT 0x200u
#define BS_CENTER 0x300u
#define BS_TOP 0x400u
#define BS_BOTTOM 0x800u
#define BS_VCENTER 0xC00u
#define BS_PUSHLIKE 0x1000u
#define BS_MULTILINE 0x2000u
#define BS_NOTIFY 0x4000u
#define BS_FLAT 0x8000u

// Static kinds are values under SS_TYPEMASK, which is five bits wide so it reaches the etched
// kinds at 0x10 to 0x12. Because SS_LEFT is zero, a style with no kind bits is a left-aligned text
// static.
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_RIGHT 0x2u
#define SS_ICON 0x3u
#define SS_BLACKRECT 0x4u
#define SS_GRAYRECT 0x5u
#define SS_WHITERECT 0x6u
#define SS_BLACKFRAME 0x7u
#define SS_GRAYFRAME 0x8u
#define SS_WHITEFRAME 0x9u
#define SS_SIMPLE 0xBu
#define SS_LEFTNOWORDWRAP 0xCu
#define SS_OWNERDRAW 0xDu
#define SS_BITMAP 0xEu
#define SS_ETCHEDHORZ 0x10u
#define SS_ETCHEDVERT 0x11u
#define SS_ETCHEDFRAME 0x12u
#define SS_TYPEMASK 0x1Fu
#define SS_NOPREFIX 0x80u
#define SS_NOTIFY 0x100u
#define SS_CENTERIMAGE 0x200u
#define SS_REALSIZEIMAGE 0x800u
#define SS_SUNKEN 0x1000u

// ES_LEFT, ES_CENTER and ES_RIGHT are values of the low two bits, and the rest are single-bit
// flags.
#define ES_LEFT 0x0u
#define ES_CENTER 0x1u
#define ES_RIGHT 0x2u
#define ES_MULTILINE 0x4u
#define ES_UPPERCASE 0x8u
#define ES_LOWERCASE 0x10u
#define ES_PASSWORD 0x20u
#define ES_AUTOVSCROLL 0x40u
#define ES_AUTOHSCROLL 0x80u
#define ES_NOHIDESEL 0x100u
#define ES_READONLY 0x800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u

// The combo kind is a value in the low two bits: CBS_DROPDOWNLIST (3) contains both the CBS_SIMPLE
// and CBS_DROPDOWN bits, so compare style & 0x3 as a whole.
#define CBS_SIMPLE 0x1u
#define CBS_DROPDOWN 0x2u
#define CBS_DROPDOWNLIST 0x3u
#define CBS_AUTOHSCROLL 0x40u
#define CBS_SORT 0x100u
#define CBS_HASSTRINGS 0x200u

#define LBS_NOTIFY 0x1u
#define LBS_SORT 0x2u
#define LBS_NOINTEGRALHEIGHT 0x100u

// The list-view mode is a value from 0 to 3 in the low two bits. The LVS_EX bits are extended
// list-view styles kept apart from the window style, so their small values do not collide with
// these.
#define LVS_ICON 0x0u
#define LVS_REPORT 0x1u
#define LVS_SMALLICON 0x2u
#define LVS_LIST 0x3u
#define LVS_SINGLESEL 0x4u
#define LVS_SHOWSELALWAYS 0x8u
#define LVS_SORTASCENDING 0x10u
#define LVS_SORTDESCENDING 0x20u
#define LVS_NOLABELWRAP 0x80u
#define LVS_AUTOARRANGE 0x100u
#define LVS_EDITLABELS 0x200u
#define LVS_NOSORTHEADER 0x8000u
#define LVS_EX_GRIDLINES 0x1u
#define LVS_EX_CHECKBOXES 0x4u
#define LVS_EX_FULLROWSELECT 0x20u

#define UDS_WRAP 0x1u
#define UDS_SETBUDDYINT 0x2u
#define UDS_ALIGNRIGHT 0x4u
#define UDS_ALIGNLEFT 0x8u
#define UDS_AUTOBUDDY 0x10u
#define UDS_ARROWKEYS 0x20u
#define UDS_HORZ 0x40u
#define UDS_NOTHOUSANDS 0x80u

// DTS_TIMEFORMAT (0x9) includes the DTS_UPDOWN bit, so a time-format style also reads as up-down.
// DTS_SHORTDATEFORMAT is zero, the format in effect when no format bits are set.
#define DTS_UPDOWN 0x1u
#define DTS_SHOWNONE 0x2u
#define DTS_SHORTDATEFORMAT 0x0u
#define DTS_LONGDATEFORMAT 0x4u
#define DTS_TIMEFORMAT 0x9u
#define DTS_APPCANPARSE 0x10u
#define DTS_RIGHTALIGN 0x20u

#define TCS_TABS 0x0u
#define TCS_MULTILINE 0x200u

// Dialog codes (WM_GETDLGCODE)
#define DLGC_WANTARROWS 0x1u
#define DLGC_WANTTAB 0x2u
// DLGC_WANTALLKEYS and DLGC_WANTMESSAGE are the same bit, so a control answering either gets both
// meanings.
#define DLGC_WANTALLKEYS 0x4u
#define DLGC_WANTMESSAGE 0x4u
#define DLGC_HASSETSEL 0x8u
#define DLGC_DEFPUSHBUTTON 0x10u
#define DLGC_UNDEFPUSHBUTTON 0x20u
#define DLGC_RADIOBUTTON 0x40u
#define DLGC_WANTCHARS 0x80u
#define DLGC_STATIC 0x100u
#define DLGC_BUTTON 0x2000u

// Dialog results and standard command ids
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDHELP 9
#define IDC_STATIC (-1)

// Message boxes
#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_ABORTRETRYIGNORE 0x2u
#define MB_YESNOCANCEL 0x3u
#define MB_YESNO 0x4u
#define MB_RETRYCANCEL 0x5u
#define MB_TYPEMASK 0xFu
#define MB_ICONHAND 0x10u
#define MB_ICONERROR 0x10u
#define MB_ICONSTOP 0x10u
#define MB_ICONQUESTION 0x20u
#define MB_ICONEXCLAMATION 0x30u
#define MB_ICONWARNING 0x30u
#define MB_ICONASTERISK 0x40u
#define MB_ICONINFORMATION 0x40u
#define MB_ICONMASK 0xF0u
// The default-button choice is a value in bits 8 to 9, with the first button as zero.
#define MB_DEFBUTTON1 0x0u
#define MB_DEFBUTTON2 0x100u
#define MB_DEFBUTTON3 0x200u
#define MB_APPLMODAL 0x0u
#define MB_TASKMODAL 0x2000u

// Show commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos
#define SWP_NOSIZE 0x1u
#define SWP_NOMOVE 0x2u
#define SWP_NOZORDER 0x4u
#define SWP_NOREDRAW 0x8u
#define SWP_NOACTIVATE 0x10u
#define SWP_FRAMECHANGED 0x20u
#define SWP_SHOWWINDOW 0x40u
#define SWP_HIDEWINDOW 0x80u

// Activation
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Mouse key state
#define MK_LBUTTON 0x1u
#define MK_RBUTTON 0x2u
#define MK_SHIFT 0x4u
#define MK_CONTROL 0x8u

// Hit test
#define HTCLIENT 1

// Virtual keys
#define VK_LBUTTON 0x01
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F10 0x79

// System colours
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Font weights
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

// DrawText
#define DT_TOP 0x0u
#define DT_LEFT 0x0u
#define DT_CENTER 0x1u
#define DT_RIGHT 0x2u
#define DT_VCENTER 0x4u
#define DT_BOTTOM 0x8u
#define DT_WORDBREAK 0x10u
#define DT_SINGLELINE 0x20u
#define DT_EXPANDTABS 0x40u
#define DT_NOCLIP 0x100u
#define DT_CALCRECT 0x400u
#define DT_NOPREFIX 0x800u
#define DT_END_ELLIPSIS 0x8000u

// DrawState
#define DST_ICON 0x3u
#define DST_BITMAP 0x4u
#define DSS_NORMAL 0x0u
#define DSS_DISABLED 0x20u

// Owner draw
#define ODT_BUTTON 4u
#define ODT_STATIC 5u
#define ODA_DRAWENTIRE 0x1u
#define ODA_SELECT 0x2u
#define ODA_FOCUS 0x4u
#define ODS_SELECTED 0x1u
#define ODS_GRAYED 0x2u
#define ODS_DISABLED 0x4u
#define ODS_CHECKED 0x8u
#define ODS_FOCUS 0x10u
#define ODS_DEFAULT 0x20u

// Describes one owner-drawn item: which control (CtlType, CtlID, hwndItem), what changed and its
// state (itemAction, itemState), and where to draw it (hDC, rcItem).
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  // In this layer HDC is a CDC*, so a drawing routine can call CDC methods on it directly.
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// The help request record. CommonWindowProc forwards WM_HELP from a child to its parent with the
// same wParam and lParam, so one record travels up the chain unchanged.
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
typedef HELPINFO* LPHELPINFO;
// The iContextType value for help asked about a window.
#define HELPINFO_WINDOW 1
