// Edits on a real display: a text limit that holds back only what the user types or pastes, never the text the
// program set; a digits-only edit that refuses every other character typed or pasted; the edit part of a combo
// box, whose Up and Down step the box's items; and a drop-down's list, where every pick is a choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/wx/WxWatch.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

constexpr int kEditId = 1001;
constexpr int kComboId = 77;

// What the display's widget shows, beside what the layer holds.
std::wstring Shown(const CEdit& edit) {
  auto* text = dynamic_cast<wxTextCtrl*>(amui::PeerWindow(edit.GetSafeHwnd()));
  return text != nullptr ? text->GetValue().ToStdWstring() : L"<no widget>";
}

std::wstring Held(const CEdit& edit) {
  CString text;
  edit.GetWindowText(text);
  return text.GetString();
}

// A limit of 5 with text set before or after it: the program's text stays whole, however long; what the user
// types or pastes stops at the limit, counting the selection it replaces as free room.
TEST(EditGui, TheLimitHoldsBackTypingAndPastingOnly) {
  struct Case {
    const char* name;
    const wchar_t* set;  // by the program
    bool limitFirst;
    UINT before;       // a key before the input: VK_END, or 'A' for Ctrl+A
    const char* typed;
    const wchar_t* pasted;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"long text set after the limit", L"4294967295", true, 0, "", nullptr, L"4294967295"},
      {"long text set before the limit", L"4294967295", false, 0, "", nullptr, L"4294967295"},
      {"typing into an empty box", L"", true, 0, "1234567", nullptr, L"12345"},
      {"typing onto a box already past the limit", L"4294967295", true, VK_END, "1", nullptr, L"4294967295"},
      {"typing over the whole long text", L"4294967295", true, 'A', "8", nullptr, L"8"},
      {"pasting more than the room left", L"12", true, VK_END, "", L"345678", L"12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::RecordingParent parent(300, 120, L"Ports");
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 150, 34}, &parent,
                            kEditId));
    if (c.limitFirst) edit.SetLimitText(5);
    edit.SetWindowText(c.set);
    if (!c.limitFirst) edit.SetLimitText(5);
    uitest::Pump();
    edit.SetFocus();
    uitest::Pump();
    wxUIActionSimulator sim;
    if (c.before == 'A') sim.Char('a', wxMOD_CONTROL);
    else if (c.before != 0) uitest::Key(c.before);
    uitest::Type(c.typed);
    if (c.pasted != nullptr) {
      ASSERT_TRUE(amui::SetClipboardText(c.pasted));
      sim.Char('v', wxMOD_CONTROL);
      uitest::WaitFor([&] { return Shown(edit) != c.set; }, 2000);
    }
    uitest::Pump();
    EXPECT_EQ(Shown(edit), c.expected);
    EXPECT_EQ(Held(edit), c.expected);
    if (c.set[0] != L'\0' && c.before == 0) uitest::Screenshot(&parent, "edit-long-text-kept");
  }
}

// A digits-only edit (ES_NUMBER): typed characters other than 0-9 are refused one by one, a paste holding any of
// them is refused whole, a paste of digits goes in; the program's own text is shown as it was set; the limit
// still holds what the user adds.
TEST(EditGui, ADigitsOnlyEditRefusesEverythingButDigits) {
  struct Case {
    const char* name;
    const wchar_t* set;  // by the program
    bool selectAll;      // Ctrl+A first, else the caret at the end
    const char* typed;
    const wchar_t* pasted;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"a sign, letters and a space typed among digits", L"", false, "-5a 7+", nullptr, L"57"},
      {"a negative number pasted", L"12", false, "", L"-5", L"12"},
      {"a number with a letter pasted", L"", false, "", L"4o2", L""},
      {"digits pasted", L"1", false, "", L"42", L"142"},
      {"digits typed past the limit", L"", false, "1234567", nullptr, L"12345"},
      {"a sign and a letter typed over the whole text", L"123", true, "-x", nullptr, L"123"},
      {"a negative number pasted over the whole text", L"123", true, "", L"-5", L"123"},
      {"a digit typed over the whole text", L"123", true, "-x4", nullptr, L"4"},
      {"text set by the program", L"-3x", false, "", nullptr, L"-3x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::RecordingParent parent(300, 120, L"Ports");
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, RECT{10, 10, 150, 34},
                            &parent, kEditId));
    edit.SetLimitText(5);
    edit.SetWindowText(c.set);
    uitest::Pump();
    edit.SetFocus();
    uitest::Pump();
    if (c.selectAll)
      uitest::CtrlKey('a');
    else
      uitest::Key(VK_END);
    uitest::Type(c.typed);
    if (c.pasted != nullptr) {
      ASSERT_TRUE(amui::SetClipboardText(c.pasted));
      uitest::CtrlKey('v');
    }
    uitest::Pump();
    EXPECT_EQ(Shown(edit), c.expected);
    EXPECT_EQ(Held(edit), c.expected);
    if (c.typed[0] == '-') uitest::Screenshot(&parent, "edit-digits-only-typed");
  }
}

// A drop-down of either kind dropped by the pointer (or by the program, then clicked): picking the item it
// already shows, with Return or a click, is a choice as much as picking another (CBN_SELENDOK, never
// CBN_SELENDCANCEL); Escape closes it without one.
TEST(EditGui, EveryPickInADroppedListIsAChoice) {
  struct Case {
    DWORD style;
    int pick;  // 0 Return, 1 a click on the first item, 2 Escape
    int selected;
    int chosen;
    bool byProgram;  // dropped with CB_SHOWDROPDOWN, not the pointer
  };
  const Case cases[] = {{CBS_DROPDOWNLIST, 0, 0, 0, false}, {CBS_DROPDOWNLIST, 1, 0, 0, false},
                        {CBS_DROPDOWN, 0, 0, 0, false},     {CBS_DROPDOWN, 1, 0, 0, false},
                        {CBS_DROPDOWNLIST, 2, 0, 0, false}, {CBS_DROPDOWNLIST, 0, 1, 1, false},
                        {CBS_DROPDOWNLIST, 1, 0, 0, true},  {CBS_DROPDOWN, 1, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " pick " << c.pick << " on " << c.selected << " by program " << c.byProgram);
    uitest::RecordingParent parent(300, 200, L"Servers");
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | c.style, RECT{10, 10, 160, 120}, &parent, kComboId));
    for (const wchar_t* item : {L"a", L"b", L"c"}) combo.AddString(item);
    combo.SetCurSel(c.selected);
    uitest::Pump();
    if (c.byProgram) {
      combo.SetFocus();
      combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
    } else {
      uitest::PointerClick(combo.GetSafeHwnd(), 140, 8);  // the arrow
    }
    RECT open{};
    ASSERT_TRUE(uitest::WaitFor([&] { return amui::DroppedListRect(combo.GetSafeHwnd(), open); }));
    ASSERT_TRUE(uitest::WaitFor([&] { return combo.SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    uitest::Pump(300);
    if (c.style == CBS_DROPDOWNLIST && c.pick == 1) uitest::Screenshot(&parent, "combo-dropped-by-pointer");
    parent.Clear();
    if (c.pick == 1) {
      wxUIActionSimulator sim;
      amui::DroppedListRect(combo.GetSafeHwnd(), open);
      sim.MouseMove(open.left + 20, open.top + 12);
      uitest::Pump(100);
      sim.MouseClick();
    } else {
      uitest::Key(c.pick == 0 ? VK_RETURN : VK_ESCAPE);
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return parent.Commands(CBN_CLOSEUP, kComboId) == 1; }));
    EXPECT_EQ(combo.GetCurSel(), c.chosen);
    EXPECT_EQ(parent.Commands(CBN_SELENDOK, kComboId), c.pick == 2 ? 0 : 1);
    EXPECT_EQ(parent.Commands(CBN_SELENDCANCEL, kComboId), c.pick == 2 ? 1 : 0);
  }
}

// An edit laid over a drop-down list's field as its edit part (the list owns it): Up and Down in the edit choose
// the previous or next item, which the edit then shows, selected; the parent hears CBN_SELCHANGE; the keys stop
// at the list's ends, where the edit keeps its text.
TEST(EditGui, UpAndDownInAComboBoxsEditPartStepItsItems) {
  struct Case {
    int selected;
    UINT key;
    int chosen;
    int changes;
    const wchar_t* shown;
  };
  const Case cases[] = {{1, VK_DOWN, 2, 1, L"c"}, {1, VK_UP, 0, 1, L"a"}, {2, VK_DOWN, 2, 0, L"typed"},
                        {0, VK_UP, 0, 0, L"typed"}, {-1, VK_DOWN, 0, 1, L"a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << " " << c.key);
    uitest::RecordingParent parent(300, 160, L"Servers");
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 160, 120}, &parent, kComboId));
    for (const wchar_t* item : {L"a", L"b", L"c"}) combo.AddString(item);
    combo.SetCurSel(c.selected);
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, RECT{10, 10, 140, 34}, &parent, kEditId));
    edit.SetOwner(&combo);
    edit.SetWindowText(L"typed");
    uitest::Pump();
    edit.SetFocus();
    uitest::Pump();
    parent.Clear();
    uitest::Key(c.key);
    uitest::Pump();
    EXPECT_EQ(combo.GetCurSel(), c.chosen);
    EXPECT_EQ(parent.Commands(CBN_SELCHANGE, kComboId), c.changes);
    EXPECT_EQ(Shown(edit), c.shown);
    EXPECT_EQ(Held(edit), c.shown);
    int from = 0, to = 0;
    edit.GetSel(from, to);
    if (c.changes > 0) {
      EXPECT_EQ(to - from, 1) << "the item's text is selected";
    }
    EXPECT_EQ(uitest::Focused(&parent, kEditId), true) << "the focus stays in the edit";
    if (c.selected == 1 && c.key == VK_DOWN) uitest::Screenshot(&parent, "combo-edit-part-down");
  }
}

}  // namespace
