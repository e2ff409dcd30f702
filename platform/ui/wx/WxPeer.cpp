// The peer of a window record on the display: its widget follows each change of the record (text, state,
// place, style, items, selection, images), and the widgets the display shows are mapped back to their records.
#include "platform/ui/wx/WxPeer.h"

#include "platform/ui/CListCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxCanvas.h"
#include "platform/ui/wx/WxCombo.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxDropTarget.h"
#include "platform/ui/wx/WxInput.h"
#include "platform/ui/wx/WxListView.h"
#include "platform/ui/wx/WxTextLimit.h"
#include "platform/ui/wx/WxWatch.h"
#include "platform/ui/wx/WxWidgets.h"
#include "platform/ui/wx/WxWindowSystem.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <memory>

namespace amui::wxui {

// A function-local static, so it is built on first use. Changed keeps it current when a button's
// widget is replaced.
std::unordered_map<wxWindow*, HWND>& ByWindow() {
  static std::unordered_map<wxWindow*, HWND> map;
  return map;
}

// The walk goes up through parents, so a wx-internal child such as the list's rows window resolves
// to the nearest ancestor that has a record; nullptr when none has one.
HWND RecordOf(wxWindow* window) {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    auto it = ByWindow().find(w);
    if (it != ByWindow().end()) return it->second;
  }
  return nullptr;
}

// A client DC over the widget, kept with the DC that draws through it.
struct WxPeer::DcOwner : DcBackend {
  // dc is declared before inner, and members initialize in declaration order, so inner is handed
  // an already constructed wxClientDC; swapping the declarations would pass it an unbuilt one.
  explicit DcOwner(wxWindow* w) : dc(w), inner(&dc) {}
  wxClientDC dc;
  WxDc inner;
  // Every drawing call forwards to inner; the wrapper exists only to keep the client DC alive
  // alongside it.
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

// The CDC is allocated here and not kept by the peer; the backend and its client DC travel inside
// it.
CDC* WxPeer::CreateClientDC() {
  auto* dc = new CDC(std::make_unique<DcOwner>(m_window));
  return dc;
}

void WxPeer::Update() { m_window->Update(); }

// Only stock cursors are mapped. A null cursor, a non-stock one, or a stock id not listed below
// shows the arrow.
void WxPeer::SetCursor(HCURSOR cursor) {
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

POINT WxPeer::ClientOrigin() {
  wxPoint p = m_window->ClientToScreen(wxPoint(0, 0));
  return POINT{p.x, p.y};
}

// A hover request takes the same path as a pointer move in BindCommon.
void WxPeer::HoverRequested() { Motion(m_h); }

// wx owns the drop target it is given; passing nullptr removes the current one.
void WxPeer::DropTargetChanged() {
  m_window->SetDropTarget(m_h->dropTarget != nullptr ? new WxDropTarget(m_h) : nullptr);
}

// The HasCapture checks make a repeated call with the same value do nothing.
void WxPeer::Capture(bool on) {
  if (on && !m_window->HasCapture()) m_window->CaptureMouse();
  if (!on && m_window->HasCapture()) m_window->ReleaseMouse();
}

// Each change copies the record's current state into the widget. Nothing happens once the record
// is dead or the peer has no widget.
void WxPeer::Changed(Change what) {
  if (!IsLiveWindow(m_h) || m_window == nullptr) return;
  wxWindow* w = m_window;
  switch (what) {
    case Change::Text:
      if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        // The text is written only when it differs from the widget's own value.
        if (t->GetValue().ToStdWstring() != m_h->text) SetProgramText(t, m_h->text);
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
      // Example: a Button record whose style turns owner-drawn while its widget is native has
      // drawn false and IsDrawnButton true, so MakeWidget builds the other kind. The map and
      // m_window switch to the replacement, and the tab order is taken from w, before w is
      // destroyed; RecordOf therefore never finds a destroyed widget.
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
        t->SetEditable(!(m_h->style & ES_READONLY));  // the text limit is read at each insertion (WxTextLimit)
      }
      // This uses m_window rather than w, since w may just have been destroyed.
      m_window->Refresh();
      break;
    }
    case Change::Font:
      if (m_h->font != nullptr) w->SetFont(ToWxFont(m_h->font->font));
      w->Refresh();
      break;
    case Change::Check:
      if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
        // A check of 2 is indeterminate, and any other nonzero value is checked.
        c->Set3StateValue(m_h->check == 2 ? wxCHK_UNDETERMINED : m_h->check ? wxCHK_CHECKED : wxCHK_UNCHECKED);
      } else if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
        r->SetValue(m_h->check != 0);
      } else {
        w->Refresh();
      }
      break;
    case Change::Items:
      // A ListView syncs its rows and selection inside Sync, so it stops here. Other item
      // containers fall through to Selection, so the index is applied to the new items.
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
      // This applies only to widgets backed by a GtkComboBox. Reading popup-shown first makes
      // popup and popdown run only when the shown state differs from the record's.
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
      // These tests are not exclusive, and the refresh runs for every widget.
      if (auto* top = dynamic_cast<wxTopLevelWindow*>(w)) ShowWindowIcons(m_h, top);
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

}  // namespace amui::wxui

namespace amui {

// nullptr for a dead record or one without a peer.
wxWindow* PeerWindow(HWND h) {
  if (!IsLiveWindow(h) || h->peer == nullptr) return nullptr;
  return static_cast<wxui::WxPeer*>(h->peer)->Window();
}

}  // namespace amui
