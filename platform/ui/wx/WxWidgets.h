// Which widget shows a window record, making it, and the widget-side rules every kind shares: placing it,
// its items, a list box's selection, a button's image, the style of placed native widgets (wx headers: .cpp
// files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/button.h>
#include <wx/ctrlsub.h>
#include <wx/listbox.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace amui::wxui {

enum class Kind { Dialog, Popup, Page, Canvas, PushButton, CheckBox, RadioButton, GroupBox, Edit, Choice, Combo, List, ListBox };

Kind KindOf(HWND h);
// A native widget (not drawn by the layer, not a dialog, page or popup).
bool IsNativeKind(HWND h);
bool IsDrawnButton(HWND h);
// The widget of the record's parent, else of its owner; null for none.
wxWindow* ParentWindow(HWND h);
// A new widget for the record under `parent`; wx owns it through its parent (a top-level one is destroyed by
// the window system).
wxWindow* MakeWidget(HWND h, wxWindow* parent);
// The widget at the record's rectangle.
void Place(HWND h, wxWindow* w);
void SyncItems(HWND h, wxItemContainer* items);
void ShowListBoxSelection(HWND h, wxListBox* box);
void ShowButtonImage(HWND h, wxButton* b);
// A top-level window's WM_SETICON icons as the window's icons on the display (none: the display's own).
void ShowWindowIcons(HWND h, wxTopLevelWindow* w);
// Before the widget is measured and placed: the placed widgets' style applies to it.
void MarkPlaced(HWND h, wxWindow* w);
// Once per display: the style that lets placed native widgets take their template's size.
void InstallPlacedWidgetStyle();

}  // namespace amui::wxui
