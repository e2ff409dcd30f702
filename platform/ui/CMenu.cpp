// Menus: the item data, MENU resource-script text, and tracking popup menus through the hook or the display.
#include "platform/ui/CMenu.h"

#include <map>
#include <memory>

#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/ErrorTrace.h"
#include "platform/win/Utf8.h"
#include "platform/win/NameChars.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace amui {
namespace {

PopupMenuHook& Hook() {
  static PopupMenuHook hook;
  return hook;
}

// The item at a position, or the item with a command id anywhere below (its menu returned through `owner`).
MenuItem* Locate(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr) {
  // With MF_BYPOSITION, `item` is an index into this menu alone, and an index at or past the end
  // finds nothing. Otherwise the search is depth-first through every submenu.
  if (menu == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return nullptr;
    if (owner != nullptr) *owner = menu;
    return &menu->items[item];
  }
  for (MenuItem& entry : menu->items) {
    // Popup and separator entries never match a command id, so their unused id fields can't be
    // found. For [File popup {Open 100, Save 101}, Exit 102], looking up 101 returns Save, and
    // `owner` is set to File's submenu.
    if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == item) {
      if (owner != nullptr) *owner = menu;
      return &entry;
    }
    if (entry.flags & MF_POPUP) {
      // `owner` is written only by the call that finds the item, so it names the innermost menu
      // that holds it.
      if (MenuItem* found = Locate(entry.submenu, item, flags, owner)) return found;
    }
  }
  return nullptr;
}

std::wstring Trim(const std::wstring& s) {
  size_t a = s.find_first_not_of(L" \t\r");
  size_t b = s.find_last_not_of(L" \t\r");
  // A line made only of blanks gives an empty string. Otherwise the length b - a + 1 keeps both
  // end characters.
  return a == std::wstring::npos ? std::wstring() : s.substr(a, b - a + 1);
}

std::wstring Upper(std::wstring s) {
  // Only ASCII letters change, so keywords compare without regard to case.
  for (wchar_t& c : s) c = namechars::ToUpperAscii(c);
  return s;
}

// A quoted text at the start of `rest` ("" is a quote, \t a tab); the rest after it.
bool TakeQuoted(std::wstring& rest, std::wstring& text) {
  rest = Trim(rest);
  if (rest.empty() || rest[0] != L'"') return false;
  text.clear();
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == L'"') {
      if (i + 1 < rest.size() && rest[i + 1] == L'"') {
        text += L'"';
        ++i;
        continue;
      }
      rest = rest.substr(i + 1);
      return true;
    }
    if (rest[i] == L'\\' && i + 1 < rest.size() && rest[i + 1] == L't') {
      text += L'\t';
      ++i;
      continue;
    }
    text += rest[i];
  }
  return false;
}

bool OptionFlags(const std::vector<std::wstring>& options, UINT& flags, std::wstring& error) {
  for (const std::wstring& option : options) {
    std::wstring name = Upper(Trim(option));
    // Flags are ORed into `flags`, so an item can take several options. An empty option, such as
    // one after a trailing comma, is reported as unknown.
    if (name == L"GRAYED") flags |= MF_GRAYED;
    else if (name == L"INACTIVE") flags |= MF_DISABLED;
    else if (name == L"CHECKED") flags |= MF_CHECKED;
    else if (name == L"MENUBARBREAK" || name == L"MENUBREAK" || name == L"HELP") continue;
    else {
      error = L"unknown option " + option;
      return false;
    }
  }
  return true;
}

// At least one part is always returned: "" gives [""] and ", 100" gives ["", "100"]. Quotes are
// not honoured here, which is why callers first take the quoted text.
std::vector<std::wstring> SplitCommas(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(L',', start);
    parts.push_back(Trim(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
    if (comma == std::wstring::npos) return parts;
    start = comma + 1;
  }
}

// One line of the template into the menus on the stack; false with the reason.
bool ParseLine(const std::wstring& line, std::vector<HMENU>& stack, HMENU& root, HMENU& pending, std::wstring& error) {
  size_t space = line.find_first_of(L" \t");
  std::wstring keyword = Upper(line.substr(0, space));
  std::wstring rest = space == std::wstring::npos ? std::wstring() : line.substr(space + 1);
  if (keyword == L"BEGIN" || keyword == L"{") {
    if (stack.empty() && root == nullptr) {
      root = CreateMenu();
      stack.push_back(root);
    } else if (pending != nullptr) {
      stack.push_back(pending);
      pending = nullptr;
    } else {
      error = L"BEGIN without POPUP";
      return false;
    }
    return true;
  }
  if (keyword == L"END" || keyword == L"}") {
    if (stack.empty()) {
      error = L"END without BEGIN";
      return false;
    }
    // Popping the root leaves the stack empty, so any later item fails with "item after the last
    // END".
    stack.pop_back();
    return true;
  }
  // Until the first BEGIN, each line must be a header. Spaces pad the line so that MENU counts as
  // a whole word even at the start or end of it.
  if (root == nullptr) {
    // The header: "<name> MENU" (or MENUEX), possibly with memory options after it.
    std::wstring upper = L" " + Upper(line) + L" ";
    for (wchar_t& c : upper) if (c == L'\t') c = L' ';
    if (upper.find(L" MENU ") != std::wstring::npos || upper.find(L" MENUEX ") != std::wstring::npos) return true;
    error = L"expected MENU";
    return false;
  }
  if (stack.empty() || pending != nullptr) {
    error = pending != nullptr ? L"POPUP without BEGIN" : L"item after the last END";
    return false;
  }
  HMENU menu = stack.back();
  MenuItem item;
  if (keyword == L"POPUP") {
    if (!TakeQuoted(rest, item.text)) {
      error = L"POPUP without its text";
      return false;
    }
    std::vector<std::wstring> options = SplitCommas(rest);
    // This drops whatever stands between the closing quote and the first comma. For a POPUP that
    // is normally empty.
    options.erase(options.begin());
    if (!OptionFlags(options, item.flags, error)) return false;
    item.flags |= MF_POPUP;
    // The submenu belongs to the item copied into `menu`. That way DestroyMenu(root) frees it even
    // if its BEGIN never comes.
    item.submenu = CreatePopupMenu();
    pending = item.submenu;
    menu->items.push_back(item);
    return true;
  }
  if (keyword != L"MENUITEM") {
    error = L"unknown statement " + keyword;
    return false;
  }
  if (Upper(Trim(rest)) == L"SEPARATOR") {
    item.flags = MF_SEPARATOR;
    menu->items.push_back(item);
    return true;
  }
  if (!TakeQuoted(rest, item.text)) {
    error = L"MENUITEM without its text";
    return false;
  }
  std::vector<std::wstring> parts = SplitCommas(rest);
  // Nothing may stand between the quote and the first comma, and the id must follow it. `MENUITEM
  // "x"` alone is rejected.
  if (parts.size() < 2 || !parts[0].empty() || parts[1].empty()) {
    error = L"MENUITEM without its id";
    return false;
  }
  wchar_t* end = nullptr;
  // Base 0 takes decimal, 0x hex or a leading 0 as octal. Symbolic names leave `end` on their
  // first letter and give "bad id".
  unsigned long id = std::wcstoul(parts[1].c_str(), &end, 0);
  if (end == nullptr || *end != L'\0') {
    error = L"bad id " + parts[1];
    return false;
  }
  item.id = id;
  // Options after the id, such as GRAYED or CHECKED, are parsed from the parts after it.
  if (!OptionFlags(std::vector<std::wstring>(parts.begin() + 2, parts.end()), item.flags, error)) return false;
  menu->items.push_back(item);
  return true;
}

bool Choosable(HMENU menu, UINT id) {
  // An id found nowhere in the tree, or found on a grayed or inactive item, can't be chosen.
  const MenuItem* item = FindMenuCommand(menu, id);
  return item != nullptr && !(item->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace

PopupMenuHook SetPopupMenuHook(PopupMenuHook hook) {
  // The previous hook is moved out before the new one is installed, so a caller can put it back
  // later. An empty hook sends tracking to the window system.
  PopupMenuHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

const MenuItem* FindMenuCommand(HMENU menu, UINT id) { return Locate(menu, id, MF_BYCOMMAND); }

HMENU ParseMenuTemplate(const std::wstring& text, const std::wstring& resourceName, std::wstring& error) {
  std::vector<HMENU> stack;
  HMENU root = nullptr;
  HMENU pending = nullptr;
  int number = 0;
  size_t start = 0;
  // Looping while start <= size handles a last line with no newline. That pass sets start past the
  // end, which stops the loop.
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    start = end == std::wstring::npos ? text.size() + 1 : end + 1;
    // Every line counts, blank and comment lines included, so the number in an error matches the
    // text.
    ++number;
    size_t comment = line.find(L"//");
    // A line is cut at // only when no quote comes before it, so `"a//b"` stays whole.
    if (comment != std::wstring::npos && line.find(L'"') > comment) line = line.substr(0, comment);
    line = Trim(line);
    if (line.empty()) continue;
    std::wstring what;
    if (!ParseLine(line, stack, root, pending, what)) {
      error = resourceName + L" line " + std::to_wstring(number) + L": " + what;
      // This frees the whole partly built tree, popups waiting for BEGIN included. When no root
      // was made, DestroyMenu just returns FALSE.
      DestroyMenu(root);
      return nullptr;
    }
  }
  // Text with no BEGIN at all, or with an unclosed block, is reported at its last line.
  if (root == nullptr || !stack.empty()) {
    error = resourceName + L" line " + std::to_wstring(number) + L": missing END";
    DestroyMenu(root);
    return nullptr;
  }
  return root;
}

}  // namespace amui

// Both give a new empty menu, which the caller owns until DestroyMenu.
HMENU CreateMenu() { return new MenuData; }
HMENU CreatePopupMenu() { return new MenuData; }

BOOL DestroyMenu(HMENU menu) {
  if (menu == nullptr) return FALSE;
  for (MenuItem& item : menu->items) {
    // Submenus are owned, so they are freed before their parent.
    if (item.flags & MF_POPUP) DestroyMenu(item.submenu);
  }
  delete menu;
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  // Integer names become decimal text, so MAKEINTRESOURCE(128) is traced as MENU/128.
  std::wstring resourceName = L"MENU/" + (IS_INTRESOURCE(name) ? std::to_wstring(LOWORD(reinterpret_cast<ULONG_PTR>(name)))
                                                                : std::wstring(name));
  HRSRC resource = FindResourceW(module, name, L"MENU");
  if (resource == nullptr) {
    amwin::TraceError(L"menu: %s: not found\n", resourceName.c_str());
    return nullptr;
  }
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  // The resource is read as UTF-8 of exactly its stated size.
  std::wstring text = amwin::FromUtf8(std::string_view(bytes, SizeofResource(module, resource)));
  std::wstring error;
  HMENU menu = amui::ParseMenuTemplate(text, resourceName, error);
  if (menu == nullptr) amwin::TraceError(L"menu: %s\n", error.c_str());
  return menu;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  // The submenu stays owned by its parent item and must not be destroyed by the caller.
  return (item.flags & MF_POPUP) ? item.submenu : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (menu == nullptr) return FALSE;
  amui::PopupMenuRequest request{menu, POINT{x, y}, owner, flags};
  UINT chosen = 0;
  if (amui::Hook()) {
    chosen = amui::Hook()(request);
  } else if (amui::WindowSystem* system = amui::GetWindowSystem()) {
    chosen = system->TrackPopupMenu(menu, request.screen, owner);
  }
  // The hook or window system may return any id. One that is unknown, grayed or disabled becomes
  // 0, as if nothing was chosen.
  if (chosen != 0 && !amui::Choosable(menu, chosen)) chosen = 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // WM_COMMAND is posted to the owner only when it is a live window. With TPM_RETURNCMD nothing is
  // posted.
  if (chosen != 0 && amui::IsLiveWindow(owner)) amui::Post(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen != 0;
}

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  struct Release {
    void operator()(CMenu* wrapper) const {
      // Detaching first leaves ~CMenu nothing to destroy, so the borrowed menu outlives its
      // wrapper.
      wrapper->Detach();  // borrowed
      delete wrapper;
    }
  };
  static std::map<HMENU, std::unique_ptr<CMenu, Release>> wrappers;
  // Each handle keeps one wrapper for the life of the process. m_hMenu is set again on every call
  // in case the caller detached it.
  auto& slot = wrappers[menu];
  if (!slot) slot.reset(new CMenu);
  slot->m_hMenu = menu;
  return slot.get();
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))); }
BOOL CMenu::LoadMenu(LPCTSTR name) { return Attach(LoadMenuW(AfxGetResourceHandle(), name)); }

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detaching before destroying leaves m_hMenu null, so a second call returns FALSE.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::Attach(HMENU menu) {
  if (menu == nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  // Position -1 by position is clamped to the item count, so the item is appended.
  return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
  if (m_hMenu == nullptr) return FALSE;
  MenuItem item;
  // Only state and kind bits are stored, so MF_BYPOSITION never lands in the item.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  item.text = text != nullptr ? text : L"";
  // For a popup, `id` carries the submenu handle. The item then owns it, and DestroyMenu frees it.
  if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(id);
  else item.id = id;
  HMENU target = m_hMenu;
  size_t at = m_hMenu->items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<size_t>(position, m_hMenu->items.size());
  } else if (position != static_cast<UINT>(-1)) {
    MenuItem* before = amui::Locate(m_hMenu, position, MF_BYCOMMAND, &target);
    if (before == nullptr) return FALSE;
    at = static_cast<size_t>(before - target->items.data());
  }
  target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
  HMENU owner = nullptr;
  MenuItem* item = amui::Locate(m_hMenu, position, flags, &owner);
  if (item == nullptr) return FALSE;
  // The submenu of a removed popup is not destroyed and stays with the caller.
  owner->items.erase(owner->items.begin() + (item - owner->items.data()));
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  HMENU owner = nullptr;
  MenuItem* item = amui::Locate(m_hMenu, position, flags, &owner);
  if (item == nullptr) return FALSE;
  // The submenu is freed while `item` still points into the vector, before the erase invalidates
  // it.
  if (item->flags & MF_POPUP) ::DestroyMenu(item->submenu);
  owner->items.erase(owner->items.begin() + (item - owner->items.data()));
  return TRUE;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  // Only MF_BYPOSITION in `check` guides the lookup. The previous MF_CHECKED bit is returned, or
  // -1 when no item is found.
  MenuItem* entry = amui::Locate(m_hMenu, item, check & MF_BYPOSITION);
  if (entry == nullptr) return static_cast<UINT>(-1);
  UINT previous = entry->flags & MF_CHECKED;
  entry->flags = (entry->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  MenuItem* entry = amui::Locate(m_hMenu, item, enable & MF_BYPOSITION);
  if (entry == nullptr) return static_cast<UINT>(-1);
  UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
  // Only the grayed and disabled bits change; the checked and kind bits stay.
  entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const MenuItem* entry = amui::Locate(m_hMenu, item, flags);
  if (entry == nullptr) return static_cast<UINT>(-1);
  // A popup's state packs its submenu's item count above bit 8. A grayed popup with 3 items gives
  // 0x300 | 0x10 | 0x1 = 0x311.
  if (entry->flags & MF_POPUP) return MF_POPUP | (static_cast<UINT>(entry->submenu->items.size()) << 8) | (entry->flags & 0xFFu);
  return entry->flags;
}

int CMenu::GetMenuItemCount() const { return m_hMenu != nullptr ? static_cast<int>(m_hMenu->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  if (m_hMenu == nullptr || position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const MenuItem& item = m_hMenu->items[static_cast<size_t>(position)];
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  // Popups give -1 and separators 0.
  return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const MenuItem* entry = amui::Locate(m_hMenu, item, flags);
  // An item that isn't found gives empty text and a length of 0.
  text = entry != nullptr ? entry->text.c_str() : L"";
  return text.GetLength();
}

// The wrapper belongs to FromHandle's map. It is null when the position holds no popup.
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : nullptr, rect);
}
