// uitest: the scripted UI harness that GUI tests drive. It starts the display once per test program (a test
// program without X fails), finds controls by id through nested dialogs and pages, reads and changes them as
// a person would, answers message boxes and modal dialogs from the test's script, records what a control
// sends its parent and what it asks the shell to open, and saves screenshots. Nothing in it waits forever:
// a modal dialog left open past its time-out is ended and the test fails. See platform/ui/README.md.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/CString.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/uitest/DisplayProbe.h"

namespace uitest {

// Controls, by id, searched depth-first below `root` (nested dialogs and tab pages included), shown windows
// before hidden ones (the pages of a dialog share ids). A missing id fails the test and returns null.
HWND Find(CWnd* root, int id);
CWnd* Control(CWnd* root, int id);
CString Text(CWnd* root, int id);
bool Enabled(CWnd* root, int id);
bool Visible(CWnd* root, int id);
bool Focused(CWnd* root, int id);
int Check(CWnd* root, int id);
// Combo and list boxes: the selected index; list controls: the first selected row; tab controls (a property sheet's
// is AFX_IDC_TAB_CONTROL): the current tab; -1 for none.
int Selection(CWnd* root, int id);
// A list row's image: its index in the list's small image list. A row without one, an index the image list
// does not hold, or a blank image there fails the test and gives -1.
int RowImage(CWnd* root, int id, int row);

// Changes as the user makes them: the parent gets EN_CHANGE, BN_CLICKED, CBN_SELCHANGE. Click and Select
// refuse (fail the test) on a disabled or hidden control.
void SetText(CWnd* root, int id, const CString& text);
void Click(CWnd* root, int id);
// Select: a combo box's item (CBN_SELCHANGE), a list box's item (LBN_SELCHANGE when it changed, with
// LBS_NOTIFY; -1 clears), a list's one row (LVN_ITEMCHANGED; -1 clears), or a tab as a
// click on it would (TCN_SELCHANGING, which a sheet refuses when its page fails its checks, then TCN_SELCHANGE).
// A property sheet's buttons are clicked by id: IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP.
void Select(CWnd* root, int id, int index);
void Focus(CWnd* root, int id);

// Real input through the X server (wxUIActionSimulator): the pointer first goes to the window.
void Key(UINT virtualKey);                   // press and release, to the focused control
void KeyTo(CWnd* root, int id, UINT virtualKey);  // focus the control first
void Type(const std::string& text);          // printable characters
void CtrlKey(char letter);                   // Ctrl with a lower-case letter: Ctrl+A selects all, Ctrl+V pastes
void PointerTo(HWND window, int x, int y);   // client coordinates
void PointerClick(HWND window, int x, int y);
void SpinArrow(CWnd* root, int id, bool up);  // an up-down control's arrow, pressed with the pointer
void PointerDoubleClick(HWND window, int x, int y);
void PointerAway();                           // to the screen's far corner

// Dragging text onto a window with a registered drop target, through its drop target on the display as the
// display's drag would (a window without one fails the test). DragTextOver returns the effect the target
// answers (the first call enters); DropText drops there and returns whether the target took the text;
// DragAway leaves. Client coordinates; `ctrl`: Ctrl held (copy).
DWORD DragTextOver(HWND window, int x, int y, const std::wstring& text, bool ctrl = false);
BOOL DropText(HWND window, int x, int y, const std::wstring& text, bool ctrl = false);
void DragAway(HWND window);

// Message boxes: each box shown is answered by the first expectation whose text is part of the box's text;
// a box nobody expected fails the test with its text and is answered IDCANCEL.
struct Box {
  std::wstring text;
  std::wstring caption;
  UINT type;
  int answer;
};
void AnswerBox(const std::wstring& textPart, int answer);
const std::vector<Box>& Boxes();
void ClearBoxes();

// File dialogs: each one shown takes the next queued answer: a path (relative: in the dialog's folder) chosen
// with the filter `filterIndex` (from 1; 0 keeps the dialog's), or Cancel. The dialog's own checks then run as
// for a person (a missing file is refused with a box, an existing one to save over is asked about) and a
// refused path takes the next answer. A file dialog with no answer queued fails the test and is cancelled.
// Every dialog shown is recorded.
void AnswerFileDialog(const std::wstring& path, int filterIndex = 0);
void CancelFileDialog();
const std::vector<amui::FileDialogRequest>& FileDialogs();
void ClearFileDialogs();

// Popup menus: each one tracked takes the next queued answer, a command id (0: closed without a choice); a
// disabled item's id is no choice. A popup menu with no answer queued fails the test and closes. Every menu
// tracked is recorded.
void AnswerPopupMenu(UINT commandId);
const std::vector<amui::PopupMenuRequest>& PopupMenus();
void ClearPopupMenus();

// Modal dialogs: RunModal runs DoModal() of a dialog or property sheet and, once the dialog shows, the script with the dialog. The
// script ends the dialog (by clicking, keys, EndDialog). OnNextModal scripts a dialog that something else
// opens (a nested one). A modal dialog still open after its time-out fails the test and is ended with -1;
// an unscripted modal dialog fails the test and is cancelled. The bounds are generous because a loaded machine
// (CI runs GUI tests beside fuzzers) can take seconds per scripted step; a passing test never waits them out.
INT_PTR RunModal(CWnd& dialog, std::function<void(CWnd*)> script, int timeoutMs = 60000);
void OnNextModal(std::function<void(CWnd*)> script, int timeoutMs = 60000);

// The text of the tool tip shown now (the pointer rests on a tool), empty when none shows.
std::wstring ToolTip();

// Events
void Pump(int ms = 50);
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

// A top-level window that records every message it receives, as the parent of controls under test.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT code;  // WM_COMMAND: notification code; WM_NOTIFY: NMHDR code
  int id;     // control id of WM_COMMAND / WM_NOTIFY
};
class RecordingParent : public CWnd {
 public:
  RecordingParent(int width = 400, int height = 300, const wchar_t* caption = L"uitest");
  ~RecordingParent() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  const std::vector<Message>& Messages() const { return m_messages; }
  int Count(UINT message) const;
  int Commands(UINT code, int id) const;
  int Notifications(UINT code, int id) const;
  void Clear() { m_messages.clear(); }

 private:
  std::vector<Message> m_messages;
};

// Records what the shell is asked to open, starting nothing. It answers as ShellExecute's rules would (33 for
// what xdg-open would get, 2 for anything else), or always `result` when one is given.
class ShellRecorder {
 public:
  ShellRecorder();
  explicit ShellRecorder(INT_PTR result);
  ~ShellRecorder();
  void SetResult(INT_PTR result) { m_result = result; }
  const std::vector<std::wstring>& Opened() const { return m_opened; }

 private:
  INT_PTR m_result;
  std::vector<std::wstring> m_opened;
};

// Saves what the window shows now as <output folder>/<name>.png and returns the path; the output folder is
// $AM_TEST_OUTPUT (set by the GUI test helper of the build), else ./screenshots.
std::string Screenshot(CWnd* window, const std::string& name);
// The same screenshot read back: its pixels (0xAARRGGBB, row by row); empty when it could not be taken.
amui::PixelImage ScreenshotPixels(CWnd* window, const std::string& name);
// The layout of a shown window and every window below it: no static text or check box whose text is wider
// (or, wrapped, taller) than its rectangle, no two visible siblings overlapping (group boxes and frames
// excepted: they surround others), no child outside its parent's client area. Each fault fails the test.
void ExpectSoundLayout(CWnd* window, const std::string& name);
// RunModal checks every dialog as it first shows; while one of these lives it does not (a fixture that shows a
// fault on purpose).
class LayoutCheckOff {
 public:
  LayoutCheckOff();
  ~LayoutCheckOff();
  LayoutCheckOff(const LayoutCheckOff&) = delete;
  LayoutCheckOff& operator=(const LayoutCheckOff&) = delete;
};
std::string OutputFolder();

}  // namespace uitest
