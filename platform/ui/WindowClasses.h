// The layer's internal services: class procedures, focus, the posted-message queue, the message being
// dispatched, and the input entry points through which a window system (or a test without a display) feeds
// user actions into the windows.
#pragma once

#include <string>

#include "platform/ui/WndRecord.h"

namespace amui {

// A class procedure sets `handled` when it answered the message; otherwise the common behaviour runs.
typedef LRESULT (*ClassProcedure)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
void RegisterClassProcedure(const std::wstring& className, ClassProcedure procedure);
// Behaviour every window class shares (text, font, help and cursor forwarding, erase, colours).
LRESULT CommonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ForgetRecord(HWND window);

// Focus
HWND GetFocusWindow();
// Moves the focus with WM_KILLFOCUS/WM_SETFOCUS; `fromPeer` when the display already moved it.
void MoveFocus(HWND window, bool fromPeer);
void ForgetFocus(HWND window);

// Sends a message to a window through its object (a temporary one when nobody attached it).
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers the posted messages queued so far, in order; returns how many were delivered.
int DeliverPostedMessages();
// The message being dispatched on this thread (for CWnd::Default), or null.
const MSG* CurrentMessage();

// Notifications to a window's parent.
void NotifyParentCommand(HWND control, UINT code);
LRESULT NotifyParent(HWND control, NMHDR* header);

// User input, as a person at the display would give it.
// A button pressed and released: check boxes and radio buttons change state, the parent gets BN_CLICKED.
void InputClick(HWND control);
// Text typed into an edit (or a combo box's edit): the text changes and the parent gets EN_CHANGE.
void InputText(HWND control, const std::wstring& text);
// A combo or list selection chosen by the user: CBN_SELCHANGE for combo boxes.
void InputComboSelect(HWND control, int index);
// A combo box's list went down (CBN_DROPDOWN) or came up: CBN_SELENDOK when an item was chosen while it was
// down, else CBN_SELENDCANCEL; then CBN_CLOSEUP.
void InputComboDropped(HWND control, bool down);
// A key pressed or released with the focus on `focus`. PreTranslateMessage runs from the focus window up;
// then the dialog keys (Tab, Return, Escape) unless the control wants all keys, and F1 sends WM_HELP.
// Returns true when the layer consumed the key; false leaves it to the display's own control.
bool InputKey(HWND focus, UINT message, UINT virtualKey, bool nativeControl);
// One press of an up-down control's arrow: +1 up, -1 down.
void InputSpin(HWND control, int direction);
// Typed characters for controls the layer draws itself.
void InputChar(HWND focus, UINT ch);
// A key message (WM_KEYDOWN, WM_KEYUP, WM_CHAR) for a native control whose window object wants every key (an
// editor laid over a cell): the object sees it first; true when it kept the key, false when its handler let
// it reach the class's default behaviour (PassKeyToNative), which is the display's own control.
// The same for Up and Down in a combo box's edit part, whatever keys its object wants.
bool InputNativeKey(HWND control, UINT message, UINT key);
void PassKeyToNative();
// A character typed with Alt held, as WM_SYSCHAR to the focus window: true when its object kept it; false when
// it reached the default handling, which leaves it to the display (the dialog's mnemonics).
bool InputSysChar(HWND focus, UINT ch);
// Pointer messages in client coordinates of the window.
void InputMouse(HWND window, UINT message, POINT client, UINT keys);

// The combo box an edit serves as its edit part (the box owns it), or null. Up and Down there step the box's
// items, as in the system's combo box, where the edit part is the box's child.
HWND ComboOfEditPart(HWND edit);

// Items of a combo or list box (the record's items and selection). Texts compare without regard to case, as
// the system's lists compare them.
int CompareItemText(const std::wstring& a, const std::wstring& b);
// The first item after `start` (wrapping; negative: from the top) whose text starts with `text`, or equals it
// with `exact`; CB_ERR (LB_ERR) for none.
int FindItemText(HWND window, int start, const wchar_t* text, bool exact);
// Where a sorted box puts a new text: after every item that does not sort after it.
int SortedPosition(HWND window, const std::wstring& text);
// Inserts at `at` (0..count), the selection staying on its item; returns `at`.
int InsertBoxItem(HWND window, int at, const wchar_t* text);
// The count left, or CB_ERR (LB_ERR) for a bad index; deleting the selected item leaves none selected.
int DeleteBoxItem(HWND window, int index);

// A combo box's sizes as its owner set them: the selection field's height (CB_SETITEMHEIGHT with -1), the
// drop-down's width and the list's horizontal extent; 0 where none was set. Null without any (`make`: made).
struct ComboSizes : ControlState {
  int fieldHeight = 0;
  int droppedWidth = 0;
  int extent = 0;
};
ComboSizes* ComboSizesOf(HWND combo, bool make);

// Dialog-unit conversion base of a font: average character width and height in pixels.
SIZE DialogBaseUnits(const LOGFONTW& font);
// The font a template names, with the face mapped to an installed one.
LOGFONTW TemplateFont(const std::wstring& face, int pointSize, int weight, bool italic);

}  // namespace amui
