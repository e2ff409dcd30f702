// The window calls of the Windows API over the layer: messages, windows, focus, registered messages, the
// shell's open verb, message boxes and clipboard text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiConstants.h"

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageW
#define PostMessage PostMessageW
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
HWND GetParent(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);
// Brings a top-level window to the front of the screen (false for a child or a dead window).
BOOL SetForegroundWindow(HWND window);
BOOL DestroyWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
int GetWindowTextW(HWND window, LPWSTR buffer, int max);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
#define GetWindowText GetWindowTextW
#define SetWindowText SetWindowTextW
HWND GetActiveWindow();
BOOL IsChild(HWND parent, HWND window);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL ClientToScreen(HWND window, LPPOINT point);
HWND WindowFromPoint(POINT point);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL GetMessagePos(POINT* point);
DWORD GetMessageTime();

// One round of a wait that keeps the windows painted while they take no input (a window waiting for a
// program it started, as a PeekMessage loop that lets only WM_PAINT through): runs what the display has
// queued, but every mouse button press and every focus change is handed to `withheld` (WM_LBUTTONDOWN,
// WM_RBUTTONDOWN, WM_MBUTTONDOWN or WM_SETFOCUS, with the window it was meant for, null when it is none of
// ours) instead of its window, and all other input and timer ticks are dropped. Posted messages stay queued.
// Returns at once without a display.
namespace amui {
void RunPaintOnly(const std::function<void(UINT message, HWND window)>& withheld);
}

// Same name, same number in one process; the numbers start at 0xC000. 0 for an empty or null name.
UINT RegisterWindowMessageW(LPCWSTR name);
#define RegisterWindowMessage RegisterWindowMessageW

// The shell's open: an http, https, ftp, mailto or file URL, or an existing absolute path, is handed to
// `xdg-open` (first on PATH), started detached: 33. Anything else: 2 (file not found) and nothing is started;
// 31 when xdg-open cannot be started. Verbs other than null/"open" give 31. The result is an HINSTANCE as on
// Windows: compare (INT_PTR) result with 32.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show);
#define ShellExecute ShellExecuteW
#define SE_ERR_NOASSOC 31
#define SE_ERR_FNF 2

// Message boxes. Each goes through the installed hook (tests answer them) or the window system's dialog.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#define MessageBox MessageBoxW
BOOL MessageBeep(UINT type);

// Clipboard text through the window system (CF_UNICODETEXT only).
#define CF_TEXT 1
#define CF_UNICODETEXT 13
namespace amui {
bool SetClipboardText(const std::wstring& text);
bool GetClipboardText(std::wstring& text);

struct MessageBoxRequest {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
};
// The hook answers a box (returns IDOK, IDYES...). Installing returns the previous hook.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

struct ShellOpenRequest {
  HWND window;
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  int show;
};
// A test's recording opener: it answers instead of xdg-open.
using ShellOpenHook = std::function<INT_PTR(const ShellOpenRequest&)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);
// How a window system shows a box nobody hooked; without one a box answers IDOK (MB_OK), IDNO (MB_YESNO) or
// IDCANCEL and its text goes to stderr.
using DisplayMessageBox = int (*)(const MessageBoxRequest&);
void SetDisplayMessageBox(DisplayMessageBox show);
// Starts args[0] (searched on PATH) with the other arguments, detached and reaped; false when it cannot start.
bool SpawnDetachedProgram(const std::vector<std::wstring>& args);
// Whether ShellExecuteW's rules would hand the target to xdg-open.
bool IsOpenableTarget(const std::wstring& file);
}  // namespace amui

// Leave and hover notices for a window (WM_MOUSELEAVE, WM_MOUSEHOVER), as TrackMouseEvent asks for them.
#define TME_HOVER 0x1u
#define TME_LEAVE 0x2u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track);
