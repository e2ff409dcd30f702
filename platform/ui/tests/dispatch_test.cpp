// The window layer without a display: reflection and message-map dispatch, posted order, registered
// messages, dialog templates, data exchange and the focus and dialog keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/tests/UiFixture.h"
#include "platform/win/Utf8.h"

namespace {

// Shared by every handler below, which append to it in the order they run, so the entries show
// dispatch order (a reflecting button logs before the parent). Each test clears it just before the
// action under test.
std::vector<std::string> g_log;

// A button that handles its own click first; whether the parent still hears of it is the case under test.
class ReflectingButton : public CButton {
 public:
  // passOn TRUE makes OnClickedEx return FALSE, so the parent's map hears the click too; FALSE
  // keeps it at the button.
  explicit ReflectingButton(BOOL passOn) : m_passOn(passOn) {}
  BOOL m_passOn;

 protected:
  // The ON_CONTROL_REFLECT_EX return decides whether BN_CLICKED still goes on to the parent's
  // ON_BN_CLICKED. With m_passOn TRUE the log becomes {"button", "parent"}.
  BOOL OnClickedEx() {
    g_log.push_back("button");
    return !m_passOn;  // FALSE: the parent is told too
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedEx)
END_MESSAGE_MAP()

class PlainReflectButton : public CButton {
 protected:
  // Plain reflection returns nothing, and the table expects only "plain": the parent's
  // ON_BN_CLICKED(10) does not run once the button has handled it.
  void OnClicked() { g_log.push_back("plain"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlainReflectButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

const UINT WM_TEST_REGISTERED = RegisterWindowMessageW(L"uiTestRegistered");

// The constructor creates the window at once, so each test gets a live top-level HWND. The map
// routes ids 10 to 12, WM_USER + 5, the registered message and DTN_DATETIMECHANGE from id 13 to
// the handlers below.
class Parent : public CWnd {
 public:
  Parent() { CreateEx(0, L"TestParent", L"parent", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0); }
  // (wParam, lParam) of each WM_USER + 5 in arrival order, whether it was sent or posted.
  std::vector<std::pair<UINT, LPARAM>> posted;

 protected:
  void OnButton() { g_log.push_back("parent"); }
  LRESULT OnUser(WPARAM w, LPARAM l) {
    posted.emplace_back(static_cast<UINT>(w), l);
    return 0;
  }
  // Returns 7 so the test can see SendMessage hand back the handler's own LRESULT.
  LRESULT OnRegistered(WPARAM w, LPARAM) {
    g_log.push_back("registered " + std::to_string(w));
    return 7;
  }
  // The 5 stored here is what NotifyParent returns to the child's caller.
  void OnNotifyChange(NMHDR* header, LRESULT* result) {
    g_log.push_back("notify " + std::to_string(header->idFrom));
    *result = 5;
  }
  DECLARE_MESSAGE_MAP()
};

// ReflectionTable uses id 10 and DisabledButtonSendsNothing id 11. A click that got through from
// either would log "parent".
BEGIN_MESSAGE_MAP(Parent, CWnd)
  ON_BN_CLICKED(10, OnButton)
  ON_BN_CLICKED(11, OnButton)
  ON_BN_CLICKED(12, OnButton)
  ON_MESSAGE(WM_USER + 5, OnUser)
  ON_REGISTERED_MESSAGE(WM_TEST_REGISTERED, OnRegistered)
  ON_NOTIFY(DTN_DATETIMECHANGE, 13, OnNotifyChange)
END_MESSAGE_MAP()

TEST(Dispatch, ReflectionTable) {
  struct Case {
    const char* name;
    int kind;  // 0 reflect _EX returning FALSE, 1 reflect _EX returning TRUE, 2 plain reflect, 3 none
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"reflected and passed on", 0, {"button", "parent"}},
      {"reflected and kept", 1, {"button"}},
      {"plain reflection keeps it", 2, {"plain"}},
      {"not reflected", 3, {"parent"}},
  };
  // Each case builds a fresh parent and all four button objects but creates only the chosen one.
  // The window and log from one case cannot reach the next, since everything goes out of scope per
  // iteration.
  for (const Case& c : cases) {
    Parent parent;
    ReflectingButton passOn(TRUE), keep(FALSE);
    PlainReflectButton plain;
    CButton none;
    CButton* button = c.kind == 0 ? static_cast<CButton*>(&passOn)
                      : c.kind == 1 ? static_cast<CButton*>(&keep)
                      : c.kind == 2 ? static_cast<CButton*>(&plain)
                                    : &none;
    ASSERT_TRUE(button->Create(L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{0, 0, 50, 20}, &parent, 10));
    g_log.clear();
    // InputClick drives a whole click through the layer. g_log then holds exactly the handlers
    // that ran.
    amui::InputClick(button->m_hWnd);
    EXPECT_EQ(g_log, c.expected) << c.name;
  }
}

TEST(Dispatch, DisabledButtonSendsNothing) {
  Parent parent;
  CButton button;
  button.Create(L"Go", WS_CHILD | WS_VISIBLE | WS_DISABLED, RECT{0, 0, 50, 20}, &parent, 11);
  g_log.clear();
  amui::InputClick(button.m_hWnd);
  EXPECT_TRUE(g_log.empty());
}

// The five posted messages wait in the queue until DeliverPostedMessages, while SendMessage runs
// OnUser at once. So 99 lands at posted[0], and the posted ones follow at indexes 1 to 5 with
// wParam 0 to 4.
TEST(Dispatch, PostedMessagesKeepTheirOrderAndSentOnesComeAtOnce) {
  Parent parent;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(parent.PostMessage(WM_USER + 5, static_cast<WPARAM>(i), i * 10));
  }
  EXPECT_TRUE(parent.posted.empty());
  parent.SendMessage(WM_USER + 5, 99, 0);
  ASSERT_EQ(parent.posted.size(), 1u);
  EXPECT_EQ(amui::DeliverPostedMessages(), 5);
  ASSERT_EQ(parent.posted.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(parent.posted[static_cast<size_t>(i) + 1].first, static_cast<UINT>(i));
  }
  // A message posted to a window that is gone is dropped.
  HWND gone = nullptr;
  {
    // other is destroyed at the end of this scope while its message is still queued. The delivery
    // count of 0 below shows the dropped message is not counted.
    Parent other;
    other.PostMessage(WM_USER + 5, 1, 1);
    gone = other.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(amui::DeliverPostedMessages(), 0);
}

// Ids are at least 0xC000, and the same for names differing only in letter case. The empty name
// and a null name both give 0.
TEST(Dispatch, RegisteredMessagesOneIdPerName) {
  UINT a = RegisterWindowMessageW(L"WM_LINK_CLICKED");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(L"WM_LINK_CLICKED"), a);
  EXPECT_EQ(RegisterWindowMessageW(L"wm_link_clicked"), a);
  EXPECT_EQ(RegisterWindowMessageW(L"\u00dcBERSICHT_GE\u00c4NDERT"),
            RegisterWindowMessageW(L"\u00fcbersicht_ge\u00e4ndert"))
      << "beyond ASCII too, whatever the host's locale";
  EXPECT_NE(RegisterWindowMessageW(L"amMonitorDLLTrueSourceMoreInfo"), a);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  Parent parent;
  g_log.clear();
  EXPECT_EQ(parent.SendMessage(WM_TEST_REGISTERED, 3, 0), 7);
  EXPECT_EQ(g_log, std::vector<std::string>{"registered 3"});
}

// Only header.code is filled in, yet the parent logs "notify 13". NotifyParent therefore takes
// idFrom from the child's id 13 before dispatching to ON_NOTIFY.
TEST(Dispatch, NotificationsReachTheParentWithTheirResult) {
  Parent parent;
  CWnd child;
  child.Create(L"Static", L"", WS_CHILD, RECT{0, 0, 10, 10}, &parent, 13);
  NMHDR header{};
  header.code = DTN_DATETIMECHANGE;
  g_log.clear();
  EXPECT_EQ(amui::NotifyParent(child.m_hWnd, &header), 5);
  EXPECT_EQ(g_log, std::vector<std::string>{"notify 13"});
}

// A window keeps the big and small icon it is given (borrowed: the caller frees them), each call giving back
// the icon it replaces; the small icon asked as ICON_SMALL2 falls back to the big one.
TEST(Dispatch, WindowIconsBigAndSmall) {
  Parent parent;
  ImageData big, small;
  EXPECT_EQ(parent.GetIcon(TRUE), nullptr);
  EXPECT_EQ(parent.SetIcon(&big, TRUE), nullptr);
  EXPECT_EQ(parent.GetIcon(TRUE), &big);
  EXPECT_EQ(parent.GetIcon(FALSE), nullptr);
  EXPECT_EQ(parent.SendMessage(WM_GETICON, ICON_SMALL2), reinterpret_cast<LRESULT>(&big));
  EXPECT_EQ(parent.SetIcon(&small, FALSE), nullptr);
  EXPECT_EQ(parent.SendMessage(WM_GETICON, ICON_SMALL2), reinterpret_cast<LRESULT>(&small));
  // Setting the big slot to &small returns the old &big, leaving both slots at &small. Clearing
  // the small slot next returns &small and leaves the big one untouched.
  EXPECT_EQ(parent.SetIcon(&small, TRUE), &big);
  EXPECT_EQ(parent.SetIcon(nullptr, FALSE), &small);
  EXPECT_EQ(parent.GetIcon(TRUE), &small);
  EXPECT_EQ(parent.GetIcon(FALSE), nullptr);
  // 7 is none of ICON_SMALL, ICON_BIG or ICON_SMALL2: nothing is stored and 0 comes back.
  EXPECT_EQ(parent.SendMessage(WM_SETICON, 7, reinterpret_cast<LPARAM>(&big)), 0);  // no such icon
  EXPECT_EQ(parent.SendMessage(WM_GETICON, 7), 0);
}

// Covers a CAPTION with doubled quotes unescaped to one, and IDC_STATIC turning into id -1 with
// class Static. It also covers a CONTROL whose coordinates continue on the next line (y 25 is read
// from it), and DEFPUSHBUTTON setting BS_DEFPUSHBUTTON.
TEST(Templates, ParsesStatementsStylesAndIds) {
  std::wstring text =
      L"7 DIALOGEX 0, 0, 100, 50\n"
      L"STYLE DS_SETFONT | WS_POPUP | WS_CAPTION\n"
      L"CAPTION \"Say \"\"hi\"\"\"\n"
      L"FONT 8, \"Tahoma\", 400, 0, 0x1\n"
      L"BEGIN\n"
      L"  LTEXT \"&Name:\",IDC_STATIC,7,9,40,8\n"
      L"  EDITTEXT 1001,50,7,40,14,ES_AUTOHSCROLL | NOT WS_BORDER\n"
      L"  CONTROL \"\",1092,\"SysDateTimePick32\",DTS_RIGHTALIGN | WS_TABSTOP,\n"
      L"          7,25,80,14\n"
      L"  DEFPUSHBUTTON \"OK\",IDOK,50,30,40,14\n"
      L"END\n";
  amui::DialogTemplate t;
  std::wstring error;
  ASSERT_TRUE(amui::ParseDialogTemplate(text, L"DIALOG/7", t, error)) << amwin::ToUtf8(error);
  EXPECT_EQ(t.caption, L"Say \"hi\"");
  EXPECT_EQ(t.fontFace, L"Tahoma");
  EXPECT_EQ(t.style, DS_SETFONT | WS_POPUP | WS_CAPTION);
  ASSERT_EQ(t.items.size(), 4u);
  EXPECT_EQ(t.items[0].id, -1);
  EXPECT_EQ(t.items[0].className, L"Static");
  // EDITTEXT gains WS_CHILD, WS_VISIBLE and WS_TABSTOP without naming them, and NOT WS_BORDER
  // leaves no WS_BORDER in the result.
  EXPECT_EQ(t.items[1].style, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP);
  EXPECT_EQ(t.items[2].className, L"SysDateTimePick32");
  EXPECT_EQ(t.items[2].y, 25);
  EXPECT_EQ(t.items[3].id, IDOK);
  EXPECT_EQ(t.items[3].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST(Templates, ABadLineIsNamedWithResourceAndLine) {
  struct Case {
    std::wstring line;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"  PUSHBUTTON \"OK\",IDOK,7,7,50,14,NOT_A_STYLE", L"DIALOG/9 line 4: unknown style NOT_A_STYLE"},
      {L"  WIDGET \"x\",5,1,1,1,1", L"DIALOG/9 line 4: unknown statement WIDGET"},
      {L"  EDITTEXT 5,1,1", L"DIALOG/9 line 4: EDITTEXT needs at least 5 arguments"},
      {L"  LTEXT \"open,5,1,1,1,1", L"DIALOG/9 line 4: unterminated string"},
      {L"  CONTROL \"\",5,\"Button\",BS_PUSHBUTTON,1,2,3x,4", L"DIALOG/9 line 4: bad number '3x'"},
  };
  for (const Case& c : cases) {
    std::wstring text = L"9 DIALOGEX 0, 0, 10, 10\nFONT 8, \"MS Shell Dlg\"\nBEGIN\n" + c.line + L"\nEND\n";
    amui::DialogTemplate t;
    std::wstring error;
    EXPECT_FALSE(amui::ParseDialogTemplate(text, L"DIALOG/9", t, error));
    EXPECT_EQ(error, c.expected);
  }
  amui::DialogTemplate t;
  std::wstring error;
  EXPECT_FALSE(amui::ParseDialogTemplate(L"9 DIALOGEX 0,0,1,1\nBEGIN\n", L"DIALOG/9", t, error));
  EXPECT_EQ(error, L"DIALOG/9 line 3: missing END");
}

// Each result rounds to nearest. Width 50 * 6 / 4 = 75 exactly; height 14 * 13 / 8 = 22.75 becomes
// 23.
TEST(Templates, DialogUnitsFollowTheFontsBaseUnits) {
  RECT r = amui::DialogUnitsToPixels(7, 9, 50, 14, SIZE{6, 13});
  EXPECT_EQ(r.left, 11);    // 7 * 6 / 4 = 10.5
  EXPECT_EQ(r.top, 15);     // 9 * 13 / 8 = 14.6
  EXPECT_EQ(r.right, 11 + 75);
  EXPECT_EQ(r.bottom, 15 + 23);
}

// A LOGFONT's height is the characters' em when negative: a template's 8 points are 11-pixel characters on
// 13-pixel lines, and the vertical base unit is the line. Taking the 11 for the line shrank every template.
TEST(Templates, TemplateFontIsElevenPixelCharactersOnThirteenPixelLines) {
  // A negative lfHeight is the em: -24 gives a 28-pixel cell. A positive one is the cell: 13 gives
  // an 11-pixel em. A height of 0 gives the same 11 and 13 as an 8-point template.
  struct Case {
    LOGFONTW font;
    int em;
    int cell;
  };
  const Case cases[] = {
      {amui::TemplateFont(L"Tahoma", 8, 400, false), 11, 13},
      {amui::TemplateFont(L"Courier New", 10, 400, false), 13, 15},
      {LOGFONTW{-24, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma"}, 24, 28},
      {LOGFONTW{13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma"}, 11, 13},
      {LOGFONTW{0, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma"}, 11, 13},
  };
  for (const Case& c : cases) {
    amui::FontPixels size = amui::FontPixelSizes(c.font);
    EXPECT_EQ(size.em, c.em) << c.font.lfHeight;
    EXPECT_EQ(size.cell, c.cell) << c.font.lfHeight;
    // The fixed-pitch metrics must agree with FontPixelSizes: tmHeight is the cell, and the cell
    // less the internal leading is the em.
    TEXTMETRICW tm = amui::FixedPitchMetrics(c.font);
    EXPECT_EQ(tm.tmHeight, c.cell);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.em);
  }
  SIZE base = amui::DialogBaseUnits(amui::TemplateFont(L"Tahoma", 8, 400, false));
  EXPECT_EQ(base.cx, 6);
  EXPECT_EQ(base.cy, 13);
  // An edit 14 units high holds a line with room for its frame.
  RECT edit = amui::DialogUnitsToPixels(180, 24, 36, 14, base);
  EXPECT_EQ(edit.bottom - edit.top, 23);
}

// Built with the default CDialog constructor; the template id 100 is given to Create, which loads
// it from the fixture bundle.
class PageDlg : public CDialog {
 public:
  PageDlg() { SetTemplateModule(UiFixtureBundle()); }
  CString m_name = L"Ann";
  int m_count = 7;
  int m_enabled = 1;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1001, m_name);
    DDV_MaxChars(dx, m_name, 5);
    DDX_Text(dx, 1002, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 99);
    DDX_Check(dx, 1003, m_enabled);
  }
};

TEST(DataExchange, ValuesGoBothWaysAndABadValueKeepsTheFocusThere) {
  std::vector<std::wstring> boxes;
  // The hook records each box's text and answers IDOK at once, so a failing UpdateData never waits
  // for input. It is removed at the end so later tests get no hook.
  amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
  PageDlg dlg;
  ASSERT_TRUE(dlg.Create(100u, nullptr)) << "the fixture dialog";
  // Create already ran the exchange into the controls: "Ann" gives length 3, and m_enabled 1
  // checks box 1003.
  EXPECT_EQ(dlg.GetDlgItem(1001)->GetWindowTextLength(), 3);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1003), 1u);
  struct Case {
    const wchar_t* name;
    const wchar_t* count;
    BOOL ok;
    const wchar_t* box;
    int focus;
  };
  const Case cases[] = {
      {L"Bob", L"42", TRUE, nullptr, 0},
      {L"Bob", L"", FALSE, L"Please enter an integer between 1 and 99.", 1002},  // empty counts as 0
      {L"Bob", L"x1", FALSE, L"Please enter an integer.", 1002},
      {L"Robert", L"5", FALSE, L"Please enter no more than 5 characters.", 1001},
      {L"Bo", L"99", TRUE, nullptr, 0},
  };
  for (const Case& c : cases) {
    boxes.clear();
    dlg.SetDlgItemText(1001, c.name);
    dlg.SetDlgItemText(1002, c.count);
    // UpdateData(TRUE) reads the controls into the members and runs the DDV checks. On FALSE the
    // box text and the focused control name the field that failed.
    EXPECT_EQ(dlg.UpdateData(TRUE), c.ok) << amwin::ToUtf8(c.count);
    if (c.box != nullptr) {
      EXPECT_EQ(boxes, std::vector<std::wstring>{c.box});
      EXPECT_EQ(GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.focus));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // The members hold the values of the last successful case ("Bo", 99).
  EXPECT_EQ(dlg.m_name, CString(L"Bo"));
  EXPECT_EQ(dlg.m_count, 99);
  amui::SetMessageBoxHook(nullptr);
}

TEST(DataExchange, DialogKeysAndHelp) {
  PageDlg dlg;
  ASSERT_TRUE(dlg.Create(100u, nullptr));
  struct HelpCatcher : CWnd {};
  HWND edit = ::GetDlgItem(dlg.m_hWnd, 1001);
  // Escape asks the dialog for IDCANCEL; a modeless dialog then hides.
  ::SetFocus(edit);
  dlg.ShowWindow(SW_SHOW);
  // The true result means the dialog took the key; the 'A' below returns false because the edit
  // keeps it.
  EXPECT_TRUE(amui::InputKey(edit, WM_KEYDOWN, VK_ESCAPE, true));
  EXPECT_FALSE(dlg.IsWindowVisible());
  // Return on the edit runs the default button (OK): with valid data the dialog ends.
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(amui::InputKey(edit, WM_KEYDOWN, VK_RETURN, true));
  EXPECT_FALSE(dlg.IsWindowVisible());
  // Other keys of a native edit are its own.
  EXPECT_FALSE(amui::InputKey(edit, WM_KEYDOWN, 'A', true));
}

// With the -11 height, characters are 6 pixels wide on 13-pixel lines. A 60-pixel rectangle fits
// 10 characters: "Save all" is 48 pixels, adding " files" would make 84, so the line breaks there.
// "files now" is 54.
TEST(Drawing, DrawTextWrapsCentresAndUnderlinesThePrefix) {
  amui::SoftwareDc* surface = new amui::SoftwareDc(200, 100);
  CDC dc{std::unique_ptr<amui::DcBackend>(surface)};
  LOGFONTW lf{};
  lf.lfHeight = -11;  // 6 pixels a character in the fixed-pitch model
  CFont font;
  font.CreateFontIndirect(&lf);
  dc.SelectObject(&font);
  CRect r(0, 0, 60, 100);
  dc.DrawText(CString(L"&Save all files now"), &r, DT_WORDBREAK);
  ASSERT_EQ(surface->Runs().size(), 2u);
  EXPECT_EQ(surface->Runs()[0].text, L"Save all");
  EXPECT_EQ(surface->Runs()[1].text, L"files now");
  EXPECT_EQ(surface->Runs()[1].y, 13);                // a 13-pixel line
  // The underline sits on row 12, the last of the first line. It spans only the S (x 0 to 5), so x
  // 8 in the "a" stays white.
  EXPECT_EQ(surface->PixelAt(2, 12), RGB(0, 0, 0));  // the S is underlined
  EXPECT_EQ(surface->PixelAt(8, 12), RGB(255, 255, 255));
  CRect calc(0, 0, 1000, 0);
  // "&&" draws one '&', so "ab&c" is 4 characters, 24 pixels.
  dc.DrawText(CString(L"ab&&c"), &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.Width(), 4 * 6);
  CRect centre(0, 0, 100, 20);
  dc.DrawText(CString(L"abcd"), &centre, DT_CENTER | DT_SINGLELINE);
  // Centring puts the 24-pixel run at (100 - 24) / 2 = 38.
  EXPECT_EQ(surface->Runs().back().x, (100 - 24) / 2);
}

// Selecting a pen hands back the one it replaced as a real CPen, the stock pen of a new DC included, so it can be
// selected back and used as a pen (a CGdiObject cast down to CPen was undefined behaviour).
TEST(Drawing, SelectedPenGivesBackTheStockPenAsAPen) {
  // CDC takes ownership of the surface through the unique_ptr. The raw pointer is used only to
  // read pixels while dc lives.
  amui::SoftwareDc* surface = new amui::SoftwareDc(20, 20);
  CDC dc{std::unique_ptr<amui::DcBackend>(surface)};
  CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* stock = dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  EXPECT_NE(dynamic_cast<CPen*>(static_cast<CObject*>(stock)), nullptr);
  EXPECT_EQ(static_cast<HPEN>(*stock), GetStockObject(BLACK_PEN));
  dc.MoveTo(0, 5);
  dc.LineTo(10, 5);
  EXPECT_EQ(surface->PixelAt(4, 5), RGB(255, 0, 0));
  // Selecting the stock pen back returns the red pen, and the line at y 8 is then drawn black
  // again.
  CPen* back = dc.SelectObject(stock);
  EXPECT_EQ(static_cast<HPEN>(*back), static_cast<HPEN>(red));
  dc.MoveTo(0, 8);
  dc.LineTo(10, 8);
  EXPECT_EQ(surface->PixelAt(4, 8), RGB(0, 0, 0));
}

}  // namespace
