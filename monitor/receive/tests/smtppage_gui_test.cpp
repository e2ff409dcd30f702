// The SMTP properties page under Xvfb: loaded from the embedded store, edited (ports, SMTPS, host name,
// greeting through its editor), applied, the store reloaded and compared; the live preview; every refusal;
// the certificate warning; Cancel.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/receive/CSMTPDlg.h"
#include "monitor/receive/CSMTPGreetingTextDlg.h"
#include "monitor/receive/GreetingPreview.h"
#include "platform/ui/AfxWin.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CSMTPDlg::Control;

const wchar_t* const kNoCertificate = L"A certificate must be installed to use the TLS and SMTPS encryption features.";

ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setSMTPPort(25);
  config.setIsSMTPSEnabled(false);
  config.setSMTPSPort(465);
  config.setUseDefaultComputerName(true);
  config.setComputerNameToUse(L"");
  config.setGreetingText(L"");
  return config;
}

// The initial configuration with the two stored ports, SMTPS off.
ReceiveServiceConfig WithPorts(UINT smtp, UINT smtps) {
  ReceiveServiceConfig config = Initial();
  config.setSMTPPort(smtp);
  config.setSMTPSPort(smtps);
  return config;
}

// The preview's lines without the date the host line ends with.
std::vector<CString> PreviewLines(CWnd* page) {
  CString text = uitest::Text(page, kPreview);
  std::vector<CString> lines;
  int start = 0;
  for (int end = text.Find(L"\r\n"); end >= 0; start = end + 2, end = text.Find(L"\r\n", start)) {
    lines.push_back(text.Mid(start, end - start));
  }
  EXPECT_EQ(start, text.GetLength()) << "every line ends with CR LF";
  if (!lines.empty()) {
    const int at = lines[0].Find(L": ESMTP ready at ");
    EXPECT_GT(at, 0);
    if (at > 0) lines[0] = lines[0].Left(at + 17);
  }
  return lines;
}

class SmtpPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(SmtpPage, EditedValuesReachTheStoreAndThePreviewFollows) {
  pagetest::StoredConfig store(Initial());
  CSMTPDlg page;
  page.SetData(&store.Manager(), &store.Params());
  {
    pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kPort), CString(L"25"));
    EXPECT_EQ(uitest::Check(p, kUseDefault), 1);
    EXPECT_FALSE(uitest::Enabled(p, kName));
    EXPECT_FALSE(uitest::Enabled(p, kSMTPSPort));
    EXPECT_EQ(PreviewLines(p), (std::vector<CString>{L"220 " + GreetingHostName() + L": ESMTP ready at "}));
    uitest::SetText(p, kPort, L"2526");
    uitest::Click(p, kSMTPS);
    EXPECT_TRUE(uitest::Enabled(p, kSMTPSPort));
    uitest::SetText(p, kSMTPSPort, L"4651");
    uitest::Click(p, kSpecify);
    EXPECT_TRUE(uitest::Enabled(p, kName));
    uitest::SetText(p, kName, L"mx.example.test");
    EXPECT_EQ(PreviewLines(p), (std::vector<CString>{L"220 mx.example.test: ESMTP ready at "}));
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, CSMTPGreetingTextDlg::kText, L"Welcome to the gateway\r\nNo spam please");
      uitest::Screenshot(d, "smtp-greeting-editor");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kCustomize);
    EXPECT_EQ(PreviewLines(p), (std::vector<CString>{L"220-mx.example.test: ESMTP ready at ",
                                                     L"220-Welcome to the gateway", L"220 No spam please"}));
    host.Screenshot("smtp-page");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_TRUE(uitest::Boxes().empty()) << "a certificate is installed";
  ReceiveServiceConfig expected = Initial();
  expected.setSMTPPort(2526);
  expected.setIsSMTPSEnabled(true);
  expected.setSMTPSPort(4651);
  expected.setUseDefaultComputerName(false);
  expected.setComputerNameToUse(L"mx.example.test");
  expected.setGreetingText(L"Welcome to the gateway\r\nNo spam please");
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// Lines typed into the editor on the display end with CR LF, as the greeting sends them: each line its own
// reply line in the preview and in the store.
TEST_F(SmtpPage, TypedGreetingLinesEndWithCrLf) {
  pagetest::StoredConfig store(Initial());
  CSMTPDlg page;
  page.SetData(&store.Manager(), &store.Params());
  {
    pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
    CWnd* p = host.Page();
    uitest::OnNextModal([](CWnd* d) {
      uitest::Focus(d, CSMTPGreetingTextDlg::kText);
      uitest::Type("hello");
      uitest::Key(VK_RETURN);
      uitest::Type("world");
      EXPECT_TRUE(uitest::WaitFor([d] { return uitest::Text(d, CSMTPGreetingTextDlg::kText).Right(5) == L"world"; }));
      uitest::Screenshot(d, "smtp-greeting-typed");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kCustomize);
    EXPECT_EQ(PreviewLines(p), (std::vector<CString>{L"220-" + GreetingHostName() + L": ESMTP ready at ",
                                                     L"220-hello", L"220 world"}));
    host.Screenshot("smtp-page-typed-greeting");
    EXPECT_EQ(host.Apply(), 1);
  }
  ReceiveServiceConfig expected = Initial();
  expected.setGreetingText(L"hello\r\nworld");
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(SmtpPage, EachRefusalShowsItsMessageFocusesItsFieldAndSavesNothing) {
  struct Case {
    const wchar_t* port;
    bool smtps;
    const wchar_t* smtpsPort;
    const wchar_t* name;  // null: the Windows computer name
    const wchar_t* message;
    int focus;
  };
  const Case cases[] = {
      {L"0", false, L"465", nullptr, L"Please enter a port number between 1 and 65535.", kPort},
      {L"", false, L"465", nullptr, L"Please enter a port number between 1 and 65535.", kPort},
      {L"65536", false, L"465", nullptr, L"Please enter an integer between 1 and 65535.", kPort},
      {L"25", false, L"465", L"   ", L"Please enter a valid computer name.", kName},
      {L"25", true, L"25", nullptr,
       L"The SMTP and SMTPS ports are the same. Please enter a different port number for each.", kSMTPSPort},
      {L"25", true, L"0", nullptr, L"Please enter an integer between 1 and 65535.", kSMTPSPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    pagetest::StoredConfig store(Initial());
    CSMTPDlg page;
    page.SetData(&store.Manager(), &store.Params());
    {
      pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
      CWnd* p = host.Page();
      if (c.smtps) uitest::Click(p, kSMTPS);
      uitest::SetText(p, kSMTPSPort, c.smtpsPort);
      if (c.name != nullptr) {
        uitest::Click(p, kSpecify);
        uitest::SetText(p, kName, c.name);
      }
      uitest::SetText(p, kPort, c.port);
      uitest::ClearBoxes();
      uitest::AnswerBox(c.message, IDOK);
      uitest::AnswerBox(c.message, IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, c.focus));
      EXPECT_NE(host.QueryLeave(), 0);
      if (&c == cases) host.Screenshot("smtp-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 2u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message);
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

TEST_F(SmtpPage, SMTPSWithoutACertificateWarnsAndStaysOn) {
  pagetest::StoredConfig store(Initial(), 0);
  CSMTPDlg page;
  page.SetData(&store.Manager(), &store.Params());
  {
    pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
    CWnd* p = host.Page();
    uitest::AnswerBox(kNoCertificate, IDOK);
    uitest::Click(p, kSMTPS);
    EXPECT_EQ(uitest::Check(p, kSMTPS), 1);
    // Cleared with no valid port typed, the SMTPS port falls back to the SMTP port.
    uitest::SetText(p, kSMTPSPort, L"0");
    uitest::Click(p, kSMTPS);
    EXPECT_EQ(uitest::Text(p, kSMTPSPort), CString(L"25"));
    EXPECT_FALSE(uitest::Enabled(p, kSMTPSPort));
    uitest::AnswerBox(kNoCertificate, IDOK);
    uitest::Click(p, kSMTPS);
    uitest::SetText(p, kSMTPSPort, L"4650");
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 2u);
  EXPECT_NE(uitest::Boxes()[1].text.find(kNoCertificate), std::wstring::npos);
  ReceiveServiceConfig expected = Initial();
  expected.setIsSMTPSEnabled(true);
  expected.setSMTPSPort(4650);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// Opened with SMTPS off, the disabled SMTPS port edit never holds a port out of range: a stored 0 shows the
// SMTP port, so the page can be left without a message about a field nobody can change; a valid stored port stays.
TEST_F(SmtpPage, OpenedWithSMTPSOffTheDisabledPortEditHoldsAPort) {
  const std::pair<UINT, const wchar_t*> cases[] = {{0, L"2525"}, {70000, L"2525"}, {4650, L"4650"}};
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    pagetest::StoredConfig store(WithPorts(2525, stored));
    CSMTPDlg page;
    page.SetData(&store.Manager(), &store.Params());
    uitest::ClearBoxes();
    {
      pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
      CWnd* p = host.Page();
      EXPECT_EQ(uitest::Text(p, kSMTPSPort), CString(shown));
      EXPECT_FALSE(uitest::Enabled(p, kSMTPSPort));
      if (stored == 0) host.Screenshot("smtp-page-smtps-off-port-0");
      EXPECT_EQ(host.QueryLeave(), 0);
      EXPECT_EQ(host.Apply(), 1);
    }
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_EQ(store.Params().GetConfigChanged(), 0) << "opening changes nothing the user did";
  }
}

// The same when the stored SMTP port is out of range too: once the user has mended the SMTP port, the page can
// be left; the disabled SMTPS port edit holds a port, not the stored SMTP port it was reset from.
TEST_F(SmtpPage, OpenedWithBothPortsOutOfRangeTheMendedPageCanBeLeft) {
  for (UINT smtp : {0u, 70000u}) {
    SCOPED_TRACE(smtp);
    pagetest::StoredConfig store(WithPorts(smtp, 0));
    CSMTPDlg page;
    page.SetData(&store.Manager(), &store.Params());
    uitest::ClearBoxes();
    pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
    CWnd* p = host.Page();
    EXPECT_FALSE(uitest::Enabled(p, kSMTPSPort));
    uitest::SetText(p, kPort, L"2525");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_TRUE(uitest::Boxes().empty()) << "no message about a field the user cannot change";
    const int shown = static_cast<int>(p->GetDlgItemInt(kSMTPSPort, nullptr, TRUE));
    EXPECT_TRUE(shown >= 1 && shown <= 65535) << shown;
    if (smtp == 0) host.Screenshot("smtp-page-both-ports-out-of-range");
  }
}

// A stored SMTPS port longer than the edit's five characters is not shown cut to a port the user never typed
// (4294967295 as 42949, which apply would then store); with SMTPS off it is out of range, so the edit shows the
// SMTP port.
TEST_F(SmtpPage, AStoredPortLongerThanTheEditIsNotCutToAnotherPort) {
  pagetest::StoredConfig store(WithPorts(2525, 4294967295u));
  CSMTPDlg page;
  page.SetData(&store.Manager(), &store.Params());
  pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
  EXPECT_EQ(uitest::Text(host.Page(), kSMTPSPort), CString(L"2525"));
  host.Screenshot("smtp-page-long-smtps-port");
}

TEST_F(SmtpPage, CancelledEditorMarksThePageAndCancelSavesNothing) {
  ReceiveServiceConfig initial = Initial();
  initial.setGreetingText(L"Hello");
  for (bool applied : {true, false}) {
    pagetest::StoredConfig store(initial);
    CSMTPDlg page;
    page.SetData(&store.Manager(), &store.Params());
    {
      pagetest::PageHost host(page, CSMTPDlg::IDD, L"SMTP Properties");
      CWnd* p = host.Page();
      uitest::OnNextModal([](CWnd* d) {
        EXPECT_EQ(uitest::Text(d, CSMTPGreetingTextDlg::kText), CString(L"Hello"));
        uitest::SetText(d, CSMTPGreetingTextDlg::kText, L"Changed");
        uitest::Click(d, IDCANCEL);
      });
      uitest::Click(p, kCustomize);
      EXPECT_EQ(PreviewLines(p).back(), CString(L"220 Hello"));
      if (applied) {
        EXPECT_EQ(host.Apply(), 1);
      }
    }
    EXPECT_EQ(store.Params().GetConfigChanged(), applied ? 1 : 0) << "the page is marked modified all the same";
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(initial));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
