// The list GTK drops for a drop-down combo box: found through the box it is attached to, widened to the box
// or its dropped width, and its drops and closes passed to the layer.
#include "platform/ui/wx/WxCombo.h"

#include "platform/ui/WindowClasses.h"

#include <wx/app.h>

#include <algorithm>

namespace amui::wxui {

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

namespace {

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

}  // namespace

void BindPopup(HWND h, wxWindow* w) {
  if (GTK_IS_COMBO_BOX(w->GetHandle())) g_signal_connect(w->GetHandle(), "notify::popup-shown", G_CALLBACK(OnPopupShown), h);
}

}  // namespace amui::wxui
