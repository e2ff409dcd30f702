// The footer text page under Xvfb, in the host's rule editor over a rule kept in the configuration store:
// loaded, edited, saved with OK and loaded again; Cancel saving nothing; all boxes off stored as zeros;
// imports in UTF-8 and UTF-16 with their marks and in Windows-1252 (fixtures made with iconv), the
// dialog's title following the banner box, a file that cannot be read, a FIFO and /dev/zero refused at once;
// a text left unchanged keeping its line ends; Ctrl+A in the text.
#include <gtest/gtest.h>

#include <string>

#include "footerplugin/CFooter.h"
#include "footerplugin/tests/FooterPageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/InputState.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using footertest::Editor;
using footertest::Values;
constexpr int kDomain = 542, kText = 544, kBanner = 546, kImport = 548, kOverride = 549, kLDAP = 560;

class TextPage : public ::testing::Test {
 protected:
  void SetUp() override {
    footertest::PrepareRoot();
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
  }
  // A rule: domain, a text of `length` characters (stored in chunks past 250), banner and directory on.
  void SeedRule(int length) {
    IDataStore& store = rule_.Seed();
    CFooter footer;
    footer.SetDomainName(L"example.test");
    std::wstring text;
    for (int i = 0; i < length; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
    text_ = text;
    footer.SetFooterText(CString(text));
    footer.SetFlags(CFooter::kAddAsBanner | CFooter::kLDAPEnabled);
    ASSERT_EQ(1, footer.Save(&store));
    footertest::Put(store, L"LDAPServer", {L"01:01:corp", L"01:02:(mail=%e)"});
    rule_.SaveSeed();
  }
  footertest::StoredRule rule_;
  std::wstring text_;
};

TEST_F(TextPage, LoadsEditsSavesAndLoadsAgain) {
  SeedRule(300);
  {
    Editor editor(&rule_.Load());
    EXPECT_EQ(1, editor.loadedText);
    INT_PTR result = uitest::RunModal(editor.sheet, [&](CWnd* d) {
      EXPECT_EQ(CString(L"example.test"), uitest::Text(d, kDomain));
      EXPECT_EQ(CString(text_), uitest::Text(d, kText));
      EXPECT_EQ(1, uitest::Check(d, kBanner));
      EXPECT_EQ(0, uitest::Check(d, kOverride));
      EXPECT_EQ(1, uitest::Check(d, kLDAP));
      uitest::Screenshot(d, "text-page-loaded");
      uitest::SetText(d, kDomain, L"other.test");
      uitest::SetText(d, kText, L"Kind regards\nThe team");
      uitest::Click(d, kBanner);
      uitest::Click(d, kOverride);
      uitest::Screenshot(d, "text-page-edited");
      uitest::Click(d, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    rule_.Save(rule_.Loaded());
  }
  IDataStore& again = rule_.Load();
  CFooter footer;
  ASSERT_EQ(1, footer.Load(&again));
  EXPECT_EQ(CString(L"other.test"), footer.GetDomainName());
  EXPECT_EQ(CString(L"Kind regards\r\nThe team"), footer.GetFooterText());
  EXPECT_EQ(CFooter::kOverrideFooters | CFooter::kLDAPEnabled, footer.GetFlags());
  // The query page was never shown: its table went back as it came.
  EXPECT_EQ(Values(again, L"LDAPServer"), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(mail=%e)"}));
  Editor editor(&again);
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    EXPECT_EQ(CString(L"Kind regards\r\nThe team"), uitest::Text(d, kText));
    EXPECT_EQ(0, uitest::Check(d, kBanner));
    EXPECT_EQ(1, uitest::Check(d, kOverride));
    uitest::Click(d, IDCANCEL);
  });
}

TEST_F(TextPage, AllBoxesOffAreStoredAsZerosAndCancelStoresNothing) {
  SeedRule(10);
  struct Case {
    const char* name;
    int button;
  };
  for (const Case& c : {Case{"cancel", IDCANCEL}, Case{"ok", IDOK}}) {
    SCOPED_TRACE(c.name);
    IDataStore& store = rule_.Load();
    Editor editor(&store);
    uitest::RunModal(editor.sheet, [&](CWnd* d) {
      uitest::Click(d, kBanner);
      uitest::Click(d, kLDAP);
      uitest::SetText(d, kText, L"changed");
      uitest::Click(d, c.button);
    });
    const bool ok = c.button == IDOK;
    EXPECT_EQ(Values(store, L"AddAsBanner"), std::vector<std::wstring>{ok ? L"0" : L"1"});
    EXPECT_EQ(Values(store, L"OverrideFooters"), std::vector<std::wstring>{L"0"});
    EXPECT_EQ(Values(store, L"LDAPEnabled"), std::vector<std::wstring>{ok ? L"0" : L"1"});
    EXPECT_EQ(Values(store, L"FooterText"), std::vector<std::wstring>{ok ? L"changed" : text_});
  }
}

TEST_F(TextPage, ImportsReadEachEncodingAndTheTitleFollowsTheBannerBox) {
  SeedRule(10);
  const std::string text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 5\r\n<b>caf\xc3\xa9</b>";
  const std::wstring wide = amwin::FromUtf8(text);
  struct Case {
    const char* name;
    std::wstring path;
    bool banner;
    std::wstring shown;
  };
  const Case cases[] = {
      {"utf-8 with its mark", footertest::Fixture("utf8.txt", text, "UTF-8", "\\357\\273\\277"), false, wide},
      {"utf-16le with its mark", footertest::Fixture("utf16.htm", text, "UTF-16LE", "\\377\\376"), true, wide},
      {"windows-1252", footertest::Fixture("ansi.txt", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 5", "CP1252"), false,
       L"Gr\u00fc\u00dfe \u20ac 5"},
      {"utf-8 without a mark reads as windows-1252", footertest::Fixture("plain.txt", "caf\xc3\xa9", "UTF-8"), true,
       L"caf\u00c3\u00a9"},
  };
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if ((uitest::Check(d, kBanner) == 1) != c.banner) uitest::Click(d, kBanner);
      uitest::ClearFileDialogs();
      uitest::AnswerFileDialog(c.path);
      uitest::Click(d, kImport);
      ASSERT_EQ(1u, uitest::FileDialogs().size());
      const amui::FileDialogRequest& request = uitest::FileDialogs()[0];
      EXPECT_EQ(c.banner ? L"Import Banner" : L"Import Footer", request.title);
      EXPECT_EQ(request.filters, (std::vector<std::pair<std::wstring, std::wstring>>{
                                     {L"Text Files (*.txt)", L"*.txt"},
                                     {L"HTML Files (*.htm;*.html)", L"*.htm;*.html"},
                                     {L"All Files (*.*)", L"*.*"}}));
      EXPECT_EQ(CString(c.shown), uitest::Text(d, kText));
    }
    uitest::Screenshot(d, "text-page-imported");
    uitest::Click(d, IDCANCEL);
  });
}

TEST_F(TextPage, AFileThatCannotBeReadIsReportedAndTheTextKept) {
  SeedRule(10);
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    // The memory file of a process exists but gives an error on reading from its start.
    uitest::AnswerFileDialog(L"/proc/self/mem");
    uitest::AnswerBox(L"Encountered File exception '", IDOK);
    uitest::Click(d, kImport);
    ASSERT_EQ(1u, uitest::Boxes().size());
    const std::wstring& box = uitest::Boxes()[0].text;
    EXPECT_EQ(L"' accessing file: /proc/self/mem", box.substr(box.find(L"' accessing")));
    EXPECT_EQ(CString(text_), uitest::Text(d, kText));
    uitest::Click(d, IDCANCEL);
  });
}

// A stored text with a chunk that has no number: the page still shows the domain and the switches it loaded,
// so that saving it does not lose them.
TEST_F(TextPage, AMalformedStoredTextKeepsTheDomainAndSwitches) {
  SeedRule(10);
  IDataStore& store = rule_.Load();
  footertest::Put(store, L"FooterText", {L"01:abc", L"no number"});
  Editor editor(&store);
  EXPECT_EQ(0, editor.loadedText);
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    EXPECT_EQ(CString(L"example.test"), uitest::Text(d, kDomain));
    EXPECT_EQ(1, uitest::Check(d, kBanner));
    EXPECT_EQ(1, uitest::Check(d, kLDAP));
    EXPECT_EQ(CString(L"abc"), uitest::Text(d, kText));
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(Values(store, L"DomainName"), std::vector<std::wstring>{L"example.test"});
  EXPECT_EQ(Values(store, L"AddAsBanner"), std::vector<std::wstring>{L"1"});
  EXPECT_EQ(Values(store, L"FooterText"), std::vector<std::wstring>{L"abc"});
}

// A text stored with its own line ends (bare LF, mixed) is saved as it was stored when OK is pressed with
// another setting changed by real keys; typed lines alone take CR LF (see LoadsEditsSavesAndLoadsAgain).
TEST_F(TextPage, AnUnchangedTextKeepsItsLineEnds) {
  for (const wchar_t* stored : {L"Kind regards\nThe team\n", L"a\r\nb\nc", L"one\r\ntwo"}) {
    SCOPED_TRACE(CStringA(stored).GetString());
    SeedRule(10);
    IDataStore& store = rule_.Load();
    footertest::Put(store, L"FooterText", {stored});
    Editor editor(&store);
    EXPECT_EQ(IDOK, uitest::RunModal(editor.sheet, [&](CWnd* d) {
      EXPECT_EQ(CString(stored), uitest::Text(d, kText));
      uitest::KeyTo(d, kOverride, VK_SPACE);
      EXPECT_EQ(1, uitest::Check(d, kOverride));
      uitest::Key(VK_RETURN);
    }));
    EXPECT_EQ(Values(store, L"FooterText"), std::vector<std::wstring>{stored});
    EXPECT_EQ(Values(store, L"OverrideFooters"), std::vector<std::wstring>{L"1"});
  }
}

// A FIFO (another user can leave one under an innocent name) and an endless device are refused at once with a
// message; the text stays. Each import is bounded: the fault is a console that never comes back.
TEST_F(TextPage, AFifoOrADeviceIsRefusedAtOnce) {
  SeedRule(10);
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    for (const std::wstring& path : footertest::SpecialFiles("footer.txt")) {
      SCOPED_TRACE(amwin::ToUtf8(path));
      footertest::ExpectImportRefused(d, kImport, path);
      EXPECT_EQ(CString(text_), uitest::Text(d, kText));
    }
    uitest::Click(d, IDCANCEL);
  });
}

TEST_F(TextPage, CtrlASelectsTheWholeText) {
  SeedRule(300);
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    CWnd* edit = uitest::Control(d, kText);
    uitest::Focus(d, kText);
    edit->SendMessage(EM_SETSEL, 3, 3);
    amui::NoteKeyState(VK_CONTROL, true);
    EXPECT_TRUE(amui::InputKey(edit->m_hWnd, WM_KEYDOWN, 'A', true));
    amui::NoteKeyState(VK_CONTROL, false);
    const LRESULT selection = edit->SendMessage(EM_GETSEL);
    EXPECT_EQ(0, LOWORD(selection));
    EXPECT_EQ(300, HIWORD(selection));
    // Without Ctrl the key is the edit's own.
    EXPECT_FALSE(amui::InputKey(edit->m_hWnd, WM_KEYDOWN, 'A', true));
    uitest::Click(d, IDCANCEL);
  });
}

}  // namespace AM_UNITY_ID
}  // namespace
