// Which widget shows a window record and how it is made: native widgets for buttons, edits and lists, a drawn
// canvas for everything the layer paints itself, dialogs, pages and popups; and the rules they share.
#include "platform/ui/wx/WxWidgets.h"

#include "platform/ui/CListBox.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxCanvas.h"
#include "platform/ui/wx/WxCombo.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxDialog.h"
#include "platform/ui/wx/WxDigitsOnly.h"
#include "platform/ui/wx/WxInput.h"
#include "platform/ui/wx/WxListView.h"
#include "platform/ui/wx/WxPage.h"
#include "platform/ui/wx/WxPeer.h"
#include "platform/ui/wx/WxPopup.h"
#include "platform/ui/wx/WxTextLimit.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>

namespace amui::wxui {

bool IsDrawnButton(HWND h) {
  DWORD type = h->style & BS_TYPEMASK;
  return type == BS_OWNERDRAW;
}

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

namespace {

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

}  // namespace

void ShowWindowIcons(HWND h, wxTopLevelWindow* w) {
  wxIconBundle bundle;
  for (HICON icon : h->icons) {
    if (icon == nullptr || icon->image.width <= 0 || icon->image.height <= 0) continue;
    wxIcon shown;
    shown.CopyFromBitmap(wxBitmap(ToWxImage(icon->image)));
    bundle.AddIcon(shown);  // a second icon of the same size replaces the first
  }
  w->SetIcons(bundle);
}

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
      BindTextLimit(h, e);
      BindDigitsOnly(h, e);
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

}  // namespace amui::wxui
