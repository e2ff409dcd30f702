// The small controls on a real display, driven by real pointer and keys: the link button, the styled static
// and the yes-to-all question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/CustomDateTimeCtrl.h"
#include "Common/Gui/RegisteredMessages.h"
#include "Common/Gui/StaticEx.h"
#include "Common/Gui/URLLinkButton.h"
#include "Common/Gui/XHTMLStatic.h"
#include "Common/Gui/YesToAllDlg.h"
#include "family/qelplatform/Tracer.h"
#include <fstream>

#include "platform/registry/Registry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

// Counts WM_LINK_CLICKED messages whose wParam is the button id and whose lParam is 0.
int LinkMessages(const uitest::RecordingParent& parent, int id) {
  int n = 0;
  for (const uitest::Message& m : parent.Messages()) {
    if (m.message == WM_LINK_CLICKED && static_cast<int>(m.wParam) == id && m.lParam == 0) ++n;
  }
  return n;
}

TEST(LinkButton, ClickAndEnterOpenOrTellTheParent) {
  uitest::RecordingParent parent(420, 160, L"Links");
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  wcscpy(lf.lfFaceName, L"Tahoma");
  CFont font;
  font.CreateFontIndirect(&lf);
  CURLLinkButton page, web;
  ASSERT_TRUE(page.Create(L"Protected Domains\nThe domains this gateway receives mail for.",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{10, 10, 400, 60}, &parent, 1201));
  ASSERT_TRUE(web.Create(L"http://example.test/help", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 80, 300, 100}, &parent, 1202));
  page.SetFont(&font);
  web.SetFont(&font);
  EXPECT_EQ(page.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  page.SetHandCursor(TRUE);
  web.SetUnderlineAlways(TRUE);
  // Records every target handed to the shell, without opening anything.
  uitest::ShellRecorder shell;

  // The page key is no URL: the shell refuses it and the parent hears of it with the button's id.
  uitest::PointerClick(page.m_hWnd, 30, 8);
  EXPECT_EQ(LinkMessages(parent, 1201), 1);
  EXPECT_EQ(shell.Opened().size(), 1u);
  EXPECT_TRUE(page.IsVisited());
  // A URL opens and nothing is sent.
  uitest::PointerClick(web.m_hWnd, 20, 8);
  EXPECT_EQ(LinkMessages(parent, 1202), 0);
  ASSERT_EQ(shell.Opened().size(), 2u);
  EXPECT_EQ(shell.Opened()[1], L"http://example.test/help");
  // Enter on the focused button runs the click once the key comes up.
  uitest::KeyTo(&parent, 1201, VK_RETURN);
  EXPECT_EQ(LinkMessages(parent, 1201), 2);
  // The hand cursor shows over the button, and hovering underlines it.
  uitest::PointerTo(page.m_hWnd, 40, 10);
  EXPECT_TRUE(uitest::WaitFor([&] { return page.IsHover() == TRUE; }));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  uitest::Screenshot(&parent, "linkbutton-hover");
  // Disabled: neither a click nor Enter does anything.
  uitest::Focus(&parent, 1201);
  // While disabled, neither the click nor Enter adds a message or a shell open, so the counts stay
  // at 2 and 3.
  page.EnableWindow(FALSE);
  uitest::PointerClick(page.m_hWnd, 30, 8);
  uitest::Key(VK_RETURN);
  EXPECT_EQ(LinkMessages(parent, 1201), 2);
  EXPECT_EQ(shell.Opened().size(), 3u);
  uitest::PointerAway();
  uitest::Screenshot(&parent, "linkbutton-disabled");
}

// A missing prefix or display text is traced with the expressions as the button words them; the prefix becomes
// empty and the window text stays.
TEST(LinkButton, MissingTextsAreTracedAndGoOn) {
  std::filesystem::remove(Tracer::GetInstance().GetFilePath());
  Tracer::GetInstance().SetLevel(0);
  uitest::RecordingParent parent(200, 60, L"Links");
  CURLLinkButton link;
  ASSERT_TRUE(link.Create(L"Relays", WS_CHILD | WS_VISIBLE, RECT{10, 10, 150, 30}, &parent, 1203));
  // Setting the prefix to null after "page:" traces the failed assertion and leaves an empty
  // prefix, so the full URL is just the window text.
  link.SetURLPrefix(L"page:");
  link.SetURLPrefix(nullptr);
  EXPECT_EQ(link.GetFullURL(), CString(L"Relays"));
  // A null display text is traced and the window text is kept.
  link.SetDisplayText(nullptr);
  CString text;
  link.GetWindowText(text);
  EXPECT_EQ(text, CString(L"Relays"));
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("ASSERT(lpszPrefix != NULL) false"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ASSERT(lpszDisplayText != NULL) false"), std::string::npos) << trace;
}

TEST(StaticEx, ColoursFontAndHandCursor) {
  uitest::RecordingParent parent(300, 80, L"More Info");
  CStaticEx label;
  ASSERT_TRUE(label.Create(L"More Info", WS_CHILD | WS_VISIBLE | SS_NOTIFY, RECT{10, 10, 200, 40}, &parent, 1300));
  label.SetTextColor(RGB(0, 0, 255));
  label.SetFontUnderline(TRUE);
  label.EnableHandCursor(TRUE);
  struct Case {
    BOOL bold;
    LONG weight;
  };
  // Each SetFontBold call is checked against the weight it leaves: TRUE gives 956 and FALSE gives
  // 256. FALSE straight after FALSE still gives 956, and 2 counts as not TRUE.
  const Case cases[] = {{TRUE, 956}, {FALSE, 256}, {FALSE, 956}, {2, 256}};  // only TRUE sets the bit
  for (const Case& c : cases) {
    label.SetFontBold(c.bold);
    EXPECT_EQ(label.GetLogFont().lfWeight, c.weight);
  }
  label.SetFontBold(TRUE);
  uitest::PointerTo(label.m_hWnd, 20, 10);
  EXPECT_TRUE(uitest::WaitFor([&] { return label.IsPointerOver() == TRUE; }));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  uitest::Screenshot(&parent, "staticex");
  uitest::PointerAway();
  EXPECT_TRUE(uitest::WaitFor([&] { return label.IsPointerOver() == FALSE; }));
}

TEST(YesToAll, EachButtonGivesItsChoiceAndEscapeGivesNone) {
  // The dialog template lives in a repository bundle, which must be in use before
  // YesToAllMessageBox loads it.
  UseRepositoryBundles();
  uitest::RecordingParent parent(200, 100, L"Import");
  struct Case {
    int button;
    int choice;
  };
  // The first four ids are the dialog's buttons, in the order of choices 1 to 4. The 0 case
  // presses Escape instead and expects no choice.
  const Case cases[] = {{1159, 1}, {1160, 2}, {1161, 3}, {1162, 4}, {0, 0}};
  for (const Case& c : cases) {
    // Runs inside the modal loop each time, checking the caption and the question text before
    // answering.
    uitest::OnNextModal([&](CWnd* dlg) {
      CString caption;
      dlg->GetWindowText(caption);
      EXPECT_EQ(caption, CString(L"QEL"));
      EXPECT_EQ(uitest::Text(dlg, 1163), CString(L"The entry \"a.test\" is already in the list. Replace it?"));
      if (c.button == 0) {
        uitest::Screenshot(dlg, "yestoall");
        uitest::Key(VK_ESCAPE);
      } else {
        uitest::Click(dlg, c.button);
      }
    });
    EXPECT_EQ(YesToAllMessageBox(L"The entry \"a.test\" is already in the list. Replace it?", &parent), c.choice);
  }
}

TEST(HtmlStatic, AppLinkSendsItsMessage) {
  uitest::RecordingParent parent(360, 90, L"Relays");
  CXHTMLStatic html;
  ASSERT_TRUE(html.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 350, 80}, &parent, 1400));
  // The link text "Edit relays" is laid out as two link rectangles, one per word, that share the
  // same target.
  html.SetWindowText(L"Mail from <b>outlying</b> relays is checked. <a href=\"app:ShowRelays\">Edit relays</a>"
                     L"<br><font color=\"DarkGreen\" size=\"2\">Saved</font> &bull; <i>7 entries</i>");
  const UINT message = RegisterWindowMessageW(L"amMonitorDLLTrueSourceMoreInfo");
  // The command is registered in lower case while the link says "ShowRelays", so names match
  // whatever their letter case.
  html.AddAppCommand(parent.m_hWnd, message, 336, L"showrelays");
  uitest::Pump(100);
  ASSERT_EQ(html.Links().size(), 2u);  // "Edit " and "relays"
  const RECT& link = html.Links()[0].rect;
  uitest::PointerTo(html.m_hWnd, link.left + 3, link.top + 3);
  EXPECT_TRUE(uitest::WaitFor([] { return GetCursor() == LoadCursorW(nullptr, IDC_HAND); }));
  uitest::Screenshot(&parent, "xhtml-static");
  // The click on the first word sends the registered message to the parent exactly once, with
  // wParam 336 and lParam 0.
  uitest::PointerClick(html.m_hWnd, link.left + 3, link.top + 3);
  int sent = 0;
  for (const uitest::Message& m : parent.Messages()) {
    if (m.message == message && m.wParam == 336 && m.lParam == 0) ++sent;
  }
  EXPECT_EQ(sent, 1);
  uitest::PointerAway();
}

TEST(DurationPicker, TypedDaysShowAndAreReported) {
  uitest::RecordingParent parent(320, 60, L"Queue");
  CCustomDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_UPDOWN, RECT{10, 10, 290, 34}, &parent, 1092));
  picker.SetFormat(L"XXX' days' H' hours' m' mins'");
  picker.SetMaxDays(99);
  picker.SetDays(2);
  picker.m_nMinMinutes = 5;
  // The SYSTEMTIME fields are year, month, weekday, day, hour, minute, second and milliseconds, so
  // the time part is 0:05. The display therefore starts at 0 hours 5 mins.
  SYSTEMTIME st{1899, 12, 6, 30, 0, 5, 0, 0};
  picker.SetTime(&st);
  uitest::PointerClick(picker.m_hWnd, 8, 10);  // the day field
  EXPECT_TRUE(picker.m_bSelectDays);
  // Typing "12" replaces the two days. The parent receives two DTN_DATETIMECHANGE notifications,
  // and the minutes stay at 5.
  uitest::Type("12");
  EXPECT_EQ(picker.GetDays(), 12);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"12 days 0 hours 5 mins");
  EXPECT_EQ(parent.Notifications(DTN_DATETIMECHANGE, 1092), 2);
  // Right moves to the hours field, and Up raises it from 0 to 1.
  uitest::Key(VK_RIGHT);
  uitest::Key(VK_UP);
  EXPECT_EQ(amui::DateTimeDisplay(picker.m_hWnd), L"12 days 1 hours 5 mins");
  uitest::Screenshot(&parent, "duration-picker");
}

// Loads template 100 from the given bundle. F1 reaches OnHelpInfo, which opens help topic 702.
class HelpDlg : public CDialog {
 public:
  explicit HelpDlg(HMODULE bundle) : CDialog(100u, nullptr) { SetTemplateModule(bundle); }

 protected:
  BOOL OnHelpInfo(HELPINFO*) {
    ShowHelpTopic(702);
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

TEST(Help, F1OpensTheTopicsPage) {
  // Needs AM_ROOT in the environment. A help tree is built there with an id map that sends topic
  // 702 to receive\general.htm.
  std::string root = std::string(std::getenv("AM_ROOT")) + "/help";
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/receive'").c_str()), 0);
  std::ofstream(root + "/receive/general.htm") << "<html><body>Receive service</body></html>";
  std::ofstream(root + "/QELHelpIdMap.xml") << "<Map><H702>receive\\general.htm</H702></Map>";
  HKEY key = nullptr;
  // The registry value points the help lookup at that tree, given with a trailing slash.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Docs", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::wstring value = amwin::FromUtf8(root + "/");
  RegSetValueExW(key, L"QELHelp", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  HMODULE bundle = amres::LoadBundle(L"UiFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/platform/ui/tests/fixtures");
  ASSERT_NE(bundle, nullptr);
  uitest::ShellRecorder shell;
  HelpDlg dlg(bundle);
  uitest::RunModal(dlg, [](CWnd* d) {
    uitest::KeyTo(d, 1001, VK_F1);
    uitest::Click(d, IDCANCEL);
  });
  // The backslash in the map comes out as a forward slash in the path given to the shell.
  EXPECT_EQ(shell.Opened(), std::vector<std::wstring>{amwin::FromUtf8(root + "/receive/general.htm")});
}

}  // namespace
