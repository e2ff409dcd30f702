// A digits-only edit on the display. GTK takes a typed character or a paste in two steps, the selection deleted
// first and the text inserted after, so a refusal at the insertion alone would still lose the selection: the key
// and the paste are refused before GTK starts. What else inserts (a drop) is refused at the insertion
// (WxTextLimit.cpp).
#include "platform/ui/wx/WxDigitsOnly.h"

#include "platform/ui/WindowClasses.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>

namespace amui::wxui {

bool RefusedAsNotDigits(HWND h, const gchar* text, gint bytes) {
  if (!IsLiveWindow(h) || !(h->style & ES_NUMBER) || text == nullptr) return false;
  const gchar* end = bytes < 0 ? text + std::strlen(text) : text + bytes;
  return std::any_of(text, end, [](gchar c) { return c < '0' || c > '9'; });
}

namespace {

// The widget that takes the keys: the entry of a single-line edit, the text view of a multi-line one.
GtkWidget* Typed(wxTextCtrl* text) {
  auto* widget = static_cast<GtkWidget*>(text->GetHandle());
  if (GTK_IS_ENTRY(widget)) return widget;
  GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  return child != nullptr && GTK_IS_TEXT_VIEW(child) ? child : nullptr;
}

// Ctrl+V, Shift+Insert or the context menu's Paste: the clipboard's text is read first, and a text holding any
// character but a digit stops the paste whole.
void OnPaste(GtkWidget* widget, gpointer data) {
  HWND h = static_cast<HWND>(data);
  if (!IsLiveWindow(h) || !(h->style & ES_NUMBER)) return;
  gchar* text = gtk_clipboard_wait_for_text(gtk_widget_get_clipboard(widget, GDK_SELECTION_CLIPBOARD));
  const bool refused = text != nullptr && RefusedAsNotDigits(h, text, -1);
  g_free(text);
  if (!refused) return;
  g_signal_stop_emission_by_name(widget, "paste-clipboard");
  gtk_widget_error_bell(widget);
}

}  // namespace

void BindDigitsOnly(HWND h, wxTextCtrl* text) {
  GtkWidget* typed = Typed(text);
  if (typed != nullptr) g_signal_connect(typed, "paste-clipboard", G_CALLBACK(OnPaste), h);
  // wx hands a key to the widget's input method once its key-down is let through: a key that types a character
  // other than a digit (no Ctrl or Alt held) is stopped there.
  text->Bind(wxEVT_KEY_DOWN, [h, text](wxKeyEvent& e) {
    const gunichar ch = gdk_keyval_to_unicode(e.GetRawKeyCode());
    gchar utf8[8] = {};
    if (ch >= 32 && ch != 127) g_unichar_to_utf8(ch, utf8);
    if (e.ControlDown() || e.AltDown() || utf8[0] == '\0' || !RefusedAsNotDigits(h, utf8, -1)) {
      e.Skip();
      return;
    }
    if (GtkWidget* widget = Typed(text)) gtk_widget_error_bell(widget);
  });
}

}  // namespace amui::wxui
