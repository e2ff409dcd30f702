// The state the layer keeps for every window, shared by the layer's own code and by window systems. Callers
// outside platform/ui use CWnd and the Windows calls instead.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowSystem.h"

class CWnd;
class COleDropTarget;

namespace amui {

// Per-class extra state (list model, picker fields...), owned by the record.
class ControlState {
 public:
  virtual ~ControlState() = default;
};

// One of a window's own scroll bars (ScrollBar.h).
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool shown = false;
  bool enabled = true;
};

struct ComboItem {
  std::wstring text;
  DWORD_PTR data = 0;
};

}  // namespace amui

struct WndRecord {
  std::wstring className;  // "Button", "Static", "Edit", "ComboBox", "ListBox", "SysListView32", "msctls_updown32",
                           // "SysDateTimePick32", "SysTabControl32", "#32770" (dialog) or a custom name
  std::wstring text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{0, 0, 0, 0};  // in the parent's client coordinates; screen coordinates for a top-level window
  WndRecord* parent = nullptr;
  WndRecord* owner = nullptr;
  std::vector<WndRecord*> children;  // tab order
  CWnd* wnd = nullptr;               // the object the window is attached to
  std::unique_ptr<CWnd> temporary;   // a plain CWnd made on demand for a window nobody attached
  amui::WndPeer* peer = nullptr;
  HFONT font = nullptr;
  HICON icons[2]{};  // WM_SETICON's small and big icon, borrowed (the caller keeps them alive)
  bool destroying = false;
  bool redrawSuspended = false;  // WM_SETREDRAW FALSE: content changes reach the peer once redraw is back

  // Buttons
  int check = 0;
  bool pushed = false;
  HGDIOBJ image = nullptr;  // BM_SETIMAGE/STM_SETIMAGE handle
  UINT imageType = 0;
  bool ownsImage = false;  // loaded from the dialog template: freed with the window
  // Edits
  int selStart = 0;
  int selEnd = 0;
  int limitText = 0;
  // Combo boxes and list boxes
  std::vector<amui::ComboItem> items;
  int curSel = -1;
  bool dropped = false;          // the list is down
  bool choseWhileDropped = false;  // an item was chosen since it went down
  // Up-down controls
  int lower = 100;  // the up-down control's default range runs backwards, as on Windows
  int upper = 0;
  int pos = 0;
  HWND buddy = nullptr;
  int pressedArrow = 0;  // +1 the up (right) arrow is held down, -1 the down (left) one, 0 none
  int heldSteps = 0;     // repeats since the arrow went down (the first after 400 ms, then every 100 ms)
  std::vector<std::pair<UINT, UINT>> accels{{0u, 1u}};  // (seconds held, increment), by seconds
  // Dialogs
  INT_PTR modalResult = 0;
  bool inModal = false;
  bool modalEnded = false;
  int defaultId = 1;
  std::map<UINT_PTR, UINT> timers;
  DWORD trackFlags = 0;  // TME_LEAVE/TME_HOVER requested and not yet delivered
  DWORD hoverTime = 400;
  amui::ScrollBarState scrollBars[2];  // SB_HORZ, SB_VERT
  std::unique_ptr<amui::ControlState> state;
  CDC* paintDC = nullptr;  // set by the window system while it paints the window
  COleDropTarget* dropTarget = nullptr;  // registered on the window (not owned)

  WndRecord() = default;
  WndRecord(const WndRecord&) = delete;
  WndRecord& operator=(const WndRecord&) = delete;
  ~WndRecord();
};

namespace amui {

// Every live window; IsWindow answers from this.
bool IsLiveWindow(HWND window);
// Every live window without a parent (in no particular order).
std::vector<HWND> TopLevelWindows();
// Creates a window record under `parent` (null: top level) and gives it a peer when the window system has one
// for the parent. Sends no messages.
HWND CreateRecord(const std::wstring& className, const std::wstring& text, DWORD style, DWORD exStyle,
                  const RECT& rect, HWND parent, int id);
// Peers for the window and all its children, top down (a dialog made before its modal loop gets them here).
void CreatePeers(HWND window);
// Tells the window's peer about a change.
void NotifyPeer(HWND window, Change what);
// The class procedure: the default behaviour of the window's class for a message.
LRESULT ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Canonical class name for a template or CreateWindow class name ("BUTTON" -> "Button").
std::wstring CanonicalClassName(const std::wstring& name);

}  // namespace amui
