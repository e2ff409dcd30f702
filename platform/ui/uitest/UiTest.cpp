// The harness: a gtest environment that starts the display, and the control, input, box, modal, recording
// and screenshot helpers.
#include "platform/ui/uitest/UiTest.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CTabCtrl.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/CDC.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/WndRecord.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/DisplayWatch.h"
#include "platform/ui/uitest/UiInput.h"
#include "platform/ui/wx/WxUi.h"
#include "platform/win/Utf8.h"

// Passed to posix_spawnp so that the import child gets the test program's own environment,
// including the X display it must capture.
extern char** environ;

namespace uitest {
namespace {

// One queued message-box answer. `textPart` is matched as a substring of the box's text, so it
// need not be the whole message.
struct Expected {
  std::wstring textPart;
  int answer;
};

// Function-local statics are built on first use and shared by every test in the program. An
// expectation a test leaves unconsumed stays queued for the tests that follow.
std::deque<Expected>& Expectations() {
  static std::deque<Expected> list;
  return list;
}

// Every box AnswerOf handled, in the order shown, expected or not. Only ClearBoxes empties it.
std::vector<Box>& ShownBoxes() {
  static std::vector<Box> boxes;
  return boxes;
}

// A script queued for the next modal dialog to start. `run` gets the dialog's window, and
// `timeoutMs` becomes the watchdog's deadline for it.
struct Script {
  std::function<void(CWnd*)> run;
  int timeoutMs;
};

// A first-in, first-out queue. Each modal start takes the front script, so OnNextModal calls must
// be made in the order the dialogs will open.
std::deque<Script>& Scripts() {
  static std::deque<Script> scripts;
  return scripts;
}

// A modal dialog the watchdog is timing. `deadline` is fixed when the dialog starts, and
// `timeoutMs` is kept only for the failure message.
struct OpenModal {
  HWND window;
  std::chrono::steady_clock::time_point deadline;
  int timeoutMs;
};

std::vector<OpenModal>& OpenModals() {
  static std::vector<OpenModal> open;
  return open;
}

// Walks the expectations in queue order and takes the first one whose text occurs in the box's
// text, erasing it so it answers one box only. With "Save" queued before "Save changes", a box
// reading "Save changes?" consumes "Save".
int AnswerOf(const amui::MessageBoxRequest& request) {
  // The answer starts as IDCANCEL, so a box no expectation matches is both recorded and cancelled.
  Box box{request.text, request.caption, request.type, IDCANCEL};
  auto& list = Expectations();
  auto it = std::find_if(list.begin(), list.end(), [&](const Expected& e) {
    return request.text.find(e.textPart) != std::wstring::npos;
  });
  if (it == list.end()) {
    ADD_FAILURE() << "unexpected message box: " << amwin::ToUtf8(request.text);
  } else {
    box.answer = it->answer;
    list.erase(it);
  }
  // Recorded in both branches, so Boxes shows unexpected boxes too.
  ShownBoxes().push_back(box);
  return box.answer;
}

std::deque<amui::FileDialogAnswer>& FileAnswers() {
  static std::deque<amui::FileDialogAnswer> answers;
  return answers;
}

std::vector<amui::FileDialogRequest>& ShownFileDialogs() {
  static std::vector<amui::FileDialogRequest> shown;
  return shown;
}

// The request is recorded before the queue is checked, so an unexpected dialog still appears in
// FileDialogs. On an empty queue it returns the same default answer that CancelFileDialog queues.
amui::FileDialogAnswer AnswerFile(const amui::FileDialogRequest& request) {
  ShownFileDialogs().push_back(request);
  if (FileAnswers().empty()) {
    ADD_FAILURE() << "unexpected file dialog: " << amwin::ToUtf8(request.title);
    return amui::FileDialogAnswer{};
  }
  amui::FileDialogAnswer answer = FileAnswers().front();
  FileAnswers().pop_front();
  // Zero means the test named no filter, so the dialog's own index is kept.
  // AnswerFileDialog(L"a.txt") queues 0; against a request with filter 2, the answer goes back
  // with 2.
  if (answer.filterIndex == 0) answer.filterIndex = request.filterIndex;
  return answer;
}

std::deque<UINT>& MenuAnswers() {
  static std::deque<UINT> answers;
  return answers;
}

std::vector<amui::PopupMenuRequest>& TrackedMenus() {
  static std::vector<amui::PopupMenuRequest> tracked;
  return tracked;
}

// Works like AnswerFile: the menu is recorded first, then the front queued command id is consumed.
// With nothing queued it fails the test and returns 0.
UINT AnswerMenu(const amui::PopupMenuRequest& request) {
  TrackedMenus().push_back(request);
  if (MenuAnswers().empty()) {
    ADD_FAILURE() << "unexpected popup menu";
    return 0;
  }
  UINT answer = MenuAnswers().front();
  MenuAnswers().pop_front();
  return answer;
}

// Both the watchdog and ModalStarted may end the same dialog, so a window that is gone or already
// ended is left alone. The result is stored before the window system is asked to leave its modal
// loop.
void EndModal(HWND h, INT_PTR result) {
  if (!amui::IsLiveWindow(h) || h->modalEnded) return;
  h->modalResult = result;
  h->modalEnded = true;
  if (amui::WindowSystem* system = amui::GetWindowSystem()) system->EndModal(h);
}

// Dialogs opened while a LayoutCheckOff lives are not checked as they show.
int& LayoutChecksOff() {
  // A counter rather than a flag, so LayoutCheckOff objects can nest. With two alive it reads 2,
  // and checks resume only once both are destroyed.
  static int off = 0;
  return off;
}

// Installed as the modal-start hook in SetUp, so it runs inside DoModal as each modal dialog
// begins. It pairs the dialog with the front script, starts its deadline, lets it draw, checks its
// layout, then runs the script.
void ModalStarted(HWND h) {
  int timeout = 10000;
  if (Scripts().empty()) {
    ADD_FAILURE() << "unexpected modal dialog: " << amwin::ToUtf8(h->text);
    EndModal(h, IDCANCEL);
    return;
  }
  // The script is moved out and popped before it runs. A nested dialog the script opens therefore
  // takes the next queued script, not this one.
  Script script = std::move(Scripts().front());
  Scripts().pop_front();
  timeout = script.timeoutMs;
  // Registered before the pump and the script, so the watchdog's timer also covers a script that
  // hangs.
  OpenModals().push_back(OpenModal{h, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout), timeout});
  amui::Pump(30);  // let it draw before the script looks at it
  // The pump can process a message that ends or destroys the dialog. In that case there is nothing
  // left to check or script.
  if (!amui::IsLiveWindow(h) || h->modalEnded) return;
  // Every dialog a test opens is checked as it first shows, before the script changes it.
  if (LayoutChecksOff() == 0) ExpectSoundLayout(CWnd::FromHandle(h), "dialog \"" + amwin::ToUtf8(h->text) + "\"");
  script.run(CWnd::FromHandle(h));
}

// Ends modal dialogs that outlived their time-out; runs from a timer, so also inside modal loops.
class Watchdog : public CWnd {
 public:
  // Only WM_TIMER is handled here. It comes from the 100 ms timer SetUp starts; every other
  // message takes the default path.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER) {
      Check();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // Erases while it iterates, so each step either erases and continues from the returned iterator
  // or advances. Dialogs already ended or destroyed are dropped silently. A dialog past its
  // deadline fails the test and is ended with -1, which at this timer's rate happens within about
  // 100 ms after the deadline, barring slow pumping.
  void Check() {
    auto now = std::chrono::steady_clock::now();
    auto& open = OpenModals();
    for (auto it = open.begin(); it != open.end();) {
      if (!amui::IsLiveWindow(it->window) || it->window->modalEnded) {
        it = open.erase(it);
        continue;
      }
      if (now >= it->deadline) {
        ADD_FAILURE() << "modal dialog \"" << amwin::ToUtf8(it->window->text) << "\" still open after "
                      << it->timeoutMs << " ms";
        EndModal(it->window, -1);
        it = open.erase(it);
        continue;
      }
      ++it;
    }
  }
};

// Each test starts with the pointer in the screen's far corner. Left where the X server puts it (the screen's
// centre, where centred dialogs have controls) or where the last test took it, it would draw the control that
// opens under it hovered, which looks like another state in a screenshot.
class PointerParking : public ::testing::EmptyTestEventListener {
 public:
  // Runs before each test body, so every screenshot starts with no control hovered.
  void OnTestStart(const ::testing::TestInfo&) override { ParkPointer(); }
};

class Environment : public ::testing::Environment {
 public:
  // StartWx must come first, because the hooks, the display watch and the watchdog window all need
  // the display. ASSERT_TRUE leaves SetUp at once when it fails. The watchdog is a 1x1 popup
  // without WS_VISIBLE: it is given peers only so its timer fires, and it is never shown.
  void SetUp() override {
    ASSERT_TRUE(amui::StartWx()) << "no X display: GUI tests run under xvfb-run";
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerParking);
    amui::SetMessageBoxHook(&AnswerOf);
    amui::SetFileDialogHook(&AnswerFile);
    amui::SetPopupMenuHook(&AnswerMenu);
    amui::WatchDisplay();
    amui::SetModalStartHook(&ModalStarted);
    m_watchdog = std::make_unique<Watchdog>();
    m_watchdog->CreateEx(0, L"uitestWatchdog", L"", WS_POPUP, RECT{0, 0, 1, 1}, nullptr, 0);
    amui::CreatePeers(m_watchdog->m_hWnd);
    m_watchdog->SetTimer(1, 100, nullptr);
  }
  // Undoes SetUp before the display stops. The timer is killed before the watchdog is destroyed,
  // and the hooks are cleared so nothing calls into the harness during StopWx.
  void TearDown() override {
    if (m_watchdog) {
      m_watchdog->KillTimer(1);
      m_watchdog.reset();
    }
    amui::SetModalStartHook(nullptr);
    amui::SetFileDialogHook(nullptr);
    amui::SetPopupMenuHook(nullptr);
    amui::SetMessageBoxHook(nullptr);
    amui::StopWx();
  }
  std::unique_ptr<Watchdog> m_watchdog;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Depth first below `root`; `shownOnly` passes over hidden windows and everything below them.
HWND FindBelow(HWND root, int id, bool shownOnly) {
  // At each level every direct child is tested before any is searched below. A matching child
  // therefore wins over a deeper match under an earlier sibling. When `shownOnly` is false,
  // `passed` never skips anything.
  if (!amui::IsLiveWindow(root)) return nullptr;
  auto passed = [shownOnly](HWND h) { return shownOnly && !(h->style & WS_VISIBLE); };
  for (HWND child : root->children) {
    if (child->id == id && !passed(child)) return child;
  }
  for (HWND child : root->children) {
    if (passed(child)) continue;
    if (HWND found = FindBelow(child, id, shownOnly)) return found;
  }
  return nullptr;
}

}  // namespace

// Pages shown before keep their windows hidden, and the pages of one dialog share ids: the control that shows
// is the one the test means, a hidden one only when none shows.
HWND Find(CWnd* root, int id) {
  // Two passes: visible windows only, then all windows. The failure is reported once, after both
  // passes miss.
  HWND found = nullptr;
  if (root != nullptr) found = FindBelow(root->m_hWnd, id, true);
  if (found == nullptr && root != nullptr) found = FindBelow(root->m_hWnd, id, false);
  if (found == nullptr) ADD_FAILURE() << "no control " << id;
  return found;
}

CWnd* Control(CWnd* root, int id) { return CWnd::FromHandle(Find(root, id)); }

// A missing control leaves the CString empty; the failure itself comes from Find.
CString Text(CWnd* root, int id) {
  CString text;
  if (CWnd* c = Control(root, id)) c->GetWindowText(text);
  return text;
}

bool Enabled(CWnd* root, int id) { return IsWindowEnabled(Find(root, id)) != FALSE; }
bool Visible(CWnd* root, int id) { return IsWindowVisible(Find(root, id)) != FALSE; }
// A missing control counts as not focused rather than being compared with the focus window.
bool Focused(CWnd* root, int id) {
  HWND h = Find(root, id);
  return h != nullptr && amui::GetFocusWindow() == h;
}
// Returns whatever BM_GETCHECK answers, such as BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE
// for a three-state box.
int Check(CWnd* root, int id) { return static_cast<int>(SendMessageW(Find(root, id), BM_GETCHECK, 0, 0)); }

// Chooses how to read the selection by class name. A list control reports its first row with
// LVIS_SELECTED, so when rows 2 and 4 are selected it gives 2.
int Selection(CWnd* root, int id) {
  HWND h = Find(root, id);
  if (h == nullptr) return -1;
  if (h->className == L"ComboBox" || h->className == L"ListBox") return h->curSel;
  if (h->className == L"SysTabControl32") return static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0));
  if (h->className == L"SysListView32") {
    const auto& rows = amui::ListOf(h).rows;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].state & LVIS_SELECTED) return static_cast<int>(i);
    }
    return -1;
  }
  ADD_FAILURE() << "selection: control " << id << " is not a combo box, list box, list or tab control";
  return -1;
}

// The checks run in order: list class, row in range, image index inside the small image list,
// image not blank. The first one to fail reports and gives -1.
int RowImage(CWnd* root, int id, int row) {
  HWND h = Find(root, id);
  if (h == nullptr) return -1;
  if (h->className != L"SysListView32") {
    ADD_FAILURE() << "row image: control " << id << " is not a list";
    return -1;
  }
  const amui::ListModel& list = amui::ListOf(h);
  if (row < 0 || static_cast<size_t>(row) >= list.rows.size()) {
    ADD_FAILURE() << "row image: list " << id << " has no row " << row;
    return -1;
  }
  const int image = list.rows[static_cast<size_t>(row)].image;
  HIMAGELIST images = list.imageLists[LVSIL_SMALL];
  if (images == nullptr || image < 0 || static_cast<size_t>(image) >= images->images.size()) {
    ADD_FAILURE() << "row image: row " << row << " of list " << id << " asks for image " << image << " of "
                  << (images == nullptr ? 0 : images->images.size());
    return -1;
  }
  const std::vector<uint32_t>& pixels = images->images[static_cast<size_t>(image)].argb;
  // Blank means every pixel has a zero alpha byte. A pixel of 0x00FFFFFF counts as blank; one of
  // 0xFF000000 does not.
  if (std::none_of(pixels.begin(), pixels.end(), [](uint32_t argb) { return (argb >> 24) != 0; })) {
    ADD_FAILURE() << "row image: image " << image << " of list " << id << " is blank";
    return -1;
  }
  return image;
}

namespace {
// A null handle returns false without a second failure, since Find has already reported the
// missing id.
bool Usable(HWND h, const char* what, int id) {
  if (h == nullptr) return false;
  if (!IsWindowEnabled(h)) {
    ADD_FAILURE() << what << " refused: control " << id << " is disabled";
    return false;
  }
  if (!IsWindowVisible(h)) {
    ADD_FAILURE() << what << " refused: control " << id << " is hidden";
    return false;
  }
  return true;
}
}  // namespace

// Unlike Click and Select, no usability check is made, so text can be put into a disabled or
// hidden edit. The short pump lets the resulting notifications reach the parent.
void SetText(CWnd* root, int id, const CString& text) {
  HWND h = Find(root, id);
  if (h != nullptr) amui::InputText(h, text.GetString());
  Pump(10);
}

// The click can destroy its own window, for example an OK button ending its dialog. So the peer is
// only told of the check change when the window still lives.
void Click(CWnd* root, int id) {
  HWND h = Find(root, id);
  if (!Usable(h, "click", id)) return;
  amui::InputClick(h);
  if (amui::IsLiveWindow(h)) amui::NotifyPeer(h, amui::Change::Check);
  Pump(10);
}

// Clicks the middle column at a quarter or three quarters of the height. For a 16x20 client that
// is (8,5) for up and (8,15) for down.
void SpinArrow(CWnd* root, int id, bool up) {
  HWND h = Find(root, id);
  if (!Usable(h, "press the arrow of", id)) return;
  RECT box{};
  GetClientRect(h, &box);
  PointerClick(h, (box.right - box.left) / 2, up ? (box.bottom - box.top) / 4 : (box.bottom - box.top) * 3 / 4);
}

void Select(CWnd* root, int id, int index) {
  HWND h = Find(root, id);
  if (!Usable(h, "select", id)) return;
  if (h->className == L"ComboBox") {
    amui::InputComboSelect(h, index);
  } else if (h->className == L"ListBox") {
    amui::InputListBoxSelect(h, index);
  } else if (h->className == L"SysListView32") {
    // A negative index becomes an empty selection list, which clears every row.
    amui::InputListSelect(h, index < 0 ? std::vector<int>{} : std::vector<int>{index});
  } else if (h->className == L"SysTabControl32") {
    amui::InputTabSelect(h, index);  // the sheet may refuse: Selection tells
  } else {
    ADD_FAILURE() << "select: control " << id << " is not a combo box, list box, list or tab control";
  }
  Pump(10);
}

// Focus moves directly, not through real input, and the pump lets the focus events settle.
void Focus(CWnd* root, int id) {
  HWND h = Find(root, id);
  if (h != nullptr) amui::MoveFocus(h, false);
  Pump(30);
}

void KeyTo(CWnd* root, int id, UINT virtualKey) {
  Focus(root, id);
  Key(virtualKey);
}

// Order matters only when several queued texts would match the same box, because the earliest
// matching one wins.
void AnswerBox(const std::wstring& textPart, int answer) { Expectations().push_back(Expected{textPart, answer}); }
const std::vector<Box>& Boxes() { return ShownBoxes(); }
void ClearBoxes() { ShownBoxes().clear(); }

void AnswerFileDialog(const std::wstring& path, int filterIndex) {
  FileAnswers().push_back(amui::FileDialogAnswer{true, path, filterIndex});
}
void CancelFileDialog() { FileAnswers().push_back(amui::FileDialogAnswer{}); }
const std::vector<amui::FileDialogRequest>& FileDialogs() { return ShownFileDialogs(); }
void ClearFileDialogs() { ShownFileDialogs().clear(); }

void AnswerPopupMenu(UINT commandId) { MenuAnswers().push_back(commandId); }
const std::vector<amui::PopupMenuRequest>& PopupMenus() { return TrackedMenus(); }
void ClearPopupMenus() { TrackedMenus().clear(); }

// The script is queued before DoModal, because ModalStarted runs inside DoModal and takes it
// there. A property sheet is tried first and gets its own DoModal.
INT_PTR RunModal(CWnd& dialog, std::function<void(CWnd*)> script, int timeoutMs) {
  OnNextModal(std::move(script), timeoutMs);
  if (auto* sheet = dynamic_cast<CPropertySheet*>(&dialog)) return sheet->DoModal();
  CDialog* dlg = dynamic_cast<CDialog*>(&dialog);
  if (dlg == nullptr) {
    ADD_FAILURE() << "RunModal needs a CDialog or a CPropertySheet";
    return -1;
  }
  return dlg->DoModal();
}

void OnNextModal(std::function<void(CWnd*)> script, int timeoutMs) {
  Scripts().push_back(Script{std::move(script), timeoutMs});
}

std::wstring ToolTip() { return amui::ShownToolTipText(); }

void Pump(int ms) { amui::Pump(ms); }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  return amui::PumpUntil(condition, timeoutMs);
}

// RecordingParent

RecordingParent::RecordingParent(int width, int height, const wchar_t* caption) {
  // Builds a dialog-class record directly, gives it a dialog template font, then creates its
  // display peers and shows it. The window holds the font handle, and the destructor deletes it.
  HWND h = amui::CreateRecord(L"#32770", caption, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, RECT{0, 0, width, height},
                              nullptr, 0);
  LOGFONTW lf = amui::TemplateFont(L"MS Shell Dlg", 8, 400, false);
  h->font = CreateFontIndirectW(&lf);
  Attach(h);
  amui::CreatePeers(h);
  amui::ShowTopLevel(h);
}

RecordingParent::~RecordingParent() {
  // The font is read before DestroyWindow, since afterwards the record can no longer be read.
  // DeleteObject then runs after the window no longer uses it.
  HFONT font = amui::IsLiveWindow(m_hWnd) ? m_hWnd->font : nullptr;
  DestroyWindow();
  ::DeleteObject(font);
}

// Every message is recorded, then handled normally. For WM_COMMAND the id and code come from the
// low and high words of wParam, so MAKEWPARAM(100, EN_CHANGE) is recorded as id 100, code
// EN_CHANGE. WM_NOTIFY takes both from the NMHDR, and a zero lParam keeps them 0.
LRESULT RecordingParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Message m{message, wParam, lParam, 0, 0};
  if (message == WM_COMMAND) {
    m.code = HIWORD(wParam);
    m.id = LOWORD(wParam);
  } else if (message == WM_NOTIFY && lParam != 0) {
    m.code = reinterpret_cast<NMHDR*>(lParam)->code;
    m.id = static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->idFrom);
  }
  m_messages.push_back(m);
  return CWnd::WindowProc(message, wParam, lParam);
}

// Counts recorded messages of one type, whatever their id or code.
int RecordingParent::Count(UINT message) const {
  return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(), [&](const Message& m) { return m.message == message; }));
}

int RecordingParent::Commands(UINT code, int id) const {
  return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(), [&](const Message& m) {
    return m.message == WM_COMMAND && m.code == code && m.id == id;
  }));
}

int RecordingParent::Notifications(UINT code, int id) const {
  return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(), [&](const Message& m) {
    return m.message == WM_NOTIFY && m.code == code && m.id == id;
  }));
}

// ShellRecorder

ShellRecorder::ShellRecorder() : ShellRecorder(-1) {}

// The hook captures `this`, so the recorder must outlive every shell open it should see; the
// destructor removes the hook. A negative result, as the default constructor passes, selects the
// computed answer: 33 for a target IsOpenableTarget accepts, SE_ERR_FNF otherwise.
ShellRecorder::ShellRecorder(INT_PTR result) : m_result(result) {
  amui::SetShellOpenHook([this](const amui::ShellOpenRequest& request) -> INT_PTR {
    m_opened.push_back(request.file);
    if (m_result >= 0) return m_result;
    return amui::IsOpenableTarget(request.file) ? 33 : SE_ERR_FNF;
  });
}

ShellRecorder::~ShellRecorder() { amui::SetShellOpenHook(nullptr); }

// Screenshots

std::string OutputFolder() {
  // An empty AM_TEST_OUTPUT counts as unset. mkdir creates only the last folder and leaves an
  // existing one untouched; its result is not checked.
  const char* folder = std::getenv("AM_TEST_OUTPUT");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "screenshots";
  ::mkdir(path.c_str(), 0755);
  return path;
}

// Pumps first so pending drawing reaches the screen. It then captures the root window and crops it
// to the window's screen rectangle, given as WxH+X+Y: a rectangle (10,20)-(410,320) becomes
// "400x300+10+20". +repage drops the crop's page offset from the PNG.
std::string Screenshot(CWnd* window, const std::string& name) {
  Pump(150);
  RECT r{};
  HWND h = window != nullptr ? window->m_hWnd : nullptr;
  if (!amui::ScreenRect(h, r)) {
    ADD_FAILURE() << "screenshot " << name << ": the window is not shown";
    return "";
  }
  std::string path = OutputFolder() + "/" + name + ".png";
  std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                     std::to_string(r.left) + "+" + std::to_string(r.top);
  std::string program = "import";
  std::string a1 = "-window", a2 = "root", a3 = "-crop", a4 = "+repage";
  char* argv[] = {program.data(), a1.data(), a2.data(), a3.data(), crop.data(), a4.data(), path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "import", nullptr, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "screenshot " << name << ": cannot start ImageMagick's import";
    return "";
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) amui::Pump(10);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "screenshot " << name << ": import failed";
    return "";
  }
  return path;
}

// Reuses Screenshot, reads the whole PNG into memory and decodes it through the window system. A
// failed capture leaves an empty path and empty data, so it ends in the same failure.
amui::PixelImage ScreenshotPixels(CWnd* window, const std::string& name) {
  amui::PixelImage pixels;
  const std::string path = Screenshot(window, name);
  std::ifstream file(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  amui::WindowSystem* system = amui::GetWindowSystem();
  if (path.empty() || data.empty() || system == nullptr || !system->DecodeImage(data.data(), data.size(), pixels)) {
    ADD_FAILURE() << "screenshot " << name << ": cannot read it back";
    return amui::PixelImage();
  }
  return pixels;
}

namespace {

// The room a check box's indicator and its gap take from the text, as GTK draws them.
constexpr int kCheckIndicator = 20;

// Only check-box and three-state styles count. Radio buttons and push buttons are left out of the
// text-fit check.
bool IsCheckBox(HWND h) {
  const DWORD type = h->style & BS_TYPEMASK;
  return h->className == L"Button" &&
         (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE);
}

bool IsTextStatic(HWND h) {
  const DWORD type = h->style & SS_TYPEMASK;
  return h->className == L"Static" && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
                                       type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP);
}

// Group boxes, frames and tab controls surround the controls they group.
bool Surrounds(HWND h) {
  // Frames and rectangles are the static types from SS_BLACKRECT to SS_WHITEFRAME, plus
  // SS_ETCHEDHORZ and every type after it.
  const DWORD type = h->style & SS_TYPEMASK;
  if (h->className == L"SysTabControl32") return true;
  if (h->className == L"Button") return (h->style & BS_TYPEMASK) == BS_GROUPBOX;
  return h->className == L"Static" && ((type >= SS_BLACKRECT && type <= SS_WHITEFRAME) || type >= SS_ETCHEDHORZ);
}

std::string Describe(HWND h) {
  return amwin::ToUtf8(h->className) + " " + std::to_string(h->id) + " \"" + amwin::ToUtf8(h->text) + "\"";
}

// Measures the text with DT_CALCRECT in the control's own font at its width. Check boxes wrap only
// with BS_MULTILINE; text statics wrap unless they are SS_LEFTNOWORDWRAP or SS_SIMPLE. A check box
// 120 wide leaves 100 pixels for its text.
void ExpectTextFits(HWND h, const std::string& name) {
  if (h->text.empty()) return;
  CWnd* control = CWnd::FromHandle(h);
  CClientDC dc(control);
  CFont* old = dc.SelectObject(control->GetFont());
  const bool check = IsCheckBox(h);
  const bool wraps = check ? (h->style & BS_MULTILINE) != 0
                           : (h->style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP && (h->style & SS_TYPEMASK) != SS_SIMPLE;
  UINT format = DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
  if (!check && (h->style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  const int width = (h->rect.right - h->rect.left) - (check ? kCheckIndicator : 0);
  const int height = h->rect.bottom - h->rect.top;
  // A final line break starts a line that shows nothing: it needs no room.
  std::wstring shown = h->text;
  // One trailing "\n" is dropped, then one "\r", so "Name:\r\n" is measured as "Name:".
  if (!shown.empty() && shown.back() == L'\n') shown.pop_back();
  if (!shown.empty() && shown.back() == L'\r') shown.pop_back();
  RECT need{0, 0, width, 0};
  dc.DrawText(CString(shown.c_str()), &need, format);
  // The old font goes back into the DC before the DC is released.
  dc.SelectObject(old);
  EXPECT_TRUE(need.right <= width && need.bottom <= height)
      << name << ": the text of " << Describe(h) << " needs " << need.right << " x " << need.bottom
      << " pixels in " << width << " x " << height;
}

// The rectangle a control shows: a drop-down combo box's template height includes its list, which is
// shown only while dropped.
RECT ShownRect(HWND h) {
  // Only the top stays from the template. For any style other than CBS_SIMPLE, the height comes
  // from what the display actually shows, so the hidden drop-down list counts neither as overlap
  // nor as overflow.
  RECT r = h->rect;
  if (h->className == L"ComboBox" && (h->style & 0x3u) != CBS_SIMPLE) {
    RECT screen{};
    if (amui::ScreenRect(h, screen)) r.bottom = r.top + (screen.bottom - screen.top);
  }
  return r;
}

// An up-down control aligned on its buddy sits on the buddy's edge by design.
bool Buddies(HWND a, HWND b) {
  return (a->className == L"msctls_updown32" && a->buddy == b) || (b->className == L"msctls_updown32" && b->buddy == a);
}

// Only visible children are checked, each against its parent's client area, whose top-left is
// (0,0). Each pair is compared once, with j after i, and a pair is skipped when either control
// surrounds others or one is the other's up-down buddy. The function then recurses into each shown
// child against that child's own client area.
void ExpectChildrenLaidOut(HWND parent, const std::string& name) {
  std::vector<HWND> shown;
  for (HWND child : parent->children) {
    if ((child->style & WS_VISIBLE) != 0) shown.push_back(child);
  }
  RECT client{};
  GetClientRect(parent, &client);
  for (size_t i = 0; i < shown.size(); ++i) {
    HWND a = shown[i];
    const RECT r = ShownRect(a);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << name << ": " << Describe(a) << " (" << r.left << "," << r.top << "-" << r.right << "," << r.bottom
        << ") lies outside its parent's " << client.right << " x " << client.bottom;
    if (IsTextStatic(a) || IsCheckBox(a)) ExpectTextFits(a, name);
    for (size_t j = i + 1; j < shown.size() && !Surrounds(a); ++j) {
      HWND b = shown[j];
      const RECT o = ShownRect(b);
      // Strict comparisons, so touching edges are not overlap: r.right 50 and o.left 50 give max
      // 50 < min 50, which is false.
      const bool overlap = std::max(r.left, o.left) < std::min(r.right, o.right) &&
                           std::max(r.top, o.top) < std::min(r.bottom, o.bottom);
      if (!Surrounds(b) && !Buddies(a, b) && overlap) {
        ADD_FAILURE() << name << ": " << Describe(a) << " and " << Describe(b) << " overlap";
      }
    }
    ExpectChildrenLaidOut(a, name);
  }
  // A control that starts inside a group box ends inside it.
  for (HWND box : shown) {
    if (box->className != L"Button" || (box->style & BS_TYPEMASK) != BS_GROUPBOX) continue;
    const RECT g = box->rect;
    for (HWND b : shown) {
      const RECT r = ShownRect(b);
      const bool starts = b != box && r.left >= g.left && r.left < g.right && r.top >= g.top && r.top < g.bottom;
      EXPECT_TRUE(!starts || (r.right <= g.right && r.bottom <= g.bottom))
          << name << ": " << Describe(b) << " reaches out of the group " << Describe(box);
    }
  }
}

}  // namespace

// Each object raises the shared counter for its lifetime; while it is above zero, ModalStarted
// skips the automatic layout check.
LayoutCheckOff::LayoutCheckOff() { ++LayoutChecksOff(); }
LayoutCheckOff::~LayoutCheckOff() { --LayoutChecksOff(); }

// Only the window's descendants are checked. The window itself is not measured against anything.
void ExpectSoundLayout(CWnd* window, const std::string& name) {
  if (window == nullptr || window->m_hWnd == nullptr) {
    ADD_FAILURE() << name << ": no window";
    return;
  }
  ExpectChildrenLaidOut(window->m_hWnd, name);
}

}  // namespace uitest
