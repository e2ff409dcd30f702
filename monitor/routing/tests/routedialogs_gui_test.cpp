// The domain route and relay host dialogs under Xvfb: one refusal table for both, and the route each builds.
#include <gtest/gtest.h>

#include "monitor/routing/tests/RoutingFixture.h"

namespace {

using namespace routingtest;

// A suite name of this file's own: the module's test files share one program.
class RouteDialogs : public Routing {};

// Runs the same refusal table through both route dialogs. Cases that concern the domain field run
// only on the domain dialog, because the relay dialog has none.
TEST_F(RouteDialogs, RouteDialogsRefuseTheSameWay) {
  // relayToo marks the cases that also apply to the relay dialog. focus names the control expected
  // to hold focus after a refusal. A case with no message must be accepted by OK.
  struct Case {
    const char* name;
    bool relayToo;
    std::function<void(CWnd*, const DialogIds&)> edit;
    const wchar_t* message;  // null: passes
    std::function<int(const DialogIds&)> focus;
  };
  // A focus getter that gives a fixed control id, whichever dialog is being tested.
  auto at = [](int id) { return [id](const DialogIds&) { return id; }; };
  auto pref = [](const wchar_t* text) {
    return [text](CWnd* d, const DialogIds&) { uitest::SetText(d, kPreference, text); };
  };
  const wchar_t* const badPreference = L"Please enter a preference between 1 and 999.";
  const wchar_t* const badPort = L"Please enter a port number between 1 and 65535.";
  // Ticks TLS and then SMTPS and writes 0 into the disabled plain port. The passing 465 case shows
  // that the disabled port edit is not checked.
  auto smtps = [](const wchar_t* port) {
    return [port](CWnd* d, const DialogIds& ids) {
      uitest::Click(d, kTLS);
      uitest::Click(d, kSMTPS);
      EXPECT_FALSE(uitest::Enabled(d, ids.port)) << "the port edit is not used with SMTPS";
      EXPECT_TRUE(uitest::Enabled(d, kSMTPSPort));
      uitest::SetText(d, ids.port, L"0");
      uitest::SetText(d, kSMTPSPort, port);
    };
  };
  auto auth = [](const wchar_t* user, const wchar_t* password, const wchar_t* confirm) {
    return [=](CWnd* d, const DialogIds&) {
      uitest::Click(d, kAuth);
      uitest::SetText(d, kUser, user);
      uitest::SetText(d, kPassword, password);
      uitest::SetText(d, kConfirm, confirm);
    };
  };
  // Preference values 0 and 1000 are refused on either side of the accepted 1 and 999. A host of
  // one space counts as empty.
  const Case cases[] = {
      {"preference -5", true, pref(L"-5"), badPreference, at(kPreference)},
      {"preference 0", true, pref(L"0"), badPreference, at(kPreference)},
      {"preference 1000", true, pref(L"1000"), badPreference, at(kPreference)},
      {"preference abc", true, pref(L"abc"), badPreference, at(kPreference)},
      {"preference 1", true, pref(L"1"), nullptr, nullptr},
      {"preference 999", true, pref(L"999"), nullptr, nullptr},
      {"empty host", true, [](CWnd* d, const DialogIds& ids) { uitest::SetText(d, ids.host, L" "); },
       L"Please enter a valid route host.", [](const DialogIds& ids) { return ids.host; }},
      {"empty domain", false, [](CWnd* d, const DialogIds& ids) { uitest::SetText(d, ids.domain, L""); },
       L"Please enter a valid domain name.", [](const DialogIds& ids) { return ids.domain; }},
      {"domain Default", false, [](CWnd* d, const DialogIds& ids) { uitest::SetText(d, ids.domain, L"Default"); },
       L"The domain name must not be called default. Please enter another domain name.",
       [](const DialogIds& ids) { return ids.domain; }},
      {"port 0", true, [](CWnd* d, const DialogIds& ids) { uitest::SetText(d, ids.port, L"0"); }, badPort,
       [](const DialogIds& ids) { return ids.port; }},
      {"port 65536", true, [](CWnd* d, const DialogIds& ids) { uitest::SetText(d, ids.port, L"65536"); }, badPort,
       [](const DialogIds& ids) { return ids.port; }},
      {"SMTPS port 0", true, smtps(L"0"), badPort, at(kSMTPSPort)},
      {"SMTPS port 65536", true, smtps(L"65536"), badPort, at(kSMTPSPort)},
      {"SMTPS port 465", true, smtps(L"465"), nullptr, nullptr},
      {"user with ;", true, auth(L"a;b", L"pw", L"pw"), L"The Username is invalid, please try again.", at(kUser)},
      {"empty user", true, auth(L"", L"pw", L"pw"), L"The Username is invalid, please try again.", at(kUser)},
      {"empty password", true, auth(L"ann", L"", L""), L"The Password is invalid, please try again.", at(kPassword)},
      {"passwords differ", true, auth(L"ann", L"pw", L"pW"),
       L"The passwords must be exactly the same. Please try again.", at(kConfirm)},
  };
  for (Kind kind : {kDomainDialog, kRelayDialog}) {
    for (const Case& c : cases) {
      if (kind == kRelayDialog && !c.relayToo) continue;
      SCOPED_TRACE(testing::Message() << (kind == kDomainDialog ? "domain dialog: " : "relay dialog: ") << c.name);
      // Boxes are cleared for each case, so each check counts only that case's messages.
      uitest::ClearBoxes();
      const DialogIds ids = IdsOf(kind);
      // The expected refusal is answered with OK as soon as it appears.
      if (c.message != nullptr) uitest::AnswerBox(c.message, IDOK);
      MailRoute out;
      // The route from Filled is valid, so only the field a case edits can cause a refusal.
      const INT_PTR result = RunRouteDialog(kind, &certified_, Filled(kind), FALSE, [&](CWnd* d) {
        c.edit(d, ids);
        uitest::Click(d, IDOK);
        // An accepted OK has already closed the dialog, so the script stops here.
        if (c.message == nullptr) return;
        EXPECT_TRUE(uitest::Focused(d, c.focus(ids)));
        // A refused "Default" domain also clears the domain field.
        if (std::string(c.name) == "domain Default") {
          EXPECT_EQ(uitest::Text(d, ids.domain), CString(L""));
        }
        if (kind == kDomainDialog && std::string(c.name) == "SMTPS port 0") uitest::Screenshot(d, "route-refusal");
        // Cancel closes the dialog that is still open after the refusal, so a refused case returns
        // IDCANCEL.
        uitest::Click(d, IDCANCEL);
      }, &out);
      if (c.message == nullptr) {
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(uitest::Boxes().empty());
      } else {
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(uitest::Boxes().size(), 1u);
        EXPECT_EQ(uitest::Boxes()[0].text, c.message);
      }
    }
  }
}

TEST_F(RouteDialogs, RouteDialogsBuildTheRoute) {
  for (Kind kind : {kDomainDialog, kRelayDialog}) {
    SCOPED_TRACE(kind == kDomainDialog ? "domain dialog" : "relay dialog");
    const DialogIds ids = IdsOf(kind);
    MailRoute withUser = Filled(kind);
    withUser.setUserName(L"ann");
    withUser.setPassword(L"secret");
    MailRoute out;
    // Capitals stored lower-case; unticking authentication empties user and password.
    ASSERT_EQ(RunRouteDialog(kind, &certified_, withUser, FALSE, [&](CWnd* d) {
      // A route with a user opens with authentication ticked and with the confirmation already
      // filled from the stored password.
      EXPECT_EQ(uitest::Check(d, kAuth), 1);
      EXPECT_EQ(uitest::Text(d, kConfirm), CString(L"secret"));
      // The relay dialog's domain id is 0, so only the domain dialog gets a domain.
      if (ids.domain != 0) uitest::SetText(d, ids.domain, L"Example.TEST");
      uitest::SetText(d, ids.host, L"MX.Example.TEST");
      uitest::SetText(d, kPreference, L"7");
      // Unticking authentication disables the user field. The route built below has no user or
      // password.
      uitest::Click(d, kAuth);
      EXPECT_FALSE(uitest::Enabled(d, kUser));
      uitest::Click(d, kTLS);
      uitest::Click(d, kSMTPS);
      uitest::SetText(d, kSMTPSPort, L"4650");
      uitest::Click(d, IDOK);
    }, &out), IDOK);
    EXPECT_EQ(out.getHostName(), L"mx.example.test");
    if (ids.domain != 0) {
      EXPECT_EQ(out.getDomain(), L"example.test");
    }
    EXPECT_EQ(out.getPreference(), 7u);
    EXPECT_TRUE(out.getUserName().empty());
    EXPECT_TRUE(out.getPassword().empty());
    EXPECT_TRUE(out.isTLSEnabled());
    EXPECT_EQ(out.getTLSOption(), MailRoute::TLS_SMTPS);
    EXPECT_EQ(out.getSMTPSPort(), 4650u);
  }
  // The default route's domain cannot be edited; "default" is its name there.
  MailRoute out;
  uitest::ClearBoxes();
  // Default route mode with no DataManager. Both the domain field and the subdomains box are
  // disabled.
  ASSERT_EQ(RunRouteDialog(kDomainDialog, nullptr, MailRoute(), TRUE, [&](CWnd* d) {
    EXPECT_FALSE(uitest::Enabled(d, kDomain));
    EXPECT_FALSE(uitest::Enabled(d, kSubdomains));
    uitest::SetText(d, kHost, L"smart.example.test");
    uitest::AnswerBox(L"A certificate must be installed to use the TLS and SMTPS encryption features.", IDOK);
    uitest::Click(d, kTLS);  // no certificate: a warning, the tick stays
    EXPECT_EQ(uitest::Check(d, kTLS), 1);
    uitest::Click(d, IDOK);
  }, &out), IDOK);
  // The default route's domain comes out as "default" even though the field was never edited. Only
  // the certificate warning was shown.
  EXPECT_EQ(out.getDomain(), L"default");
  EXPECT_TRUE(out.isDefault());
  EXPECT_EQ(uitest::Boxes().size(), 1u);
}

// --- The routing page and its panel --------------------------------------------------------------------------

}  // namespace
