// An edit's text limit and its digits-only style (ES_NUMBER) on the display. GTK's own maximum length would also
// cut the text the program sets (and the text already in the box when the limit arrives), so the layer holds
// back the user's insertions itself.
#include "platform/ui/wx/WxTextLimit.h"

#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxDigitsOnly.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace amui::wxui {

namespace {

// The editable GTK object that takes the insertions: the entry of a single-line edit, the buffer of a
// multi-line one.
GObject* Insertable(wxTextCtrl* text) {
  auto* widget = static_cast<GtkWidget*>(text->GetHandle());
  if (GTK_IS_ENTRY(widget)) return G_OBJECT(widget);
  GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  return child != nullptr && GTK_IS_TEXT_VIEW(child) ? G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(child)))
                                                     : nullptr;
}

int CharCount(GObject* insertable) {
  if (GTK_IS_ENTRY(insertable)) return static_cast<int>(gtk_entry_get_text_length(GTK_ENTRY(insertable)));
  return gtk_text_buffer_get_char_count(GTK_TEXT_BUFFER(insertable));
}

// Bytes of `text` (`bytes` long, -1: to its end) that fit the record's limit; -1 when all of it fits.
long FittingBytes(HWND h, GObject* insertable, const gchar* text, gint bytes) {
  if (!IsLiveWindow(h) || h->limitText <= 0) return -1;
  const long room = std::max(0L, static_cast<long>(h->limitText) - CharCount(insertable));
  if (g_utf8_strlen(text, bytes) <= room) return -1;
  return g_utf8_offset_to_pointer(text, room) - text;
}

void EntryInsert(GtkEditable* entry, gchar* text, gint bytes, gint* position, gpointer data);
void BufferInsert(GtkTextBuffer* buffer, GtkTextIter* at, gchar* text, gint bytes, gpointer data);

gpointer Handler(GObject* insertable) {
  return GTK_IS_ENTRY(insertable) ? reinterpret_cast<gpointer>(EntryInsert)
                                  : reinterpret_cast<gpointer>(BufferInsert);
}

// Blocks the limit's handler on an insertable object while alive: the program's own text, or the part of the
// user's insertion that fits, goes in unchecked.
class Unchecked {
 public:
  explicit Unchecked(GObject* insertable) : m_insertable(insertable) {
    if (m_insertable != nullptr) Match(g_signal_handlers_block_matched);
  }
  ~Unchecked() {
    if (m_insertable != nullptr) Match(g_signal_handlers_unblock_matched);
  }
  Unchecked(const Unchecked&) = delete;
  Unchecked& operator=(const Unchecked&) = delete;

 private:
  template <typename Fn>
  void Match(Fn fn) {
    fn(m_insertable, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, Handler(m_insertable), nullptr);
  }
  GObject* m_insertable;
};

// An insertion a digits-only edit refuses is stopped whole. One past the limit is stopped, then as much of it as
// fits put in by `insert` (given the bytes), and the parent told. False when it goes on as it was.
template <typename Insert>
bool HoldBack(HWND h, GObject* insertable, const gchar* text, gint bytes, Insert insert) {
  if (RefusedAsNotDigits(h, text, bytes)) {
    g_signal_stop_emission_by_name(insertable, "insert-text");
    if (GTK_IS_WIDGET(insertable)) gtk_widget_error_bell(GTK_WIDGET(insertable));
    return true;
  }
  const long fits = FittingBytes(h, insertable, text, bytes);
  if (fits < 0) return false;
  g_signal_stop_emission_by_name(insertable, "insert-text");
  if (fits > 0) {
    Unchecked unchecked(insertable);
    insert(static_cast<gint>(fits));
  }
  NotifyParentCommand(h, EN_MAXTEXT);
  return true;
}

void EntryInsert(GtkEditable* entry, gchar* text, gint bytes, gint* position, gpointer data) {
  HoldBack(static_cast<HWND>(data), G_OBJECT(entry), text, bytes,
           [&](gint fits) { gtk_editable_insert_text(entry, text, fits, position); });
}

void BufferInsert(GtkTextBuffer* buffer, GtkTextIter* at, gchar* text, gint bytes, gpointer data) {
  HoldBack(static_cast<HWND>(data), G_OBJECT(buffer), text, bytes,
           [&](gint fits) { gtk_text_buffer_insert(buffer, at, text, fits); });
}

}  // namespace

void BindTextLimit(HWND h, wxTextCtrl* text) {
  GObject* insertable = Insertable(text);
  if (insertable != nullptr) g_signal_connect(insertable, "insert-text", G_CALLBACK(Handler(insertable)), h);
}

void SetProgramText(wxTextCtrl* text, const std::wstring& value) {
  Unchecked unchecked(Insertable(text));
  text->ChangeValue(value);
}

}  // namespace amui::wxui
