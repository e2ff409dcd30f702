// Menus without a display: MENU templates (a bad line named with resource and line), items changed in code,
// and popup menus tracked through the hook: returned, posted to the owner, or refused for a disabled item.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/tests/UiFixture.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Template 120 in the fixture bundle must hold one top-level popup with five items. The checks
// below read that popup by position and by command id.
TEST(Menu, TemplatesFromTheBundle) {
  // LoadMenuW gives nullptr for an id the bundle lacks, which the last step checks with 121.
  HMENU menu = LoadMenuW(UiFixtureBundle(), MAKEINTRESOURCEW(120));
  ASSERT_NE(menu, nullptr);
  CMenu bar;
  bar.Attach(menu);
  ASSERT_EQ(bar.GetMenuItemCount(), 1);
  CMenu* list = bar.GetSubMenu(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetMenuItemCount(), 5);
  EXPECT_EQ(list->GetMenuItemID(0), 1201u);
  EXPECT_EQ(list->GetMenuItemID(2), 0u);               // separator
  // GetMenuItemID gives 0 for a separator and UINT(-1) for an item that opens a submenu, not the
  // submenu's own ids.
  EXPECT_EQ(list->GetMenuItemID(4), UINT(-1));         // submenu
  EXPECT_EQ(list->GetMenuState(1202, MF_BYCOMMAND), MF_GRAYED);
  // 0x4B3 is 1203 in hex. A lookup by command only compares values, so either spelling finds the
  // checked item.
  EXPECT_EQ(list->GetMenuState(0x4B3, MF_BYCOMMAND), MF_CHECKED);
  CString text;
  list->GetMenuString(3, text, MF_BYPOSITION);
  EXPECT_EQ(text, CString(L"Show &all\tCtrl+A"));
  // A lookup by command from the bar goes down into nested popups: 1212 sits two levels below the
  // bar, yet the bar finds it.
  bar.GetMenuString(1212, text, MF_BYCOMMAND);         // found in the nested submenu
  EXPECT_EQ(text, CString(L"By \"type\""));
  bar.DestroyMenu();
  EXPECT_EQ(LoadMenuW(UiFixtureBundle(), MAKEINTRESOURCEW(121)), nullptr);
}

// Each case must make the parser return nullptr and fill `error` with the name passed in
// ("MENU/1"), a 1-based line number and the reason.
TEST(Menu, ABadTemplateLineIsNamed) {
  struct Case {
    const wchar_t* text;
    const wchar_t* error;
  };
  const Case cases[] = {
      {L"1 MENU\nBEGIN\n  MENUITEM \"Open\"\nEND", L"MENU/1 line 3: MENUITEM without its id"},
      {L"1 MENU\nBEGIN\n  MENUITEM \"Open\", 5, BOLD\nEND", L"MENU/1 line 3: unknown option BOLD"},
      {L"1 MENU\nBEGIN\n  POPUP File\nEND", L"MENU/1 line 3: POPUP without its text"},
      {L"1 MENU\nBEGIN\n  BEGIN\nEND", L"MENU/1 line 3: BEGIN without POPUP"},
      {L"1 MENU\nBEGIN\n  POPUP \"File\"\n  BEGIN\n  MENUITEM \"x\", 2\nEND\n", L"MENU/1 line 7: missing END"},
      {L"1 MENU\nBEGIN\n  MENUITEM \"x\", two\nEND", L"MENU/1 line 3: bad id two"},
      {L"1 DIALOG\nBEGIN\nEND", L"MENU/1 line 1: expected MENU"},
  };
  for (const Case& c : cases) {
    std::wstring error;
    EXPECT_EQ(amui::ParseMenuTemplate(c.text, L"MENU/1", error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

// The popup is built in code, so positions and ids come only from the calls below.
TEST(Menu, ItemsChangedInCode) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 10, L"&Open");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 30, L"E&xit");
  // Inserting by command puts the new item before id 30. The order becomes Open(0), separator(1),
  // Save(2), Exit(3), so position 2 now holds 20.
  EXPECT_TRUE(menu.InsertMenu(30, MF_BYCOMMAND | MF_STRING, 20, L"&Save"));  // before Exit
  EXPECT_EQ(menu.GetMenuItemID(2), 20u);
  // CheckMenuItem and EnableMenuItem return the state before the change, so the second call
  // returns the MF_CHECKED set by the first.
  EXPECT_EQ(menu.CheckMenuItem(20, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(menu.CheckMenuItem(20, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(menu.EnableMenuItem(10, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND), MF_GRAYED);
  // An id not in the menu gives UINT(-1) rather than a state.
  EXPECT_EQ(menu.CheckMenuItem(99, MF_CHECKED), UINT(-1));
  // Position 1 is the separator; removing it leaves Open, Save and Exit.
  EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
  EXPECT_EQ(menu.GetMenuItemCount(), 3);
  EXPECT_FALSE(menu.RemoveMenu(99, MF_BYCOMMAND));
  menu.DestroyMenu();
}

// Popup window that records the id of each WM_COMMAND it receives, then passes the message on
// unchanged.
class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"MenuOwner", L"", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0); }
  std::vector<UINT> commands;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The hook stands in for the user: it records each request and returns `answer` as the chosen id.
// `answer` is captured by reference, so each assignment sets the next choice.
TEST(Menu, PopupChoicesReturnedPostedOrRefused) {
  CMenu menu;
  menu.Attach(LoadMenuW(UiFixtureBundle(), MAKEINTRESOURCEW(120)));
  CMenu* list = menu.GetSubMenu(0);
  Owner owner;
  std::vector<amui::PopupMenuRequest> requests;
  UINT answer = 0;
  amui::SetPopupMenuHook([&](const amui::PopupMenuRequest& r) {
    requests.push_back(r);
    return answer;
  });
  answer = 1211;
  // With TPM_RETURNCMD the chosen id comes back as the result, and the request carries the menu,
  // owner and screen point given.
  EXPECT_EQ(list->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 50, &owner), 1211);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].menu, list->m_hMenu);
  EXPECT_EQ(requests[0].owner, owner.m_hWnd);
  EXPECT_EQ(requests[0].screen.x, 40);
  EXPECT_EQ(requests[0].screen.y, 50);
  answer = 1202;  // grayed: no choice
  // The hook picks 1202, which the template grays, so tracking returns 0 as if nothing were
  // chosen.
  EXPECT_EQ(list->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0);
  answer = 9999;  // not in the menu
  EXPECT_EQ(list->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0);
  answer = 1201;
  // Without TPM_RETURNCMD a choice returns nonzero and queues WM_COMMAND to the owner. The owner
  // sees it only after DeliverPostedMessages.
  EXPECT_TRUE(list->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner));
  EXPECT_TRUE(owner.commands.empty());  // posted, not sent
  amui::DeliverPostedMessages();
  EXPECT_EQ(owner.commands, std::vector<UINT>{1201});
  answer = 0;
  // A hook answer of 0 means the menu was dismissed: FALSE, and nothing is posted.
  EXPECT_FALSE(list->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner));
  // The hook captures this test's locals by reference, so it is removed before they go out of
  // scope.
  amui::SetPopupMenuHook(nullptr);
  menu.DestroyMenu();
}

}  // namespace AM_UNITY_ID
}  // namespace
