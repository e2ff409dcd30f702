// The list GTK drops for a drop-down combo box: finding it, sizing it as the system's list is, and telling the
// layer when it goes down or up (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace amui::wxui {

// The menu GTK drops for a combo box (it attaches it to the box); null when it shows its list otherwise.
GtkWidget* DroppedMenu(GtkWidget* box);
// Sizes the dropped menu's items to the box's width, or the wider dropped width its owner set.
void WidenDroppedMenu(HWND h, wxWindow* w);
// Tells the layer each drop and close of a combo box widget's list.
void BindPopup(HWND h, wxWindow* w);

}  // namespace amui::wxui
