// What the display shows of a window, read through the widget that shows it: its place on the screen, GTK's
// state flags, a caption's lines and a combo box's dropped list.
#include "platform/ui/uitest/DisplayProbe.h"

#include "platform/ui/wx/WxCombo.h"
#include "platform/ui/wx/WxWatch.h"

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/window.h>

namespace amui {
namespace {

// Gives the GTK widget behind a window's wx peer, or null when the window has no peer.
GtkWidget* GtkOf(HWND h) {
  wxWindow* w = PeerWindow(h);
  return w != nullptr ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr;
}

}  // namespace

void ShowTopLevel(HWND h) {
  wxWindow* w = PeerWindow(h);
  if (w == nullptr) return;
  w->Show();
  // Raising after showing brings the window above others already on the screen.
  w->Raise();
}

// Copies each pixbuf of the icon list into packed ARGB. Each pixel is found through the row
// stride, because a row may be padded beyond width times channels.
std::vector<PixelImage> WindowIcons(HWND h) {
  std::vector<PixelImage> icons;
  GtkWidget* widget = GtkOf(h);
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return icons;
  GList* list = gtk_window_get_icon_list(GTK_WINDOW(widget));
  for (GList* item = list; item != nullptr; item = item->next) {
    GdkPixbuf* pixbuf = GDK_PIXBUF(item->data);
    PixelImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const uint32_t alpha = channels == 4 ? p[3] : 0xFFu;
        // A three-channel pixel gets an opaque alpha: RGB (10, 20, 30) becomes 0xFF0A141E.
        image.argb.push_back(alpha << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      }
    }
    icons.push_back(std::move(image));
  }
  // Only the list is freed; gtk_window_get_icon_list adds no references to the pixbufs, so they
  // are not unreferenced here.
  g_list_free(list);
  return icons;
}

bool ScreenRect(HWND h, RECT& rect) {
  wxWindow* w = PeerWindow(h);
  if (w == nullptr) return false;
  // The client origin is mapped to the screen and the client size is added to it, so the window's
  // frame is left out.
  wxPoint p = w->ClientToScreen(wxPoint(0, 0));
  wxSize s = w->GetClientSize();
  rect = RECT{p.x, p.y, p.x + s.x, p.y + s.y};
  return true;
}

bool DroppedListRect(HWND h, RECT& rect) {
  GtkWidget* box = GtkOf(h);
  GtkWidget* menu = box != nullptr && GTK_IS_COMBO_BOX(box) ? wxui::DroppedMenu(box) : nullptr;
  // The dropped list is read from the top-level window holding the menu. The frame extents
  // therefore include any decorations around it.
  GdkWindow* window = menu != nullptr ? gtk_widget_get_window(gtk_widget_get_toplevel(menu)) : nullptr;
  if (window == nullptr || !gdk_window_is_visible(window)) return false;
  GdkRectangle extents{};
  gdk_window_get_frame_extents(window, &extents);
  rect = RECT{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
  return true;
}

bool DrawnEnabled(HWND h) {
  GtkWidget* widget = GtkOf(h);
  return widget != nullptr && gtk_widget_is_sensitive(widget);
}

bool DrawnHovered(HWND h) {
  GtkWidget* widget = GtkOf(h);
  return widget != nullptr && (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0;
}

int CaptionLines(HWND h) {
  wxWindow* w = PeerWindow(h);
  if (w == nullptr) return 0;
  // Only check boxes and radio buttons are read; any other window gives 0.
  if (dynamic_cast<wxCheckBox*>(w) == nullptr && dynamic_cast<wxRadioButton*>(w) == nullptr) return 0;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w->GetHandle()));
  if (label == nullptr || !GTK_IS_LABEL(label)) return 0;
  // Counts the lines of the label child's Pango layout, so wrapping as currently drawn is
  // included.
  return pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(label)));
}

}  // namespace amui
