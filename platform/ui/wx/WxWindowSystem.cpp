// The wxWidgets window system: native widgets for buttons, edits and lists, a drawn canvas for everything the
// layer paints itself, dialogs and pages, and the event loop's services.
#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/COleDropTarget.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxPrint.h"
#include "platform/ui/wx/WxUi.h"

#include "platform/win/Utf8.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>


namespace amui {
namespace {

std::unordered_map<wxWindow*, HWND>& ByWindow() {
  static std::unordered_map<wxWindow*, HWND> map;
  return map;
}

InputCounts g_counts;

std::function<void(HWND)>& ModalStartHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

UINT ToVirtualKey(int code) {
  switch (code) {
    case WXK_BACK: return VK_BACK;
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SPACE: return VK_SPACE;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_END: return VK_END;
    case WXK_HOME: return VK_HOME;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    case WXK_INSERT: return VK_INSERT;
    case WXK_DELETE: return VK_DELETE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    default: break;
  }
  if (code >= WXK_F1 && code <= WXK_F24) return static_cast<UINT>(VK_F1 + (code - WXK_F1));
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return static_cast<UINT>(VK_NUMPAD0 + (code - WXK_NUMPAD0));
  if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 'a' + 'A');
  if (code > 0 && code < 128) return static_cast<UINT>(code);
  return 0;
}

HWND RecordOf(wxWindow* window) {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    auto it = ByWindow().find(w);
    if (it != ByWindow().end()) return it->second;
  }
  return nullptr;
}

bool IsNativeKind(HWND h);

// The menu GTK drops for a combo box (it attaches it to the box); null when it shows its list otherwise.
GtkWidget* DroppedMenu(GtkWidget* box) {
  GList* menus = gtk_menu_get_for_attach_widget(box);
  return menus != nullptr ? GTK_WIDGET(menus->data) : nullptr;
}

// GTK sizes a dropped menu by its items, often narrower than the box: the items ask for the box's width, or the
// wider width its owner set (CB_SETDROPPEDWIDTH), as the system's drop-down list is. Asked whenever the items,
// the box or that width change, and again before the layer drops the list, so that a drop by the pointer
// finds them sized too.
void WidenDroppedMenu(HWND h, wxWindow* w) {
  GtkWidget* box = static_cast<GtkWidget*>(w->GetHandle());
  GtkWidget* menu = GTK_IS_COMBO_BOX(box) ? DroppedMenu(box) : nullptr;
  if (menu == nullptr) return;
  const ComboSizes* sizes = ComboSizesOf(h, false);
  const int wanted = std::max(h->rect.right - h->rect.left, sizes != nullptr ? sizes->droppedWidth : 0);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    gtk_widget_set_size_request(GTK_WIDGET(item->data), wanted, -1);
  }
  g_list_free(items);
}

// A drop-down's list going down or up, as GTK shows it. The close is handled once the event loop is back, so
// that the choice that closed it has arrived first.
void OnPopupShown(GObject* box, GParamSpec*, gpointer data) {
  HWND h = static_cast<HWND>(data);
  gboolean shown = FALSE;
  g_object_get(box, "popup-shown", &shown, nullptr);
  if (!IsLiveWindow(h)) return;
  if (shown) {
    InputComboDropped(h, true);
    return;
  }
  wxTheApp->CallAfter([h] {
    if (IsLiveWindow(h)) InputComboDropped(h, false);
  });
}

void BindPopup(HWND h, wxWindow* w) {
  if (GTK_IS_COMBO_BOX(w->GetHandle())) g_signal_connect(w->GetHandle(), "notify::popup-shown", G_CALLBACK(OnPopupShown), h);
}

// Keys of a native edit whose window object wants every key (an in-place editor): the object sees them first,
// as WM_KEYDOWN and WM_CHAR; what its handlers pass on reaches the widget. Return, Tab, Escape and Backspace
// become characters at the key press, as the system's key translation makes them.
void BindNativeKeys(HWND h, wxWindow* w) {
  w->Bind(wxEVT_KEY_DOWN, [h](wxKeyEvent& e) {
    amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (!IsLiveWindow(h) || vk == 0 || vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU) {
      e.Skip();
      return;
    }
    if (InputNativeKey(h, WM_KEYDOWN, vk)) return;
    bool control = vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_BACK;
    if (control && !e.ControlDown() && !e.AltDown() && IsLiveWindow(h) && InputNativeKey(h, WM_CHAR, vk)) return;
    e.Skip();
  });
  w->Bind(wxEVT_CHAR, [h](wxKeyEvent& e) {
    int ch = e.GetUnicodeKey();
    if (!IsLiveWindow(h) || ch == WXK_NONE || ch < 32 || !InputNativeKey(h, WM_CHAR, static_cast<UINT>(ch))) e.Skip();
  });
}

// Keys at a top-level window: PreTranslateMessage and the dialog keys first.
void HandleCharHook(wxKeyEvent& event) {
  ++g_counts.keyDowns;
  NoteModifiers(event.ControlDown(), event.ShiftDown(), event.AltDown());
  HWND focus = RecordOf(wxWindow::FindFocus());
  UINT vk = ToVirtualKey(event.GetKeyCode());
  if (!IsLiveWindow(focus) || vk == 0) {
    event.Skip();
    return;
  }
  if (GetFocusWindow() != focus) MoveFocus(focus, true);
  // Alt with a character goes to the focus window first, before GTK's mnemonics see it.
  guint32 sysChar = gdk_keyval_to_unicode(event.GetRawKeyCode());
  if (event.AltDown() && !event.ControlDown() && sysChar >= 32 && sysChar != 127 && InputSysChar(focus, sysChar)) {
    event.Skip(false);
    return;
  }
  if (!InputKey(focus, WM_KEYDOWN, vk, IsNativeKind(focus))) {
    event.Skip();
    return;
  }
  event.Skip(false);
  // A drawn window also gets the key's character, as the system's key translation makes it (the handled hook
  // keeps GTK from sending the window its own key events).
  guint32 ch = gdk_keyval_to_unicode(event.GetRawKeyCode());
  if (IsLiveWindow(focus) && !IsNativeKind(focus) && ch >= 32 && ch != 127 && !event.ControlDown() &&
      !event.AltDown())
    InputChar(focus, ch);
}

// A paint of a window the layer draws: WM_ERASEBKGND then WM_PAINT with the wx paint DC as the window's.
void PaintRecord(wxWindow* window, HWND h) {
  wxPaintDC pdc(window);
  if (!IsLiveWindow(h)) return;
  CDC dc(std::make_unique<WxDc>(&pdc));
  if (h->font != nullptr) dc.SelectObject(h->font);
  CDC* previous = h->paintDC;
  h->paintDC = &dc;
  Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  if (IsLiveWindow(h)) Send(h, WM_PAINT, 0, 0);
  if (IsLiveWindow(h)) h->paintDC = previous;
}

// A pointer event of a window the layer draws, as the window's mouse message with the buttons and keys held.
void PointerInput(HWND h, wxMouseEvent& e, UINT message) {
  amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
  UINT keys = (e.LeftIsDown() ? MK_LBUTTON : 0) | (e.RightIsDown() ? MK_RBUTTON : 0) |
              (e.MiddleIsDown() ? MK_MBUTTON : 0) | (e.ShiftDown() ? MK_SHIFT : 0) | (e.ControlDown() ? MK_CONTROL : 0);
  InputMouse(h, message, POINT{e.GetX(), e.GetY()}, keys);
  e.Skip();
}

// The pointer's buttons (but for double clicks) and movements of a window, each as its mouse message.
template <typename Handler>
void BindPointer(wxWindow* w, Handler mouse) {
  const std::pair<wxEventTypeTag<wxMouseEvent>, UINT> events[] = {
      {wxEVT_LEFT_DOWN, WM_LBUTTONDOWN},     {wxEVT_LEFT_UP, WM_LBUTTONUP},   {wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN},
      {wxEVT_RIGHT_UP, WM_RBUTTONUP},        {wxEVT_MIDDLE_DOWN, WM_MBUTTONDOWN}, {wxEVT_MIDDLE_UP, WM_MBUTTONUP},
      {wxEVT_MOTION, WM_MOUSEMOVE}};
  for (const auto& [type, message] : events) {
    UINT m = message;
    w->Bind(type, [mouse, m](wxMouseEvent& e) { mouse(e, m); });
  }
}

// The drawn window: everything the layer paints (statics, owner-drawn buttons, pickers, custom controls).
class Canvas : public wxWindow {
 public:
  Canvas(wxWindow* parent, HWND h, bool focusable)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
        m_h(h), m_focusable(focusable) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
    BindPointer(this, [this](wxMouseEvent& e, UINT message) { Mouse(e, message); });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDBLCLK); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      UINT vk = ToVirtualKey(e.GetKeyCode());
      amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
      if (vk != 0) amui::NoteKeyState(vk, true);
      if (IsLiveWindow(m_h) && vk != 0) Send(m_h, WM_KEYDOWN, vk, 1);
      e.Skip();  // keeps the character event coming
    });
    Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
      int ch = e.GetUnicodeKey();
      if (IsLiveWindow(m_h) && ch >= 32) InputChar(m_h, static_cast<UINT>(ch));
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
      if (IsLiveWindow(m_h)) MoveFocus(m_h, true);
      e.Skip();
    });
    // The wheel goes to the window under the pointer: the rotation (120 a notch) and the screen point.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
      if (!IsLiveWindow(m_h) || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
      int delta = e.GetWheelDelta() > 0 ? e.GetWheelRotation() * 120 / e.GetWheelDelta() : e.GetWheelRotation();
      wxPoint screen = ClientToScreen(e.GetPosition());
      UINT keys = (e.ShiftDown() ? MK_SHIFT : 0) | (e.ControlDown() ? MK_CONTROL : 0);
      Send(m_h, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<short>(delta)), MAKELPARAM(screen.x, screen.y));
    });
  }
  // The window's own scroll bars, as the layer keeps them: a bar widget along the right or bottom edge.
  void SyncBars() {
    if (!IsLiveWindow(m_h)) return;
    wxSize size = GetSize();
    int thick = GetSystemMetrics(SM_CXVSCROLL);
    for (int bar : {SB_HORZ, SB_VERT}) {
      const ScrollBarState& s = m_h->scrollBars[bar];
      wxScrollBar*& widget = m_bars[bar];
      if (!s.shown) {
        if (widget != nullptr) widget->Hide();
        continue;
      }
      if (widget == nullptr) {
        widget = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 bar == SB_VERT ? wxSB_VERTICAL : wxSB_HORIZONTAL);
        widget->Bind(wxEVT_SCROLL_LINEUP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_LINEUP, e); });
        widget->Bind(wxEVT_SCROLL_LINEDOWN, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_LINEDOWN, e); });
        widget->Bind(wxEVT_SCROLL_PAGEUP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_PAGEUP, e); });
        widget->Bind(wxEVT_SCROLL_PAGEDOWN, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_PAGEDOWN, e); });
        widget->Bind(wxEVT_SCROLL_THUMBTRACK, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_THUMBTRACK, e); });
        widget->Bind(wxEVT_SCROLL_THUMBRELEASE, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_THUMBPOSITION, e); });
        widget->Bind(wxEVT_SCROLL_TOP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_TOP, e); });
        widget->Bind(wxEVT_SCROLL_BOTTOM, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_BOTTOM, e); });
      }
      bool both = m_h->scrollBars[SB_HORZ].shown && m_h->scrollBars[SB_VERT].shown;
      if (bar == SB_VERT)
        widget->SetSize(size.x - thick, 0, thick, size.y - (both ? thick : 0));
      else
        widget->SetSize(0, size.y - thick, size.x - (both ? thick : 0), thick);
      int range = std::max(0, s.max - s.min + 1);
      int page = s.page > 0 ? static_cast<int>(s.page) : 1;
      widget->SetScrollbar(s.pos - s.min, page, range, page);
      widget->Enable(s.enabled);
      widget->Show();
    }
  }
  bool AcceptsFocus() const override {
    return m_focusable && IsLiveWindow(m_h) && !(m_h->style & WS_DISABLED);
  }
  bool AcceptsFocusFromKeyboard() const override {
    return AcceptsFocus() && (m_h->style & WS_TABSTOP) != 0;
  }

 private:
  void OnPaint(wxPaintEvent&) { PaintRecord(this, m_h); }
  // A use of a bar: its record's track position follows the thumb, and the window hears WM_HSCROLL/WM_VSCROLL.
  void Scrolled(int bar, UINT code, wxScrollEvent& e) {
    if (!IsLiveWindow(m_h)) return;
    int pos = m_h->scrollBars[bar].min + e.GetPosition();
    m_h->scrollBars[bar].trackPos = pos;
    Send(m_h, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
  }
  void Mouse(wxMouseEvent& e, UINT message) {
    if (!IsLiveWindow(m_h)) return;
    if (message == WM_LBUTTONDOWN && AcceptsFocus()) SetFocus();
    PointerInput(m_h, e, message);
  }
  HWND m_h;
  bool m_focusable;
  wxScrollBar* m_bars[2] = {nullptr, nullptr};
};

class Page : public wxPanel {
 public:
  Page(wxWindow* parent, HWND h) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), m_h(h) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
  }

 private:
  HWND m_h;
};

// Tool tips: a popup over everything, at screen coordinates, drawn by the layer.
// A window over the others: a tool tip, or a window of its own class (a title tip), which also takes the
// pointer's buttons and movements.
class Popup : public wxPopupWindow {
 public:
  Popup(wxWindow* parent, HWND h) : wxPopupWindow(parent), m_h(h) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
    if (h->className == L"tooltips_class32") return;
    BindPointer(this, [this](wxMouseEvent& e, UINT message) {
      if (IsLiveWindow(m_h)) PointerInput(m_h, e, message);
    });
  }

 private:
  HWND m_h;
};

class Dialog : public wxDialog {
 public:
  Dialog(wxWindow* parent, HWND h)
      : wxDialog(parent, wxID_ANY, h->text, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
        m_h(h) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_CHAR_HOOK, &HandleCharHook);
    // The layer places every control itself: keep wx from stretching a lone child over the client area.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
      if (IsLiveWindow(m_h)) Send(m_h, WM_CLOSE, 0, 0);
    });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
  }

 private:
  HWND m_h;
};

// The report list shows the layer's rows; wx asks for each cell's text.
class ListView : public wxListCtrl {
 public:
  ListView(wxWindow* parent, HWND h)
      : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | ((h->style & LVS_SINGLESEL) ? wxLC_SINGLE_SEL : 0) |
                       ((h->style & LVS_NOCOLUMNHEADER) ? wxLC_NO_HEADER : 0)),
        m_h(h) {
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UserSelection(0); });
    Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UserSelection(0); });
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { UserSelection(NM_DBLCLK); });
    Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { UserCheck(e.GetIndex(), true); });
    Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { UserCheck(e.GetIndex(), false); });
    // A click on a row tells the owner NM_CLICK, as one-click activation needs; a click on the row's check box
    // only ticks it, so that an owner toggling the box on NM_CLICK does not undo the tick.
    if (wxWindow* rows = RowsWindow()) {
      rows->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        RowClicked(e.GetPosition());
      });
    }
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
      if (!IsLiveWindow(m_h)) return;
      NMLISTVIEW nm{};
      nm.hdr.code = LVN_COLUMNCLICK;
      nm.iItem = -1;
      nm.iSubItem = e.GetColumn();
      NotifyParent(m_h, &nm.hdr);
    });
    SyncStyle();
    Sync();
    SyncImages();
  }
  // Check boxes before the rows with LVS_EX_CHECKBOXES.
  void SyncStyle() {
    if (!IsLiveWindow(m_h)) return;
    const bool boxes = (ListOf(m_h).extendedStyle & LVS_EX_CHECKBOXES) != 0;
    if (boxes != HasCheckBoxes()) EnableCheckBoxes(boxes);
    Refresh();
  }
  void Sync() {
    if (!IsLiveWindow(m_h)) return;
    const ListModel& model = ListOf(m_h);
    m_syncing = true;
    if (GetColumnCount() != static_cast<int>(model.columns.size())) {
      DeleteAllColumns();
      for (const ListColumn& c : model.columns) AppendColumn(c.text, c.format == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT : c.format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT, c.width);
    } else {
      for (int i = 0; i < GetColumnCount(); ++i) {
        if (GetColumnWidth(i) != model.columns[static_cast<size_t>(i)].width) SetColumnWidth(i, model.columns[static_cast<size_t>(i)].width);
      }
    }
    SetItemCount(static_cast<long>(model.rows.size()));
    SyncSelection();
    m_syncing = false;
    Refresh();
  }
  // The small image list as wx bitmaps, rebuilt whenever the list is set.
  void SyncImages() {
    if (!IsLiveWindow(m_h)) return;
    HIMAGELIST images = ListOf(m_h).imageLists[LVSIL_SMALL];
    if (images == nullptr) {
      SetImageList(nullptr, wxIMAGE_LIST_SMALL);
      m_images.reset();
      Refresh();
      return;
    }
    m_images = std::make_unique<wxImageList>(images->cx, images->cy, true, static_cast<int>(images->images.size()));
    for (const PixelImage& pixels : images->images) m_images->Add(ToBitmap(pixels));
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    Refresh();
  }
  void SyncSelection() {
    const ListModel& model = ListOf(m_h);
    bool was = m_syncing;
    m_syncing = true;
    for (long i = 0; i < static_cast<long>(model.rows.size()); ++i) {
      bool selected = (model.rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
      if ((GetItemState(i, wxLIST_STATE_SELECTED) != 0) != selected) SetItemState(i, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    m_syncing = was;
  }

 protected:
  int OnGetItemImage(long item) const override {
    if (!IsLiveWindow(m_h) || m_images == nullptr) return -1;
    const ListModel& model = ListOf(m_h);
    return item >= 0 && item < static_cast<long>(model.rows.size()) ? model.rows[static_cast<size_t>(item)].image : -1;
  }
  bool OnGetItemIsChecked(long item) const override {
    if (!IsLiveWindow(m_h)) return false;
    const ListModel& model = ListOf(m_h);
    return item >= 0 && item < static_cast<long>(model.rows.size()) &&
           (model.rows[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
  }
  wxString OnGetItemText(long item, long column) const override {
    if (!IsLiveWindow(m_h)) return wxString();
    const ListModel& model = ListOf(m_h);
    if (item < 0 || item >= static_cast<long>(model.rows.size())) return wxString();
    const auto& texts = model.rows[static_cast<size_t>(item)].texts;
    return column < static_cast<long>(texts.size()) ? wxString(texts[static_cast<size_t>(column)]) : wxString();
  }

 private:
  void UserCheck(long item, bool check) {
    if (m_syncing || !IsLiveWindow(m_h)) return;
    InputListCheck(m_h, static_cast<int>(item), check);
    RefreshItem(item);
  }
  // The rows are drawn, and clicked, in a child window whose class wx does not export: it is the child at the
  // address the list keeps for it.
  wxWindow* RowsWindow() {
    for (wxWindow* child : GetChildren()) {
      if (static_cast<void*>(child) == static_cast<void*>(m_mainWin)) return child;
    }
    return nullptr;
  }
  // wx's hit test does not tell the box from the text: the box, with its margin on either side, leads the first
  // column.
  bool OnCheckBox(const wxPoint& at) {
    if (!HasCheckBoxes()) return false;
    constexpr int kMargin = 5;
    return at.x < wxRendererNative::Get().GetCheckBoxSize(this).x + 2 * kMargin;
  }
  void RowClicked(const wxPoint& at) {
    if (m_syncing || !IsLiveWindow(m_h)) return;
    int flags = 0;
    const long row = HitTest(at, flags);
    if (row < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0 || OnCheckBox(at)) return;
    // wx's hit test names no column here: the column is the one whose span holds the pointer.
    int column = 0;
    for (int left = 0; column + 1 < GetColumnCount(); ++column) {
      left += GetColumnWidth(column);
      if (at.x < left) break;
    }
    NMITEMACTIVATE nm{};
    nm.hdr.code = NM_CLICK;
    nm.iItem = static_cast<int>(row);
    nm.iSubItem = column;
    nm.ptAction = POINT{at.x, at.y};
    NotifyParent(m_h, &nm.hdr);
  }
  void UserSelection(UINT notify) {
    if (m_syncing || !IsLiveWindow(m_h)) return;
    std::vector<int> rows;
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      rows.push_back(static_cast<int>(i));
    }
    InputListSelect(m_h, rows, notify);
  }
  static wxBitmap ToBitmap(const PixelImage& pixels) {
    wxImage image(pixels.width, pixels.height);
    image.InitAlpha();
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        uint32_t p = pixels.argb[static_cast<size_t>(y) * pixels.width + x];
        image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        image.SetAlpha(x, y, static_cast<unsigned char>(p >> 24));
      }
    }
    return wxBitmap(image);
  }
  HWND m_h;
  bool m_syncing = false;
  std::unique_ptr<wxImageList> m_images;
};

// The display's drags over a window with a registered target, given to the layer's target with the data as a
// text data object. GTK announces a leave just before each drop: that leave waits for the event loop, so a
// drop that follows at once still finds the target's state from the last drag over it.
class WxDropTarget : public wxDropTarget {
 public:
  explicit WxDropTarget(HWND h) : wxDropTarget(new wxTextDataObject), m_h(h) {}

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override {
    m_data = COleDataObject();
    if (GetMatchingPair() != wxDF_INVALID) m_data.OfferText();
    return Enter(POINT{x, y}, DisplayKeys());
  }
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override {
    return Over(POINT{x, y}, DisplayKeys());
  }
  void OnLeave() override {
    ++m_leaves;
    wxTheApp->CallAfter([this, leave = m_leaves] {
      if (leave == m_leaves) Leave();
    });
  }
  // As on the system, only a drag the target last accepted is dropped; any other ends as a leave.
  bool OnDrop(wxCoord, wxCoord) override {
    ++m_leaves;  // the leave GTK sent before the drop is not one
    if (IsLiveWindow(m_h) && m_inside && m_last != wxDragNone) return true;
    Leave();
    return false;
  }
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override {
    if (!GetData()) {
      Leave();
      return wxDragNone;
    }
    COleDataObject data;
    data.SetText(static_cast<wxTextDataObject*>(GetDataObject())->GetText().ToStdWstring());
    return Drop(POINT{x, y}, data, suggested == wxDragCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE) ? suggested
                                                                                                 : wxDragNone;
  }

  // The same steps with the data and keys given (tests).
  DROPEFFECT SimulateOver(POINT point, const std::wstring& text, bool ctrl) {
    DWORD keys = MK_LBUTTON | (ctrl ? MK_CONTROL : 0);
    if (m_inside) return ToEffect(Over(point, keys));
    m_data = COleDataObject();
    m_data.SetText(text);
    return ToEffect(Enter(point, keys));
  }
  BOOL SimulateDrop(POINT point, const std::wstring& text, bool ctrl) {
    if (!m_inside) SimulateOver(point, text, ctrl);
    if (!OnDrop(point.x, point.y)) return FALSE;
    COleDataObject data;
    data.SetText(text);
    return Drop(point, data, ctrl ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
  }
  void SimulateLeave() { Leave(); }

 private:
  static DWORD DisplayKeys() {
    wxMouseState state = wxGetMouseState();
    return (state.LeftIsDown() ? MK_LBUTTON : 0) | (state.ControlDown() ? MK_CONTROL : 0) |
           (state.ShiftDown() ? MK_SHIFT : 0);
  }
  static wxDragResult ToResult(DROPEFFECT effect) {
    if (effect & DROPEFFECT_COPY) return wxDragCopy;
    if (effect & DROPEFFECT_MOVE) return wxDragMove;
    if (effect & DROPEFFECT_LINK) return wxDragLink;
    return wxDragNone;
  }
  static DROPEFFECT ToEffect(wxDragResult result) {
    return result == wxDragCopy ? DROPEFFECT_COPY : result == wxDragMove ? DROPEFFECT_MOVE
                                : result == wxDragLink ? DROPEFFECT_LINK : DROPEFFECT_NONE;
  }
  wxDragResult Enter(POINT point, DWORD keys) {
    if (!IsLiveWindow(m_h)) return wxDragNone;
    m_inside = true;
    NoteModifiers((keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, false);
    return m_last = ToResult(DragEnter(m_h, m_data, keys, point));
  }
  wxDragResult Over(POINT point, DWORD keys) {
    if (!IsLiveWindow(m_h)) return wxDragNone;
    NoteModifiers((keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, false);
    return m_last = ToResult(DragOver(m_h, m_data, keys, point));
  }
  void Leave() {
    if (!m_inside) return;
    m_inside = false;
    if (IsLiveWindow(m_h)) DragLeave(m_h);
  }
  BOOL Drop(POINT point, COleDataObject& data, DROPEFFECT effect) {
    bool inside = m_inside;
    m_inside = false;
    return inside && IsLiveWindow(m_h) && amui::Drop(m_h, data, effect, point);
  }

  HWND m_h;
  COleDataObject m_data;
  bool m_inside = false;
  wxDragResult m_last = wxDragNone;  // the answer to the last enter or over
  unsigned m_leaves = 0;
};

void BindCommon(HWND h, wxWindow* w);
void MarkPlaced(HWND h, wxWindow* w);

bool IsDrawnButton(HWND h) {
  DWORD type = h->style & BS_TYPEMASK;
  return type == BS_OWNERDRAW;
}

class WxPeer : public WndPeer {
 public:
  WxPeer(HWND h, wxWindow* window) : m_h(h), m_window(window) {}
  ~WxPeer() override = default;
  wxWindow* Window() const { return m_window; }
  void SetWindow(wxWindow* w) { m_window = w; }

  void Changed(Change what) override;
  CDC* CreateClientDC() override {
    auto* dc = new CDC(std::make_unique<DcOwner>(m_window));
    return dc;
  }
  void Update() override { m_window->Update(); }
  void SetCursor(HCURSOR cursor) override {
    wxStockCursor kind = wxCURSOR_ARROW;
    if (cursor != nullptr && cursor->stock) {
      switch (cursor->stockId) {
        case 32649: kind = wxCURSOR_HAND; break;
        case 32514: kind = wxCURSOR_WAIT; break;
        case 32513: kind = wxCURSOR_IBEAM; break;
        case 32515: kind = wxCURSOR_CROSS; break;
        case 32644: kind = wxCURSOR_SIZEWE; break;
        case 32645: kind = wxCURSOR_SIZENS; break;
        default: kind = wxCURSOR_ARROW; break;
      }
    }
    m_window->SetCursor(wxCursor(kind));
  }
  POINT ClientOrigin() override {
    wxPoint p = m_window->ClientToScreen(wxPoint(0, 0));
    return POINT{p.x, p.y};
  }
  void HoverRequested() override;
  void DropTargetChanged() override {
    m_window->SetDropTarget(m_h->dropTarget != nullptr ? new WxDropTarget(m_h) : nullptr);
  }
  void Capture(bool on) override {
    if (on && !m_window->HasCapture()) m_window->CaptureMouse();
    if (!on && m_window->HasCapture()) m_window->ReleaseMouse();
  }

 private:
  struct DcOwner : DcBackend {
    explicit DcOwner(wxWindow* w) : dc(w), inner(&dc) {}
    wxClientDC dc;
    WxDc inner;
    void FillRect(const RECT& r, COLORREF c) override { inner.FillRect(r, c); }
    void Line(int a, int b, int c, int d, COLORREF col, int w) override { inner.Line(a, b, c, d, col, w); }
    void Text(int x, int y, const std::wstring& t, const LOGFONTW& f, COLORREF c, bool o, COLORREF bg) override {
      inner.Text(x, y, t, f, c, o, bg);
    }
    SIZE Measure(const LOGFONTW& f, const std::wstring& t) override { return inner.Measure(f, t); }
    TEXTMETRICW Metrics(const LOGFONTW& f) override { return inner.Metrics(f); }
    void Image(const PixelImage& i, int x, int y, int w, int h, bool d) override { inner.Image(i, x, y, w, h, d); }
    void FocusRect(const RECT& r) override { inner.FocusRect(r); }
  };
  HWND m_h;
  wxWindow* m_window;
};

enum class Kind { Dialog, Popup, Page, Canvas, PushButton, CheckBox, RadioButton, GroupBox, Edit, Choice, Combo, List, ListBox };

Kind KindOf(HWND h) {
  if (h->className == L"#32770") return (h->style & WS_CHILD) ? Kind::Page : Kind::Dialog;
  if (h->className == L"tooltips_class32") return Kind::Popup;
  if (h->parent == nullptr && !(h->style & WS_CHILD) && (h->exStyle & WS_EX_TOOLWINDOW)) return Kind::Popup;
  if (h->className == L"Button") {
    DWORD type = h->style & BS_TYPEMASK;
    if (IsDrawnButton(h)) return Kind::Canvas;
    if (type == BS_GROUPBOX) return Kind::GroupBox;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) return Kind::CheckBox;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return Kind::RadioButton;
    return Kind::PushButton;
  }
  if (h->className == L"Edit" || h->className == L"SysIPAddress32") return Kind::Edit;
  if (h->className == L"ComboBox") return (h->style & 0x3u) == CBS_DROPDOWNLIST ? Kind::Choice : Kind::Combo;
  if (h->className == L"SysListView32") return Kind::List;
  if (h->className == L"ListBox") return Kind::ListBox;
  return Kind::Canvas;
}

bool IsNativeKind(HWND h) {
  Kind k = KindOf(h);
  return k != Kind::Canvas && k != Kind::Dialog && k != Kind::Page && k != Kind::Popup;
}

wxWindow* ParentWindow(HWND h) {
  if (h->parent != nullptr && h->parent->peer != nullptr) {
    return static_cast<WxPeer*>(h->parent->peer)->Window();
  }
  if (h->owner != nullptr && h->owner->peer != nullptr) {
    return static_cast<WxPeer*>(h->owner->peer)->Window();
  }
  return nullptr;
}

void SyncItems(HWND h, wxItemContainer* items) {
  items->Clear();
  for (const ComboItem& item : h->items) items->Append(item.text);
}

// A list box's selection as the layer holds it. GTK's arrow keys move on from the tree view's cursor, not from
// the selected row, so the cursor goes to the selected item too, scrolling it into view. The row is selected at
// once; the cursor follows once GTK has measured the rows (the same round of the event loop would scroll by
// guessed heights, further than needed).
void ShowListBoxSelection(HWND h, wxListBox* box) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(box->GetHandle()));
  if (h->curSel < 0 || !GTK_IS_TREE_VIEW(view)) {
    if (box->GetSelection() != h->curSel) box->SetSelection(h->curSel);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(h->curSel, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
  gtk_tree_path_free(path);
  wxWeakRef<wxListBox> alive(box);
  wxTheApp->CallAfter([h, alive] {
    if (!alive || !IsLiveWindow(h) || h->curSel < 0 || alive->GetSelection() != h->curSel) return;
    GtkWidget* tree = gtk_bin_get_child(GTK_BIN(alive->GetHandle()));
    GtkTreePath* row = gtk_tree_path_new_from_indices(h->curSel, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree), row, nullptr, FALSE);
    gtk_tree_path_free(row);
  });
}

// A check box or radio button with BS_MULTILINE wraps its caption at word breaks within its width, as the
// template's taller box expects; GTK's label keeps one line unless told.
void WrapCaption(HWND h, wxWindow* w) {
  if (!(h->style & BS_MULTILINE)) return;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w->GetHandle()));
  if (label == nullptr || !GTK_IS_LABEL(label)) return;
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD);
}

// A push button's BM_SETIMAGE picture: with BS_BITMAP or BS_ICON it stands in place of the caption, otherwise it
// goes before the caption.
bool ImageReplacesCaption(HWND h) { return h->image != nullptr && (h->style & (BS_BITMAP | BS_ICON)) != 0; }

void ShowButtonImage(HWND h, wxButton* b) {
  const PixelImage* pixels = nullptr;
  if (h->image != nullptr) {
    pixels = h->imageType == IMAGE_BITMAP ? &h->image->image : &reinterpret_cast<HICON>(h->image)->image;
  }
  const wxString caption = ImageReplacesCaption(h) ? wxString() : wxString(h->text);
  if (pixels != nullptr && pixels->width > 0 && pixels->height > 0) {
    b->SetBitmap(wxBitmap(ToWxImage(*pixels)));
    if (b->GetLabel() != caption) b->SetLabel(caption);
    return;
  }
  // The caption comes back first: wx never takes the image from a button without one. GTK takes the image
  // away (wx would remove it as the button's own child, which under GTK 3 it is not), then wx forgets it.
  if (b->GetLabel() != caption) b->SetLabel(caption);
  if (!b->GetBitmap().IsOk()) return;
  gtk_button_set_image(GTK_BUTTON(b->GetHandle()), nullptr);
  b->SetBitmap(wxNullBitmap);
}

void Place(HWND h, wxWindow* w) {
  const RECT& r = h->rect;
  if (KindOf(h) == Kind::Dialog) {
    w->SetClientSize(r.right - r.left, r.bottom - r.top);
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(w)) tlw->CentreOnScreen();
    return;
  }
  // A drop-down's template height includes its list; the closed box is as high as the widget wants.
  int height = r.bottom - r.top;
  Kind k = KindOf(h);
  if (k == Kind::Choice || k == Kind::Combo) {
    const ComboSizes* sizes = ComboSizesOf(h, false);
    height = sizes != nullptr && sizes->fieldHeight > 0 ? sizes->fieldHeight
                                                        : std::max(w->GetBestSize().y, std::min(height, 24));
  }
  w->SetSize(r.left, r.top, r.right - r.left, height);
  if (k == Kind::Choice || k == Kind::Combo) WidenDroppedMenu(h, w);
}

wxWindow* MakeWidget(HWND h, wxWindow* parent) {
  const std::wstring& text = h->text;
  switch (KindOf(h)) {
    case Kind::Dialog: return new Dialog(parent, h);
    case Kind::Page: return new Page(parent, h);
    case Kind::Popup: return new Popup(parent != nullptr ? parent : wxTheApp->GetTopWindow(), h);
    case Kind::PushButton: {
      auto* b = new wxButton(parent, wxID_ANY, text);
      ShowButtonImage(h, b);
      b->Bind(wxEVT_BUTTON, [h](wxCommandEvent&) { if (IsLiveWindow(h)) InputClick(h); });
      return b;
    }
    case Kind::CheckBox: {
      long style = (h->style & BS_TYPEMASK) == BS_3STATE || (h->style & BS_TYPEMASK) == BS_AUTO3STATE ? wxCHK_3STATE : 0;
      auto* c = new wxCheckBox(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
      WrapCaption(h, c);
      c->Bind(wxEVT_CHECKBOX, [h](wxCommandEvent&) {
        if (!IsLiveWindow(h)) return;
        InputClick(h);
        NotifyPeer(h, Change::Check);
      });
      return c;
    }
    case Kind::RadioButton: {
      auto* r = new wxRadioButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                  (h->style & WS_GROUP) ? wxRB_GROUP : 0);
      WrapCaption(h, r);
      r->Bind(wxEVT_RADIOBUTTON, [h](wxCommandEvent&) {
        if (!IsLiveWindow(h)) return;
        InputClick(h);
        NotifyPeer(h, Change::Check);
      });
      return r;
    }
    case Kind::GroupBox: return new wxStaticBox(parent, wxID_ANY, text);
    case Kind::Edit: {
      long style = 0;
      if (h->style & ES_MULTILINE) style |= wxTE_MULTILINE;
      if (h->style & ES_PASSWORD) style |= wxTE_PASSWORD;
      if (h->style & ES_READONLY) style |= wxTE_READONLY;
      if (h->style & ES_RIGHT) style |= wxTE_RIGHT;
      if (h->style & ES_CENTER) style |= wxTE_CENTER;
      auto* e = new wxTextCtrl(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
      BindNativeKeys(h, e);
      e->Bind(wxEVT_TEXT, [h, e](wxCommandEvent&) {
        if (!IsLiveWindow(h)) return;
        std::wstring value = e->GetValue().ToStdWstring();
        if (value != h->text) InputText(h, value);
      });
      return e;
    }
    case Kind::Choice: {
      auto* c = new wxChoice(parent, wxID_ANY);
      SyncItems(h, c);
      BindPopup(h, c);
      c->Bind(wxEVT_CHOICE, [h, c](wxCommandEvent&) { if (IsLiveWindow(h)) InputComboSelect(h, c->GetSelection()); });
      return c;
    }
    case Kind::Combo: {
      auto* c = new wxComboBox(parent, wxID_ANY, text);
      SyncItems(h, c);
      BindPopup(h, c);
      c->Bind(wxEVT_COMBOBOX, [h, c](wxCommandEvent&) { if (IsLiveWindow(h)) InputComboSelect(h, c->GetSelection()); });
      c->Bind(wxEVT_TEXT, [h, c](wxCommandEvent&) {
        if (!IsLiveWindow(h)) return;
        std::wstring value = c->GetValue().ToStdWstring();
        if (value != h->text) InputText(h, value);
      });
      return c;
    }
    case Kind::List: return new ListView(parent, h);
    case Kind::ListBox: {
      // The layer keeps the order (LBS_SORT sorts as items arrive): the widget shows the items as they are.
      auto* b = new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
      SyncItems(h, b);
      ShowListBoxSelection(h, b);
      b->Bind(wxEVT_LISTBOX, [h, b](wxCommandEvent&) {
        if (IsLiveWindow(h) && b->GetSelection() != h->curSel) InputListBoxSelect(h, b->GetSelection());
      });
      b->Bind(wxEVT_LISTBOX_DCLICK, [h, b](wxCommandEvent&) {
        if (IsLiveWindow(h)) InputListBoxSelect(h, b->GetSelection(), true);
      });
      return b;
    }
    case Kind::Canvas: {
      // An up-down control is drawn too: GTK's spin button wants more room than a template gives it.
      bool focusable = h->className != L"Static" && h->className != L"msctls_updown32" &&
                       !(h->className == L"Button" && (h->style & BS_TYPEMASK) == BS_GROUPBOX);
      return new Canvas(parent, h, focusable);
    }
  }
  return nullptr;
}

void WxPeer::Changed(Change what) {
  if (!IsLiveWindow(m_h) || m_window == nullptr) return;
  wxWindow* w = m_window;
  switch (what) {
    case Change::Text:
      if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        if (t->GetValue().ToStdWstring() != m_h->text) t->ChangeValue(m_h->text);
      } else if (auto* c = dynamic_cast<wxComboBox*>(w)) {
        if (c->GetValue().ToStdWstring() != m_h->text) c->ChangeValue(m_h->text);
      } else if (dynamic_cast<wxDialog*>(w) != nullptr) {
        w->SetLabel(m_h->text);
      } else if (auto* b = dynamic_cast<wxButton*>(w)) {
        ShowButtonImage(m_h, b);
      } else if (dynamic_cast<Canvas*>(w) == nullptr && dynamic_cast<wxChoice*>(w) == nullptr) {
        w->SetLabel(m_h->text);
      }
      w->Refresh();
      break;
    case Change::Enabled: w->Enable(!(m_h->style & WS_DISABLED)); w->Refresh(); break;
    case Change::Visible: w->Show((m_h->style & WS_VISIBLE) != 0); break;
    case Change::Rect:
      Place(m_h, w);
      if (auto* canvas = dynamic_cast<Canvas*>(w)) canvas->SyncBars();
      w->Refresh();
      break;
    case Change::ScrollBars:
      if (auto* canvas = dynamic_cast<Canvas*>(w)) canvas->SyncBars();
      w->Refresh();
      break;
    case Change::Style: {
      if (auto* list = dynamic_cast<ListView*>(w)) list->SyncStyle();
      bool drawn = dynamic_cast<Canvas*>(w) != nullptr;
      if (m_h->className == L"Button" && drawn != IsDrawnButton(m_h)) {
        // Owner-drawn or not decides the widget: make the other one in its place.
        wxWindow* parent = w->GetParent();
        wxWindow* replacement = MakeWidget(m_h, parent);
        MarkPlaced(m_h, replacement);
        ByWindow().erase(w);
        ByWindow()[replacement] = m_h;
        replacement->MoveAfterInTabOrder(w);
        if (m_h->font != nullptr) replacement->SetFont(ToWxFont(m_h->font->font));
        m_window = replacement;
        w->Destroy();
        Place(m_h, replacement);
        BindCommon(m_h, replacement);
        replacement->Show((m_h->style & WS_VISIBLE) != 0);
        replacement->Enable(!(m_h->style & WS_DISABLED));
      } else if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        t->SetEditable(!(m_h->style & ES_READONLY));
        if (m_h->limitText > 0) t->SetMaxLength(static_cast<unsigned long>(m_h->limitText));
      }
      m_window->Refresh();
      break;
    }
    case Change::Font:
      if (m_h->font != nullptr) w->SetFont(ToWxFont(m_h->font->font));
      w->Refresh();
      break;
    case Change::Check:
      if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
        c->Set3StateValue(m_h->check == 2 ? wxCHK_UNDETERMINED : m_h->check ? wxCHK_CHECKED : wxCHK_UNCHECKED);
      } else if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
        r->SetValue(m_h->check != 0);
      } else {
        w->Refresh();
      }
      break;
    case Change::Items:
      if (auto* list = dynamic_cast<ListView*>(w)) {
        list->Sync();
        break;
      }
      if (auto* items = dynamic_cast<wxItemContainer*>(w)) SyncItems(m_h, items);
      WidenDroppedMenu(m_h, w);
      [[fallthrough]];
    case Change::Selection:
      if (auto* list = dynamic_cast<ListView*>(w)) {
        list->SyncSelection();
        list->Refresh();  // check boxes are state images too
      }
      else if (auto* c = dynamic_cast<wxChoice*>(w)) c->SetSelection(m_h->curSel);
      else if (auto* lb = dynamic_cast<wxListBox*>(w)) ShowListBoxSelection(m_h, lb);
      else if (auto* cb = dynamic_cast<wxComboBox*>(w)) { if (m_h->curSel >= 0) cb->SetSelection(m_h->curSel); }
      else if (auto* t = dynamic_cast<wxTextCtrl*>(w)) t->SetSelection(m_h->selStart, m_h->selEnd);
      else w->Refresh();
      break;
    case Change::Dropped:
      if (GTK_IS_COMBO_BOX(w->GetHandle())) {
        GtkComboBox* box = GTK_COMBO_BOX(w->GetHandle());
        gboolean shown = FALSE;
        g_object_get(box, "popup-shown", &shown, nullptr);
        if (m_h->dropped && !shown) {
          WidenDroppedMenu(m_h, w);
          gtk_combo_box_popup(box);
        }
        if (!m_h->dropped && shown) gtk_combo_box_popdown(box);
      }
      break;
    case Change::Image:
      if (auto* list = dynamic_cast<ListView*>(w)) list->SyncImages();
      if (auto* b = dynamic_cast<wxButton*>(w)) ShowButtonImage(m_h, b);
      w->Refresh();
      break;
    case Change::Redraw:
      w->Refresh();
      break;
    case Change::Focus:
      w->SetFocus();
      break;
    case Change::Raise:
      w->Raise();
      break;
  }
}

class Timer : public wxTimer {
 public:
  Timer(HWND h, UINT_PTR id) : m_h(h), m_id(id) {}
  void Notify() override {
    if (IsLiveWindow(m_h)) Send(m_h, WM_TIMER, m_id, 0);
  }

 private:
  HWND m_h;
  UINT_PTR m_id;
};

// One-shot hover timers of TrackMouseEvent.
class HoverTimer : public wxTimer {
 public:
  explicit HoverTimer(HWND h) : m_h(h) {}
  void Notify() override {
    if (!IsLiveWindow(m_h) || !(m_h->trackFlags & TME_HOVER)) return;
    m_h->trackFlags &= ~TME_HOVER;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(m_h, &p);
    Send(m_h, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y));
  }

 private:
  HWND m_h;
};

class WxSystem;
WxSystem* g_system = nullptr;
void Motion(HWND h);

// Bindings every peer gets, native or drawn: pointer tracking and cursors, key releases, and the counts of
// input events the harness waits for.
void BindCommon(HWND h, wxWindow* w) {
  // Native widgets tell the tool tips here; the drawn ones through InputMouse.
  w->Bind(wxEVT_MOTION, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h) && IsNativeKind(h)) ToolTipPointer(h, WM_MOUSEMOVE, POINT{e.GetX(), e.GetY()});
    Motion(h);
    e.Skip();
  });
  w->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h)) ToolTipPointer(h, WM_MOUSELEAVE, POINT{e.GetX(), e.GetY()});
    e.Skip();
  });
  w->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h) && (h->trackFlags & TME_LEAVE)) {
      h->trackFlags &= ~(TME_LEAVE | TME_HOVER);
      Send(h, WM_MOUSELEAVE, 0, 0);
    }
    e.Skip();
  });
  w->Bind(wxEVT_MOUSE_CAPTURE_LOST, [h](wxMouseCaptureLostEvent&) { if (IsLiveWindow(h)) CaptureLost(h); });
  w->Bind(wxEVT_LEFT_DOWN, [h](wxMouseEvent& e) {
    ++g_counts.mouseDowns;
    if (IsLiveWindow(h) && IsNativeKind(h)) ToolTipPointer(h, WM_LBUTTONDOWN, POINT{e.GetX(), e.GetY()});
    e.Skip();
  });
  w->Bind(wxEVT_LEFT_UP, [](wxMouseEvent& e) { ++g_counts.mouseUps; e.Skip(); });
  w->Bind(wxEVT_KEY_UP, [h, w](wxKeyEvent& e) {
    ++g_counts.keyUps;
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (vk != 0) NoteKeyState(vk, false);
    bool native = dynamic_cast<Canvas*>(w) == nullptr;
    if (!IsLiveWindow(h) || vk == 0 || !InputKey(h, WM_KEYUP, vk, native)) e.Skip();
  });
  if (IsNativeKind(h)) {
    w->Bind(wxEVT_SET_FOCUS, [h](wxFocusEvent& e) { if (IsLiveWindow(h)) MoveFocus(h, true); e.Skip(); });
  }
}

// Before the widget is measured and placed: the style below applies to it.
void MarkPlaced(HWND h, wxWindow* w) {
  if (!IsNativeKind(h)) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(static_cast<GtkWidget*>(w->GetHandle())), "am-placed");
  w->InvalidateBestSize();
}

// Native widgets the layer places take the size their template gives them, as the system's controls do: the
// theme's minimum heights and wide paddings would push their text out of it. GTK's own dialogs keep the theme.
void InstallPlacedWidgetStyle() {
  static const char css[] =
      "entry.am-placed, .am-placed entry { min-height: 0; padding: 0 3px; }\n"
      "button.am-placed, .am-placed button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
      ".am-placed cellview, .am-placed arrow { min-height: 0; padding: 0; }\n"
      "checkbutton.am-placed, radiobutton.am-placed { min-height: 0; padding: 0; }\n"
      "checkbutton.am-placed check, radiobutton.am-placed radio { min-width: 13px; min-height: 13px;"
      " margin: 0 4px 0 0; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void DispatchPaintOnly(const std::function<void(UINT, HWND)>& withheld);

class WxSystem : public WindowSystem {
 public:
  WndPeer* CreatePeer(HWND h) override {
    wxWindow* parent = ParentWindow(h);
    if (parent == nullptr && KindOf(h) != Kind::Dialog && KindOf(h) != Kind::Popup) return nullptr;
    wxWindow* w = MakeWidget(h, parent);
    MarkPlaced(h, w);
    ByWindow()[w] = h;
    auto* peer = new WxPeer(h, w);
    h->peer = peer;
    if (h->font != nullptr) w->SetFont(ToWxFont(h->font->font));
    Place(h, w);
    if (h->dropTarget != nullptr) peer->DropTargetChanged();
    if (KindOf(h) != Kind::Dialog) w->Show((h->style & WS_VISIBLE) != 0);
    w->Enable(!(h->style & WS_DISABLED));
    BindCommon(h, w);
    return peer;
  }

  void DestroyPeer(HWND h) override {
    auto* peer = static_cast<WxPeer*>(h->peer);
    if (peer == nullptr) return;
    wxWindow* w = peer->Window();
    m_hover.erase(h);
    if (w != nullptr) {
      // Children of this window are destroyed with it by wx; forget them first.
      std::vector<wxWindow*> gone;
      for (auto& [win, rec] : ByWindow()) {
        for (wxWindow* p = win; p != nullptr; p = p->GetParent()) {
          if (p == w) { gone.push_back(win); break; }
        }
      }
      for (wxWindow* g : gone) ByWindow().erase(g);
      if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog != nullptr && dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
      }
      w->Destroy();
    }
    for (HWND child : h->children) {
      if (child->peer != nullptr) {
        delete child->peer;
        child->peer = nullptr;
      }
    }
    delete peer;
    h->peer = nullptr;
  }

  INT_PTR RunModal(HWND h) override {
    auto* peer = static_cast<WxPeer*>(h->peer);
    auto* dialog = peer != nullptr ? dynamic_cast<wxDialog*>(peer->Window()) : nullptr;
    if (dialog == nullptr) return -1;
    if (ModalStartHook()) {
      dialog->CallAfter([h] {
        if (IsLiveWindow(h) && h->inModal && !h->modalEnded && ModalStartHook()) ModalStartHook()(h);
      });
    }
    if (!h->modalEnded) dialog->ShowModal();
    return h->modalResult;
  }

  void EndModal(HWND h) override {
    auto* peer = static_cast<WxPeer*>(h->peer);
    auto* dialog = peer != nullptr ? dynamic_cast<wxDialog*>(peer->Window()) : nullptr;
    if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(static_cast<int>(h->modalResult));
  }

  void RunPaintOnly(const std::function<void(UINT, HWND)>& withheld) override { DispatchPaintOnly(withheld); }

  void KickPostedMessages() override {
    if (m_kicked || wxTheApp == nullptr) return;
    m_kicked = true;
    wxTheApp->CallAfter([this] {
      m_kicked = false;
      DeliverPostedMessages();
    });
  }

  void StartTimer(HWND h, UINT_PTR id, UINT elapse) override {
    auto& slot = m_timers[{h, id}];
    slot = std::make_unique<Timer>(h, id);
    slot->Start(static_cast<int>(std::max<UINT>(elapse, 1)));
  }

  void StopTimer(HWND h, UINT_PTR id) override { m_timers.erase({h, id}); }

  SIZE MeasureText(const LOGFONTW& font, const std::wstring& text) override {
    wxMemoryDC dc;
    WxDc backend(&dc);
    return backend.Measure(font, text);
  }

  TEXTMETRICW FontMetrics(const LOGFONTW& font) override {
    wxMemoryDC dc;
    WxDc backend(&dc);
    return backend.Metrics(font);
  }

  bool MessageFont(LOGFONTW& font) override {
    wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!gui.IsOk()) return false;
    font = FromWxFont(gui);
    return true;
  }

  bool DecodeImage(const void* data, size_t size, PixelImage& out) override {
    wxMemoryInputStream stream(data, size);
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return false;
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        uint32_t a = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
        if (image.HasMask() && image.IsTransparent(x, y)) a = 0;
        out.argb[static_cast<size_t>(y) * out.width + x] =
            (a << 24) | (image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y);
      }
    }
    return true;
  }

  POINT CursorPos() override {
    wxPoint p = wxGetMousePosition();
    return POINT{p.x, p.y};
  }

  HWND WindowFromPoint(POINT screen) override { return RecordOf(wxFindWindowAtPoint(wxPoint(screen.x, screen.y))); }

  // GTK's own clipboard object serves and fetches the CLIPBOARD selection (UTF-8 text).
  bool SetClipboardText(const std::wstring& text) override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    std::string utf8 = amwin::ToUtf8(text);
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
    gtk_clipboard_store(clipboard);
    return true;
  }

  bool GetClipboardText(std::wstring& text) override {
    gchar* utf8 = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (utf8 == nullptr) return false;
    text = amwin::FromUtf8(utf8);
    g_free(utf8);
    return true;
  }

  UINT TrackPopupMenu(HMENU menu, POINT screen, HWND owner) override {
    wxWindow* w = IsLiveWindow(owner) && owner->peer != nullptr ? static_cast<WxPeer*>(owner->peer)->Window() : nullptr;
    if (w == nullptr) return 0;
    wxMenu popup;
    FillMenu(popup, menu);
    int id = w->GetPopupMenuSelectionFromUser(popup, w->ScreenToClient(wxPoint(screen.x, screen.y)));
    return id == wxID_NONE ? 0 : static_cast<UINT>(id);
  }

  static void FillMenu(wxMenu& target, HMENU menu) {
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
      wxMenuItem* added = (item.flags & MF_CHECKED) ? target.AppendCheckItem(id, item.text) : target.Append(id, item.text);
      if (item.flags & MF_CHECKED) added->Check(true);
      if (item.flags & (MF_GRAYED | MF_DISABLED)) added->Enable(false);
    }
  }

  bool RunPrintJob(HWND owner, const std::wstring& document, PrintClient& client, const std::wstring& toFile) override {
    wxWindow* parent = IsLiveWindow(owner) && owner->peer != nullptr ? static_cast<WxPeer*>(owner->peer)->Window() : nullptr;
    return RunWxPrintJob(parent, document, client, toFile);
  }

  void TrackMotion(HWND h) {
    if (!IsLiveWindow(h)) return;
    if (IsNativeKind(h)) {
      Send(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      if (!IsLiveWindow(h)) return;
    }
    if (h->trackFlags & TME_HOVER) {
      auto& timer = m_hover[h];
      if (!timer) timer = std::make_unique<HoverTimer>(h);
      timer->StartOnce(static_cast<int>(std::max<DWORD>(h->hoverTime, 1)));
    }
  }

  void Clear() {
    m_timers.clear();
    m_hover.clear();
  }

 private:
  bool m_kicked = false;
  std::map<std::pair<HWND, UINT_PTR>, std::unique_ptr<Timer>> m_timers;
  std::map<HWND, std::unique_ptr<HoverTimer>> m_hover;
};

void Motion(HWND h) {
  if (g_system != nullptr) g_system->TrackMotion(h);
}

void WxPeer::HoverRequested() { Motion(m_h); }

class App : public wxApp {
 public:
  bool OnInit() override { return true; }
};

int DisplayBox(const MessageBoxRequest& request) {
  long style = wxCENTRE;
  switch (request.type & MB_TYPEMASK) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    default: style |= wxOK; break;
  }
  switch (request.type & MB_ICONMASK) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONEXCLAMATION: style |= wxICON_EXCLAMATION; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
  }
  wxWindow* parent = IsLiveWindow(request.owner) && request.owner->peer != nullptr
                         ? static_cast<WxPeer*>(request.owner->peer)->Window()
                         : nullptr;
  wxMessageDialog box(parent, request.text, request.caption, style);
  switch (box.ShowModal()) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

FileDialogAnswer DisplayFile(const FileDialogRequest& request) {
  wxString wildcard;
  for (const auto& [description, patterns] : request.filters) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += wxString(description) + "|" + wxString(patterns);
  }
  wxWindow* parent = IsLiveWindow(request.owner) && request.owner->peer != nullptr
                         ? static_cast<WxPeer*>(request.owner->peer)->Window()
                         : nullptr;
  wxString title = request.title.empty() ? wxString(request.open ? "Open" : "Save As") : wxString(request.title);
  wxFileDialog dialog(parent, title, request.folder, request.fileName,
                      wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard,
                      request.open ? wxFD_OPEN : wxFD_SAVE);
  if (request.filterIndex > 0 && static_cast<size_t>(request.filterIndex) <= request.filters.size()) {
    dialog.SetFilterIndex(request.filterIndex - 1);
  }
  FileDialogAnswer answer;
  if (dialog.ShowModal() == wxID_OK) {
    answer.ok = true;
    answer.path = dialog.GetPath().ToStdWstring();
    answer.filterIndex = dialog.GetFilterIndex() + 1;
  }
  return answer;
}

}  // namespace



bool StartWx() {
  if (g_system != nullptr) return true;
  static int argc = 1;
  static char name[] = "amui";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new App);
  if (!wxEntryStart(argc, argv)) {
    return false;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  InstallPlacedWidgetStyle();
  g_system = new WxSystem;
  SetWindowSystem(g_system);
  SetDisplayMessageBox(&DisplayBox);
  SetDisplayFileDialog(&DisplayFile);
  return true;
}

void StopWx() {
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

InputCounts CountedInput() { return g_counts; }

namespace {
// Runs `body` with an active loop: the running one or, outside any (a test between modal dialogs), an own
// one made active, since wx dispatches only through an active loop.
void WithActiveLoop(const std::function<void(wxEventLoopBase&)>& body) {
  static wxGUIEventLoop* own = nullptr;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    body(*active);
    return;
  }
  if (own == nullptr) own = new wxGUIEventLoop;
  wxEventLoopActivator activate(own);
  body(*own);
}

// Runs what the display has queued.
void DispatchPending() {
  WithActiveLoop([](wxEventLoopBase& loop) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    loop.ProcessIdle();
  });
}

// While it lives, input and timer ticks are withheld from every window: button presses and focus changes
// go to the callback instead, the rest is dropped. Returning "processed" also keeps GTK's own handling
// (a native button's press, an entry's keys) from running.
class PaintOnlyFilter : public wxEventFilter {
 public:
  explicit PaintOnlyFilter(const std::function<void(UINT, HWND)>& withheld) : m_withheld(withheld) {
    wxEvtHandler::AddFilter(this);
  }
  ~PaintOnlyFilter() override { wxEvtHandler::RemoveFilter(this); }
  PaintOnlyFilter(const PaintOnlyFilter&) = delete;
  PaintOnlyFilter& operator=(const PaintOnlyFilter&) = delete;

  int FilterEvent(wxEvent& event) override {
    const UINT message = Withheld(event.GetEventType());
    if (message != 0) {
      m_withheld(message, RecordOf(wxDynamicCast(event.GetEventObject(), wxWindow)));
      return Event_Processed;
    }
    const wxEventCategory category = event.GetEventCategory();
    return category == wxEVT_CATEGORY_USER_INPUT || category == wxEVT_CATEGORY_TIMER ? Event_Processed : Event_Skip;
  }

 private:
  static UINT Withheld(wxEventType type) {
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) return WM_LBUTTONDOWN;
    if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_DCLICK) return WM_RBUTTONDOWN;
    if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_DCLICK) return WM_MBUTTONDOWN;
    if (type == wxEVT_SET_FOCUS) return WM_SETFOCUS;
    return 0;
  }

  const std::function<void(UINT, HWND)>& m_withheld;
};

void DispatchPaintOnly(const std::function<void(UINT, HWND)>& withheld) {
  PaintOnlyFilter filter(withheld);
  WithActiveLoop([](wxEventLoopBase& loop) {
    while (loop.Pending()) loop.Dispatch();
  });
}
}  // namespace

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ShowTopLevel(HWND h) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return;
  wxWindow* w = static_cast<WxPeer*>(h->peer)->Window();
  w->Show();
  w->Raise();
}

void SetModalStartHook(std::function<void(HWND)> hook) { ModalStartHook() = std::move(hook); }

bool ScreenRect(HWND h, RECT& rect) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return false;
  wxWindow* w = static_cast<WxPeer*>(h->peer)->Window();
  wxPoint p = w->ClientToScreen(wxPoint(0, 0));
  wxSize s = w->GetClientSize();
  rect = RECT{p.x, p.y, p.x + s.x, p.y + s.y};
  return true;
}

namespace {
GtkWidget* WidgetOf(HWND h) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return nullptr;
  return static_cast<GtkWidget*>(static_cast<WxPeer*>(h->peer)->Window()->GetHandle());
}
}  // namespace

bool DroppedListRect(HWND h, RECT& rect) {
  GtkWidget* box = WidgetOf(h);
  GtkWidget* menu = box != nullptr && GTK_IS_COMBO_BOX(box) ? DroppedMenu(box) : nullptr;
  GdkWindow* window = menu != nullptr ? gtk_widget_get_window(gtk_widget_get_toplevel(menu)) : nullptr;
  if (window == nullptr || !gdk_window_is_visible(window)) return false;
  GdkRectangle extents{};
  gdk_window_get_frame_extents(window, &extents);
  rect = RECT{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
  return true;
}

bool DrawnEnabled(HWND h) {
  GtkWidget* widget = WidgetOf(h);
  return widget != nullptr && gtk_widget_is_sensitive(widget);
}

bool DrawnHovered(HWND h) {
  GtkWidget* widget = WidgetOf(h);
  return widget != nullptr && (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0;
}

int CaptionLines(HWND h) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return 0;
  wxWindow* w = static_cast<WxPeer*>(h->peer)->Window();
  if (dynamic_cast<wxCheckBox*>(w) == nullptr && dynamic_cast<wxRadioButton*>(w) == nullptr) return 0;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w->GetHandle()));
  if (label == nullptr || !GTK_IS_LABEL(label)) return 0;
  return pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(label)));
}

namespace {
WxDropTarget* DropTargetOf(HWND h) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return nullptr;
  return dynamic_cast<WxDropTarget*>(static_cast<WxPeer*>(h->peer)->Window()->GetDropTarget());
}
}  // namespace

bool SimulateDragOver(HWND h, POINT client, const std::wstring& text, bool ctrl, DWORD& effect) {
  WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  effect = target->SimulateOver(client, text, ctrl);
  return true;
}

bool SimulateDrop(HWND h, POINT client, const std::wstring& text, bool ctrl, BOOL& dropped) {
  WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  dropped = target->SimulateDrop(client, text, ctrl);
  return true;
}

bool SimulateDragLeave(HWND h) {
  WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  target->SimulateLeave();
  return true;
}

}  // namespace amui
