// Window records: creation, the set of live windows, peers, and the class procedures that give each window
// class its default behaviour.
#include "platform/ui/WndRecord.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/NameChars.h"

namespace amui {
namespace {

// The set of live records: IsLiveWindow answers from it, so a handle counts as valid only between
// CreateRecord inserting it and ForgetRecord erasing it just before the record is deleted.
std::unordered_set<HWND>& LiveWindows() {
  static std::unordered_set<HWND> live;
  return live;
}

// Keyed by exact class name; registering a name again replaces its procedure.
std::unordered_map<std::wstring, ClassProcedure>& ClassTable() {
  static std::unordered_map<std::wstring, ClassProcedure> table;
  return table;
}

WindowSystem* g_system = nullptr;

}  // namespace

WindowSystem* GetWindowSystem() { return g_system; }
void SetWindowSystem(WindowSystem* system) { g_system = system; }

bool IsLiveWindow(HWND window) { return window != nullptr && LiveWindows().count(window) != 0; }

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> top;
  for (HWND h : LiveWindows())
    if (h->parent == nullptr) top.push_back(h);
  return top;
}

void RegisterClassProcedure(const std::wstring& className, ClassProcedure procedure) {
  ClassTable()[className] = procedure;
}

// Matches the known names without regard to ASCII case and returns the table's spelling, so
// "button" becomes "Button" and finds the procedure registered under that exact key; unknown names
// come back unchanged.
std::wstring CanonicalClassName(const std::wstring& name) {
  static const wchar_t* const known[] = {L"Button", L"Static", L"Edit", L"ComboBox", L"ListBox",
                                         L"SysListView32", L"msctls_updown32", L"SysDateTimePick32",
                                         L"SysTabControl32", L"#32770", L"ScrollBar", L"SysTreeView32",
                                         L"msctls_progress32", L"SysIPAddress32", L"RichEdit20W"};
  for (const wchar_t* k : known) {
    if (namechars::EqualNoCaseAscii(k, name)) return k;
  }
  return name;
}

// A parent that is not live is dropped, making the record top-level. A peer is made here only when
// the parent already has one; a top-level window gets its peer later, through CreatePeers.
HWND CreateRecord(const std::wstring& className, const std::wstring& text, DWORD style, DWORD exStyle,
                  const RECT& rect, HWND parent, int id) {
  auto* record = new WndRecord;
  record->className = CanonicalClassName(className);
  record->text = text;
  record->style = style;
  record->exStyle = exStyle;
  record->rect = rect;
  record->id = id;
  record->parent = IsLiveWindow(parent) ? parent : nullptr;
  if (record->parent != nullptr) {
    record->parent->children.push_back(record);
  }
  LiveWindows().insert(record);
  if (g_system != nullptr && record->parent != nullptr && record->parent->peer != nullptr) {
    record->peer = g_system->CreatePeer(record);
  }
  return record;
}

// Keeps any peer already made but still descends, so children created before their parent got a
// peer receive theirs. The loop runs over a copy of the children list.
void CreatePeers(HWND window) {
  if (g_system == nullptr || !IsLiveWindow(window)) {
    return;
  }
  if (window->peer == nullptr) {
    window->peer = g_system->CreatePeer(window);
  }
  std::vector<HWND> children = window->children;
  for (HWND child : children) {
    CreatePeers(child);
  }
}

// Items, Selection and Redraw are withheld while redrawSuspended is set; other changes still reach
// the peer. A window being destroyed, or one without a peer, is told nothing.
void NotifyPeer(HWND window, Change what) {
  const bool content = what == Change::Items || what == Change::Selection || what == Change::Redraw;
  if (IsLiveWindow(window) && window->peer != nullptr && !window->destroying && !(content && window->redrawSuspended)) {
    window->peer->Changed(what);
  }
}

// The class's procedure answers first; when none is registered or it leaves `handled` false,
// CommonWindowProc answers. A dead handle gives 0.
LRESULT ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window)) {
    return 0;
  }
  auto it = ClassTable().find(window->className);
  if (it != ClassTable().end()) {
    bool handled = false;
    LRESULT result = it->second(window, message, wParam, lParam, handled);
    if (handled) {
      return result;
    }
  }
  return CommonWindowProc(window, message, wParam, lParam);
}

// Called by DestroyWindow after WM_DESTROY went to the window and its children.
void ForgetRecord(HWND window) {
  // Iterates a copy because each child's ForgetRecord erases that child from this very vector.
  for (HWND child : std::vector<HWND>(window->children)) {
    ForgetRecord(child);
  }
  if (window->parent != nullptr) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  for (auto& [id, elapse] : window->timers) {
    (void)elapse;
    if (g_system != nullptr) {
      g_system->StopTimer(window, id);
    }
  }
  window->timers.clear();
  if (g_system != nullptr && window->peer != nullptr) {
    g_system->DestroyPeer(window);
  }
  window->peer = nullptr;
  // Only an image the window owns is freed, as a bitmap or as an icon by its type.
  if (window->ownsImage && window->image != nullptr) {
    if (window->imageType == IMAGE_BITMAP) {
      DeleteObject(window->image);
    } else {
      DestroyIcon(reinterpret_cast<HICON>(window->image));
    }
  }
  LiveWindows().erase(window);
  ForgetFocus(window);
  ForgetToolTips(window);
  // The attached object is detached and told PostNcDestroy, except the record's own temporary
  // object, which goes with the record.
  CWnd* attached = window->wnd;
  window->wnd = nullptr;
  if (attached != nullptr && attached != window->temporary.get()) {
    attached->m_hWnd = nullptr;
    attached->PostNcDestroy();
  }
  delete window;
}

}  // namespace amui

WndRecord::~WndRecord() = default;
