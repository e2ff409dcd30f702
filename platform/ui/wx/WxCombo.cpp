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

// An item of the dropped list picked (Return or a click), whether or not it is the one the box already shows:
// the system's list reports every pick as a choice when it closes, GTK only a change of the active item.
void OnItemPicked(GtkMenuItem*, gpointer data) {
  HWND h = static_cast<HWND>(data);
  if (IsLiveWindow(h) && h->dropped) h->choseWhileDropped = true;
}

// The items of the list GTK dropped, each heard once (GTK makes them afresh when the items change).
void HearPicks(HWND h, GtkWidget* box) {
  GtkWidget* menu = DroppedMenu(box);
  if (menu == nullptr) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    if (!GTK_IS_MENU_ITEM(item->data)) continue;
    g_signal_handlers_disconnect_by_func(item->data, reinterpret_cast<gpointer>(OnItemPicked), h);
    g_signal_connect(item->data, "activate", G_CALLBACK(OnItemPicked), h);
  }
  g_list_free(items);
}

// A drop-down's list going down or up, as GTK shows it. The close is handled once the event loop is back, so
// that the choice that closed it has arrived first (GTK takes the list down before it activates the item).
void OnPopupShown(GObject* box, GParamSpec*, gpointer data) {
  HWND h = static_cast<HWND>(data);
  gboolean shown = FALSE;
  g_object_get(box, "popup-shown", &shown, nullptr);
  if (!IsLiveWindow(h)) return;
  if (shown) {
    HearPicks(h, GTK_WIDGET(box));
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
