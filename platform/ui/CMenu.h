// CMenu: menus as data (items with command ids, texts, states and submenus), made in code or loaded from a
// bundle's MENU/<id> resource-script text, and popup menus tracked at a point. The choice comes from a test's
// hook when one is installed, else from the window system's popup menu; a disabled item or a separator is never
// chosen. With TPM_RETURNCMD the command id is returned (0 for none), else the owner gets WM_COMMAND with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"

class CWnd;

struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT_PTR id = 0;
  std::wstring text;
  HMENU submenu = nullptr;  // owned, with MF_POPUP
};

struct MenuData {
  std::vector<MenuItem> items;
};

#define MF_STRING 0x0u
#define MF_ENABLED 0x0u
#define MF_UNCHECKED 0x0u
#define MF_BYCOMMAND 0x0u
#define MF_GRAYED 0x1u
#define MF_DISABLED 0x2u
#define MF_CHECKED 0x8u
#define MF_POPUP 0x10u
#define MF_BYPOSITION 0x400u
#define MF_SEPARATOR 0x800u
#define TPM_LEFTBUTTON 0x0u
#define TPM_LEFTALIGN 0x0u
#define TPM_TOPALIGN 0x0u
#define TPM_RIGHTBUTTON 0x2u
#define TPM_CENTERALIGN 0x4u
#define TPM_RIGHTALIGN 0x8u
#define TPM_VCENTERALIGN 0x10u
#define TPM_BOTTOMALIGN 0x20u
#define TPM_NONOTIFY 0x80u
#define TPM_RETURNCMD 0x100u

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// MENU/<name> of the bundle; null (and a trace naming the resource and line) when missing or unreadable.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
HMENU GetSubMenu(HMENU menu, int position);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

class CMenu : public CObject {
 public:
  DECLARE_DYNAMIC(CMenu)
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  // A wrapper for a menu nobody attached (kept for the process, never destroying the menu). An attached
  // menu is destroyed with its CMenu.
  static CMenu* FromHandle(HMENU menu);

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCTSTR name);
  BOOL DestroyMenu();
  BOOL Attach(HMENU menu);
  HMENU Detach();

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL RemoveMenu(UINT position, UINT flags);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};

namespace amui {

struct PopupMenuRequest {
  HMENU menu;
  POINT screen;
  HWND owner;
  UINT flags;
};
// The hook chooses a command (0: the menu closed without a choice). Installing returns the previous hook.
using PopupMenuHook = std::function<UINT(const PopupMenuRequest&)>;
PopupMenuHook SetPopupMenuHook(PopupMenuHook hook);
// The item with that command id anywhere in the menu, or null.
const MenuItem* FindMenuCommand(HMENU menu, UINT id);
// Parses MENU resource-script text; on failure null with "<resource> line <n>: <what>" in `error`.
HMENU ParseMenuTemplate(const std::wstring& text, const std::wstring& resourceName, std::wstring& error);

}  // namespace amui
