// The wxWidgets window system: the peers of window records, modal loops, timers, text measuring, images, the
// clipboard, popup menus and print jobs on the display, and starting and stopping the display.
#include "platform/ui/wx/WxWindowSystem.h"

#include "platform/ui/CMenu.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxApp.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxEventLoop.h"
#include "platform/ui/wx/WxInput.h"
#include "platform/ui/wx/WxPeer.h"
#include "platform/ui/wx/WxPrint.h"
#include "platform/ui/wx/WxStandardDialogs.h"
#include "platform/ui/wx/WxUi.h"
#include "platform/ui/wx/WxWidgets.h"

#include "platform/win/Utf8.h"

#include <gtk/gtk.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

namespace amui::wxui {
namespace {

// The one running system: StartWx sets it and StopWx clears it. RunningSystem, Motion,
// NoteDelivered, WxRunning and SetDisplayWatcher all read it, and each does nothing or reports
// false while it is null.
WxSystem* g_system = nullptr;

}  // namespace

WndPeer* WxSystem::CreatePeer(HWND h) {
  wxWindow* parent = ParentWindow(h);
  // A child kind with no parent or owner widget gets no peer and the record stays without a
  // widget. Only a dialog or a popup may stand at the top level.
  if (parent == nullptr && KindOf(h) != Kind::Dialog && KindOf(h) != Kind::Popup) return nullptr;
  wxWindow* w = MakeWidget(h, parent);
  // The placed-widget style must apply before Place measures and moves the widget.
  MarkPlaced(h, w);
  // The widget is mapped to its record before anything else is set on it, so events the widget
  // raises from here on find their record.
  ByWindow()[w] = h;
  auto* peer = new WxPeer(h, w);
  h->peer = peer;
  if (h->font != nullptr) w->SetFont(ToWxFont(h->font->font));
  Place(h, w);
  if (h->dropTarget != nullptr) peer->DropTargetChanged();
  // Only a top-level widget with at least one of the two icons set gets them. Otherwise it keeps
  // the display's own.
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(w); top != nullptr && (h->icons[ICON_SMALL] != nullptr || h->icons[ICON_BIG] != nullptr)) {
    ShowWindowIcons(h, top);
  }
  // A dialog stays hidden here, and ShowModal in RunModal shows it. Other kinds follow WS_VISIBLE.
  if (KindOf(h) != Kind::Dialog) w->Show((h->style & WS_VISIBLE) != 0);
  w->Enable(!(h->style & WS_DISABLED));
  BindCommon(h, w);
  return peer;
}

void WxSystem::DestroyPeer(HWND h) {
  auto* peer = static_cast<WxPeer*>(h->peer);
  if (peer == nullptr) return;
  wxWindow* w = peer->Window();
  m_hover.erase(h);
  if (w != nullptr) {
    // Children of this window are destroyed with it by wx; forget them first.
    std::vector<wxWindow*> gone;
    // Each mapped widget's parent chain is walked, and any widget that is `w` or lies under it is
    // collected. They are erased after the loop so the map is not changed while it is being
    // iterated.
    for (auto& [win, rec] : ByWindow()) {
      for (wxWindow* p = win; p != nullptr; p = p->GetParent()) {
        if (p == w) { gone.push_back(win); break; }
      }
    }
    for (wxWindow* g : gone) ByWindow().erase(g);
    // A dialog still in its modal loop is ended with wxID_CANCEL first, so the ShowModal call in
    // RunModal returns before the widget goes.
    if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog != nullptr && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    }
    w->Destroy();
  }
  // Direct children's peer objects are deleted and cleared without DestroyPeer, since their
  // widgets went with `w`.
  for (HWND child : h->children) {
    if (child->peer != nullptr) {
      delete child->peer;
      child->peer = nullptr;
    }
  }
  delete peer;
  h->peer = nullptr;
}

INT_PTR WxSystem::RunModal(HWND h) {
  auto* peer = static_cast<WxPeer*>(h->peer);
  auto* dialog = peer != nullptr ? dynamic_cast<wxDialog*>(peer->Window()) : nullptr;
  if (dialog == nullptr) return -1;
  // The watcher's modalStarted call is queued to run once the loop is running. It checks again
  // that the record is live, still modal, not yet ended and the system still running, because any
  // of these can change before it runs.
  if (m_watcher.modalStarted) {
    dialog->CallAfter([h] {
      WxSystem* system = RunningSystem();
      if (!IsLiveWindow(h) || !h->inModal || h->modalEnded || system == nullptr) return;
      if (auto started = system->Watcher().modalStarted) started(h);
    });
  }
  // When EndModal came before the loop started, ShowModal is skipped. The result always comes from
  // the record's modalResult, not from ShowModal's return.
  if (!h->modalEnded) dialog->ShowModal();
  return h->modalResult;
}

void WxSystem::EndModal(HWND h) {
  auto* peer = static_cast<WxPeer*>(h->peer);
  auto* dialog = peer != nullptr ? dynamic_cast<wxDialog*>(peer->Window()) : nullptr;
  // The record's modalResult is passed on, and only to a dialog whose loop is running.
  if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(static_cast<int>(h->modalResult));
}

void WxSystem::RunPaintOnly(const std::function<void(UINT, HWND)>& withheld) { DispatchPaintOnly(withheld); }

void WxSystem::KickPostedMessages() {
  // Many kicks before the queued call runs give one delivery. The flag is reset before delivering,
  // so messages posted during delivery schedule another run.
  if (m_kicked || wxTheApp == nullptr) return;
  m_kicked = true;
  wxTheApp->CallAfter([this] {
    m_kicked = false;
    DeliverPostedMessages();
  });
}

void WxSystem::StartTimer(HWND h, UINT_PTR id, UINT elapse) {
  // operator[] makes the slot or finds the existing one. Assigning a new Timer destroys any old
  // one, so starting a running id restarts it. An elapse of 0 becomes 1 ms.
  auto& slot = m_timers[{h, id}];
  slot = std::make_unique<Timer>(h, id);
  slot->Start(static_cast<int>(std::max<UINT>(elapse, 1)));
}

void WxSystem::StopTimer(HWND h, UINT_PTR id) { m_timers.erase({h, id}); }

SIZE WxSystem::MeasureText(const LOGFONTW& font, const std::wstring& text) {
  // A memory DC without a bitmap serves only for measuring with the given font.
  wxMemoryDC dc;
  WxDc backend(&dc);
  return backend.Measure(font, text);
}

TEXTMETRICW WxSystem::FontMetrics(const LOGFONTW& font) {
  wxMemoryDC dc;
  WxDc backend(&dc);
  return backend.Metrics(font);
}

bool WxSystem::MessageFont(LOGFONTW& font) {
  wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  if (!gui.IsOk()) return false;
  font = FromWxFont(gui);
  return true;
}

bool WxSystem::DecodeImage(const void* data, size_t size, PixelImage& out) {
  wxMemoryInputStream stream(data, size);
  wxImage image;
  // Only PNG data decodes. Anything else returns false and leaves `out` untouched.
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return false;
  out.width = image.GetWidth();
  out.height = image.GetHeight();
  out.argb.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Pixels are packed ARGB, row by row. With no alpha channel a pixel is opaque, and a masked
      // pixel is fully clear. For example, opaque red at x=2, y=1 in a 4-wide image lands at index
      // 6 as 0xFFFF0000.
      uint32_t a = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
      if (image.HasMask() && image.IsTransparent(x, y)) a = 0;
      out.argb[static_cast<size_t>(y) * out.width + x] =
          (a << 24) | (image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y);
    }
  }
  return true;
}

POINT WxSystem::CursorPos() {
  wxPoint p = wxGetMousePosition();
  return POINT{p.x, p.y};
}

HWND WxSystem::WindowFromPoint(POINT screen) { return RecordOf(wxFindWindowAtPoint(wxPoint(screen.x, screen.y))); }

bool WxSystem::SetClipboardText(const std::wstring& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::string utf8 = amwin::ToUtf8(text);
  gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
  // gtk_clipboard_store hands the text to a clipboard manager so it can outlive the program. The
  // call reports true whatever happens.
  gtk_clipboard_store(clipboard);
  return true;
}

bool WxSystem::GetClipboardText(std::wstring& text) {
  // This waits for the selection's owner to answer. It gives null when there is no text, and the
  // returned string must be freed with g_free.
  gchar* utf8 = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (utf8 == nullptr) return false;
  text = amwin::FromUtf8(utf8);
  g_free(utf8);
  return true;
}

UINT WxSystem::TrackPopupMenu(HMENU menu, POINT screen, HWND owner) {
  wxWindow* w = IsLiveWindow(owner) && owner->peer != nullptr ? static_cast<WxPeer*>(owner->peer)->Window() : nullptr;
  // An owner that is dead or has no widget gets no menu, and 0 means nothing was chosen.
  if (w == nullptr) return 0;
  wxMenu popup;
  FillMenu(popup, menu);
  int id = w->GetPopupMenuSelectionFromUser(popup, w->ScreenToClient(wxPoint(screen.x, screen.y)));
  // A dismissed menu (wxID_NONE) gives 0, like a popup closed without a choice.
  return id == wxID_NONE ? 0 : static_cast<UINT>(id);
}

void WxSystem::FillMenu(wxMenu& target, HMENU menu) {
  for (const MenuItem& item : menu->items) {
    if (item.flags & MF_SEPARATOR) {
      target.AppendSeparator();
      continue;
    }
    if (item.flags & MF_POPUP) {
      auto* sub = new wxMenu;
      FillMenu(*sub, item.submenu);
      target.AppendSubMenu(sub, item.text);
      continue;
    }
    int id = static_cast<int>(item.id);
    // Only checked items become check items, so an unchecked item shows as a plain one. Either
    // MF_GRAYED or MF_DISABLED disables it.
    wxMenuItem* added = (item.flags & MF_CHECKED) ? target.AppendCheckItem(id, item.text) : target.Append(id, item.text);
    if (item.flags & MF_CHECKED) added->Check(true);
    if (item.flags & (MF_GRAYED | MF_DISABLED)) added->Enable(false);
  }
}

bool WxSystem::RunPrintJob(HWND owner, const std::wstring& document, PrintClient& client,
                           const std::wstring& toFile) {
  // Without a live owner widget the job still runs, with no parent window.
  wxWindow* parent = IsLiveWindow(owner) && owner->peer != nullptr ? static_cast<WxPeer*>(owner->peer)->Window() : nullptr;
  return RunWxPrintJob(parent, document, client, toFile);
}

void WxSystem::TrackMotion(HWND h) {
  if (!IsLiveWindow(h)) return;
  // Native widgets get WM_SETCURSOR sent here. The record is checked again because the handler may
  // destroy the window.
  if (IsNativeKind(h)) {
    Send(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    if (!IsLiveWindow(h)) return;
  }
  if (h->trackFlags & TME_HOVER) {
    // There is one hover timer per record, made once and restarted on each motion. It fires
    // hoverTime ms after the last move, and a time of 0 becomes 1 ms.
    auto& timer = m_hover[h];
    if (!timer) timer = std::make_unique<HoverTimer>(h);
    timer->StartOnce(static_cast<int>(std::max<DWORD>(h->hoverTime, 1)));
  }
}

void WxSystem::Clear() {
  // Called before the system is deleted, so no timer callback runs against a deleted system.
  m_timers.clear();
  m_hover.clear();
}

WxSystem* RunningSystem() { return g_system; }

void Motion(HWND h) {
  if (g_system != nullptr) g_system->TrackMotion(h);
}

void NoteDelivered(DeliveredInput input) {
  if (g_system != nullptr && g_system->Watcher().input) g_system->Watcher().input(input);
}

}  // namespace amui::wxui

namespace amui {

using wxui::g_system;

bool StartWx() {
  // A second call while the display runs does nothing and reports success.
  if (g_system != nullptr) return true;
  // These have static storage so the arguments stay valid while the display runs.
  static int argc = 1;
  static char name[] = "amui";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxui::App);
  // On failure g_system stays null and nothing else is installed.
  if (!wxEntryStart(argc, argv)) {
    return false;
  }
  wxTheApp->CallOnInit();
  // The image handlers are needed for DecodeImage's PNG loading. The placed style is installed
  // before any peer is made.
  wxInitAllImageHandlers();
  wxui::InstallPlacedWidgetStyle();
  g_system = new wxui::WxSystem;
  SetWindowSystem(g_system);
  SetDisplayMessageBox(&wxui::DisplayBox);
  SetDisplayFileDialog(&wxui::DisplayFile);
  return true;
}

void StopWx() {
  // Teardown runs in reverse: timers first, then the layer's hooks are unset before the system is
  // deleted, and wx is cleaned up last.
  if (g_system == nullptr) return;
  g_system->Clear();
  SetWindowSystem(nullptr);
  SetDisplayMessageBox(nullptr);
  SetDisplayFileDialog(nullptr);
  delete g_system;
  g_system = nullptr;
  wxTheApp->OnExit();
  wxEntryCleanup();
}

bool WxRunning() { return g_system != nullptr; }

void SetDisplayWatcher(DisplayWatcher watcher) {
  // A watcher set while no system runs is dropped.
  if (g_system != nullptr) g_system->SetWatcher(std::move(watcher));
}

}  // namespace amui
