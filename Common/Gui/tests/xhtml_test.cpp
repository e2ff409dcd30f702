// The HTML static and its colours without a display: the tag walk, entities, links, layout of long words,
// app commands and the .htm handler of the registry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <thread>

#include "Common/Gui/XHTMLStatic.h"
#include "Common/Gui/XNamedColors.h"
#include "family/qelplatform/Tracer.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

TEST(NamedColors, NotationsAndTheTable) {
  EXPECT_EQ(CXNamedColors::GetColorCount(), 140);
  struct Case {
    const wchar_t* text;
    COLORREF color;
  };
  const Case cases[] = {
      {L"navy", RGB(0, 0, 128)},        {L"NAVY", RGB(0, 0, 128)},          {L"#0102FF", RGB(1, 2, 255)},
      {L"#12345", 0},                   {L"#1234567", 0},                  {L"10,20", RGB(10, 20, 0)},
      {L"300,256,-1", RGB(44, 0, 255)}, {L"BlanchedAlmond", RGB(255, 255, 205)}, {L"gray", RGB(127, 127, 127)},
      {L"YellowGreen", RGB(139, 205, 50)}, {L"no such colour", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CXNamedColors(c.text).GetRGB(), c.color) << amwin::ToUtf8(c.text);
  CXNamedColors color;
  color.SetRGB(RGB(1, 2, 255));
  EXPECT_EQ(color.GetRGBString(), CString(L"#0102FF"));
  color.SetRGB(RGB(1, 2, 3));
  EXPECT_EQ(color.GetColorName(), CString(L"not defined"));
  color.SetRGB(RGB(0, 255, 255));
  EXPECT_EQ(color.GetColorName(), CString(L"Aqua"));  // the first of Aqua and Cyan
}

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"Page", L"", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0); }
  std::vector<std::pair<UINT, WPARAM>> received;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= 0xC000) received.emplace_back(message, wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct DrawnRun {
  std::wstring text;
  LONG weight;
  BYTE underline;
  COLORREF color;
  int y;
  LONG height;
};

struct Html {
  Owner owner;
  CXHTMLStatic html;
  explicit Html(const wchar_t* text, int width = 300) {
    html.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 200}, &owner, 900);
    LOGFONTW lf{};
    lf.lfHeight = -11;  // 6 pixels a character, 7 in bold, lines 11 high
    lf.lfWeight = FW_NORMAL;
    wcscpy(lf.lfFaceName, L"Tahoma");
    html.SetLogFont(&lf);
    html.SetWindowText(text);
  }
  std::vector<DrawnRun> Paint() {
    auto surface = amui::PaintHeadless(html.m_hWnd);
    std::vector<DrawnRun> runs;
    for (const amui::TextRun& r : surface->Runs()) {
      if (r.text.find_first_not_of(L' ') == std::wstring::npos) continue;
      std::wstring t = r.text;
      while (!t.empty() && t.back() == L' ') t.pop_back();
      runs.push_back(DrawnRun{t, r.font.lfWeight, r.font.lfUnderline, r.color, r.y, r.font.lfHeight});
    }
    return runs;
  }
};

std::wstring Texts(const std::vector<DrawnRun>& runs) {
  std::wstring all;
  for (const DrawnRun& r : runs) all += (all.empty() ? L"" : L"|") + r.text;
  return all;
}

TEST(Html, TagsInAnyCaseAndUnbalancedClosers) {
  struct Case {
    const wchar_t* html;
    std::wstring texts;
    std::vector<LONG> weights;
  };
  const Case cases[] = {
      {L"<b>one</B> two", L"one|two", {700, 400}},
      {L"<B>one</b> <i>two</I>", L"one|two", {700, 400}},
      {L"</b></B>plain<b>bold", L"plain|bold", {400, 700}},
      {L"a <b bold", L"a|<b|bold", {400, 400, 400}},      // no '>': ordinary text
      {L"x <nonsense>y", L"x|<nonsense>y", {400, 400}},   // an unknown tag is text
      {L"&lt;&amp;&euro;&bull;&trade;&copy;", L"<&\u20AC\u2022\u2122\u00A9", {400}},
  };
  for (const Case& c : cases) {
    Html h(c.html);
    std::vector<DrawnRun> runs = h.Paint();
    EXPECT_EQ(Texts(runs), c.texts) << amwin::ToUtf8(c.html);
    ASSERT_EQ(runs.size(), c.weights.size()) << amwin::ToUtf8(c.html);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].weight, c.weights[i]) << amwin::ToUtf8(c.html);
  }
  Html closers(L"</b></b>x");
  closers.Paint();
  EXPECT_EQ(closers.html.BoldCount(), 0);
}

TEST(Html, LinksFontsAndColours) {
  Html h(L"<a href=\"http://example.test/\">blue</a> <font color=\"red\"><a href=app:relays>red</a></font> "
         L"<font size=\"2\" face=\"Verdana\" bgcolor=\"yellow\">big</font>small<code>mono</code>");
  std::vector<DrawnRun> runs = h.Paint();
  ASSERT_EQ(Texts(runs), L"blue|red|big|small|mono");
  EXPECT_EQ(runs[0].color, RGB(0, 0, 255));
  EXPECT_EQ(runs[0].underline, 1);
  EXPECT_EQ(runs[1].color, RGB(255, 0, 0));  // a link inside a coloured FONT keeps that colour
  EXPECT_EQ(runs[1].underline, 1);
  EXPECT_EQ(runs[2].height, -13);
  EXPECT_EQ(runs[3].height, -11);  // </FONT> restored the whole font
  EXPECT_EQ(runs[3].color, RGB(0, 0, 0));
  EXPECT_EQ(std::wstring(runs[3].text), L"small");
  ASSERT_EQ(h.html.Links().size(), 2u);
  EXPECT_EQ(h.html.Links()[0].target, L"\"http://example.test/\"");
  EXPECT_EQ(h.html.Links()[1].target, L"app:relays");
  EXPECT_EQ(h.html.UnderlineCount(), 0);
}

TEST(Html, WordsWrapAndALongWordStandsAlone) {
  Html h(L"a tooooooooooooooooooolong b", 60);  // 60 pixels: ten characters a line
  std::vector<DrawnRun> runs = h.Paint();
  ASSERT_EQ(Texts(runs), L"a|tooooooooo|b");  // clipped to the ten characters that fit
  EXPECT_EQ(runs[0].y, 0);
  EXPECT_EQ(runs[1].y, 13);  // the 11-pixel characters' 13-pixel lines
  EXPECT_EQ(runs[2].y, 26);
  Html breaks(L"one<br>two\nthree\r");
  runs = breaks.Paint();
  ASSERT_EQ(Texts(runs), L"one|two|three");
  EXPECT_EQ(runs[2].y, 26);
}

std::string Root() { return std::getenv("AM_ROOT"); }

TEST(Html, AppCommandsAndTheHtmHandler) {
  Owner other;
  Html h(L"<a href=\"APP:ShowRelays\">relays</a>");
  const UINT message = RegisterWindowMessageW(L"amMonitorDLLTrueSourceMoreInfo");
  h.html.AddAppCommand(other.m_hWnd, message, 99, L"ShowRelays");
  h.html.AddAppCommand(h.owner.m_hWnd, message, 336, L"showrelays");
  h.Paint();
  ASSERT_EQ(h.html.Links().size(), 1u);
  EXPECT_EQ(h.html.Links()[0].target, L"\"APP:ShowRelays\"");
  {
    Owner gone;
    h.html.AddAppCommand(gone.m_hWnd, message, 1, L"Later");
  }
  other.DestroyWindow();  // the first entry's window is gone: the next match is used
  EXPECT_TRUE(h.html.GotoURL(h.html.Links()[0].target.c_str(), SW_SHOW));
  EXPECT_EQ(h.owner.received, (std::vector<std::pair<UINT, WPARAM>>{{message, 336}}));
  EXPECT_FALSE(h.html.GotoURL(L"app:Later", SW_SHOW));
  EXPECT_FALSE(h.html.GotoURL(L"app:NoSuchCommand", SW_SHOW));

  // The shell cannot open it: without .htm keys nothing opens; with them the handler runs without a shell.
  amui::SetShellOpenHook([](const amui::ShellOpenRequest&) -> INT_PTR { return 2; });
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L".htm");  // a run before this one may have left them
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"htmlfile");
  EXPECT_FALSE(h.html.GotoURL(L"relays page.htm", SW_SHOW));
  std::string log = Root() + "/handler.log";
  std::remove(log.c_str());
  std::string script = Root() + "/handler.sh";
  ASSERT_EQ(std::system(("mkdir -p '" + Root() + "'").c_str()), 0);
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> '" << log << "'\n";
  chmod(script.c_str(), 0755);
  auto setDefault = [](const wchar_t* key, const std::wstring& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  };
  setDefault(L".htm", L"htmlfile");
  setDefault(L"htmlfile\\shell\\open\\command", L"\"" + amwin::FromUtf8(script) + L"\" -view \"%1\"");
  EXPECT_TRUE(h.html.GotoURL(L"relays page.htm; rm -rf /", SW_SHOW));
  std::string line;
  for (int i = 0; i < 300 && line.empty(); ++i) {
    std::ifstream in(log);
    std::getline(in, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(line, "2|-view|relays page.htm; rm -rf /");  // one argument, no shell
  amui::SetShellOpenHook(nullptr);
}

// Misuse is traced with the expressions as the control words them, and the call goes on: an empty link target
// opens nothing; an app link set up without a control or a string keeps what it was given.
TEST(Html, MisuseIsTracedAndGoesOn) {
  std::filesystem::remove(Tracer::GetInstance().GetFilePath());
  Tracer::GetInstance().SetLevel(0);
  Html h(L"x");
  int opened = 0;
  amui::SetShellOpenHook([&](const amui::ShellOpenRequest&) -> INT_PTR {
    ++opened;
    return 33;
  });
  EXPECT_FALSE(h.html.GotoURL(L"", SW_SHOW));
  amui::SetShellOpenHook(nullptr);
  EXPECT_EQ(opened, 0);
  CamHtmlStaticAppUrl url;
  url.Init(nullptr, 0, 5);
  EXPECT_EQ(url.m_nValue, 5);
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("ASSERT(url[0] != _T('\\0')) false"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ASSERT(pCtrlHtmlStatic && iUrlAppIDS != 0) false"), std::string::npos) << trace;
}

}  // namespace AM_UNITY_ID
}  // namespace
