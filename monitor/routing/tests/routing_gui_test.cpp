// The route dialogs, the route list panel, the routing page with its default routes and MX lookup dialogs
// under Xvfb: one refusal table for both route dialogs, routes added, edited and deleted through the panel
// and saved with the default routes first, the MX values held until the page applies.
#include <gtest/gtest.h>

#include <functional>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/routing/CDomainRouteDlg.h"
#include "monitor/routing/CRoutesConfig.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"

namespace {

constexpr int kPreference = 1199, kAuth = 1066, kUser = 1071, kPassword = 1087, kConfirm = 1088, kTLS = 1175,
              kSMTPS = 1178, kSMTPSPort = 1044, kSubdomains = 1230;

enum Kind { kDomainDialog, kRelayDialog };
struct DialogIds {
  int domain;
  int host;
  int port;
};
DialogIds IdsOf(Kind kind) { return kind == kDomainDialog ? DialogIds{12031, 12032, 13033} : DialogIds{0, 1173, 1174}; }

class Routing : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    certified_.UpdateData(L"CertificateManagement", L"CertificateInstalled", 1);
  }
  DataManager certified_{false};
};

// Runs the route dialog of `kind` on `route`: `script` edits and presses the buttons. The dialog's answer
// and, on OK, the route it built.
INT_PTR RunRouteDialog(Kind kind, DataManager* dm, const MailRoute& route, BOOL defaultMode,
                       const std::function<void(CWnd*)>& script, MailRoute* out = nullptr) {
  std::unique_ptr<CDomainRouteDlg> dialog;
  if (kind == kDomainDialog) {
    dialog = std::make_unique<CDomainRouteDlg>(dm, route, defaultMode);
  } else {
    dialog = std::make_unique<CEditSmartRelayHost>(dm, route);
  }
  const INT_PTR result = uitest::RunModal(*dialog, script);
  if (result == IDOK && out != nullptr) *out = dialog->GetRoute();
  return result;
}

MailRoute Filled(Kind kind) {
  MailRoute route(kind == kDomainDialog ? L"example.test" : L"hub", L"mx.example.test", 25, 10);
  return route;
}

TEST_F(Routing, RouteDialogsRefuseTheSameWay) {
  struct Case {
    const char* name;
    bool relayToo;
    std::function<void(CWnd*, const DialogIds&)> edit;
    const wchar_t* message;  // null: passes
    std::function<int(const DialogIds&)> focus;
  };
  auto at = [](int id) { return [id](const DialogIds&) { return id; }; };
  auto pref = [](const wchar_t* text) {
    return [text](CWnd* d, const DialogIds&) { uitest::SetText(d, kPreference, text); };
  };
  const wchar_t* const badPreference = L"Please enter a preference between 1 and 999.";
  const wchar_t* const badPort = L"Please enter a port number between 1 and 65535.";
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
      uitest::ClearBoxes();
      const DialogIds ids = IdsOf(kind);
      if (c.message != nullptr) uitest::AnswerBox(c.message, IDOK);
      MailRoute out;
      const INT_PTR result = RunRouteDialog(kind, &certified_, Filled(kind), FALSE, [&](CWnd* d) {
        c.edit(d, ids);
        uitest::Click(d, IDOK);
        if (c.message == nullptr) return;
        EXPECT_TRUE(uitest::Focused(d, c.focus(ids)));
        if (std::string(c.name) == "domain Default") {
          EXPECT_EQ(uitest::Text(d, ids.domain), CString(L""));
        }
        if (kind == kDomainDialog && std::string(c.name) == "SMTPS port 0") uitest::Screenshot(d, "route-refusal");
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

TEST_F(Routing, RouteDialogsBuildTheRoute) {
  for (Kind kind : {kDomainDialog, kRelayDialog}) {
    SCOPED_TRACE(kind == kDomainDialog ? "domain dialog" : "relay dialog");
    const DialogIds ids = IdsOf(kind);
    MailRoute withUser = Filled(kind);
    withUser.setUserName(L"ann");
    withUser.setPassword(L"secret");
    MailRoute out;
    // Capitals stored lower-case; unticking authentication empties user and password.
    ASSERT_EQ(RunRouteDialog(kind, &certified_, withUser, FALSE, [&](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, kAuth), 1);
      EXPECT_EQ(uitest::Text(d, kConfirm), CString(L"secret"));
      if (ids.domain != 0) uitest::SetText(d, ids.domain, L"Example.TEST");
      uitest::SetText(d, ids.host, L"MX.Example.TEST");
      uitest::SetText(d, kPreference, L"7");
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
  ASSERT_EQ(RunRouteDialog(kDomainDialog, nullptr, MailRoute(), TRUE, [&](CWnd* d) {
    EXPECT_FALSE(uitest::Enabled(d, 12031));
    EXPECT_FALSE(uitest::Enabled(d, kSubdomains));
    uitest::SetText(d, 12032, L"smart.example.test");
    uitest::AnswerBox(L"A certificate must be installed to use the TLS and SMTPS encryption features.", IDOK);
    uitest::Click(d, kTLS);  // no certificate: a warning, the tick stays
    EXPECT_EQ(uitest::Check(d, kTLS), 1);
    uitest::Click(d, IDOK);
  }, &out), IDOK);
  EXPECT_EQ(out.getDomain(), L"default");
  EXPECT_TRUE(out.isDefault());
  EXPECT_EQ(uitest::Boxes().size(), 1u);
}

// --- The routing page and its panel --------------------------------------------------------------------------
constexpr int kDefaultRoute = 1133, kMXRecords = 1134, kConfigure = 1127, kList = 1070, kAdd = 11006, kEdit = 12002,
              kDelete = 13003;

settingstest::NodeText SendNode(const SendServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return settingstest::Node(manager, L"SMTPSender");
}

CListCtrl* ListOf(CWnd* root) { return dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(uitest::Find(root, kList))); }

void FillRoute(CWnd* d, const wchar_t* domain, const wchar_t* host) {
  uitest::SetText(d, 12031, domain);
  uitest::SetText(d, 12032, host);
  uitest::Click(d, IDOK);
}

TEST_F(Routing, PanelAddsRefusesDuplicatesEditsDeletesAndSavesDefaultRoutesFirst) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  initial.setDomainRoutes({MailRoute(L"b.test", L"mx.b.test", 25, 5)});
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  ASSERT_EQ(page.m_defaultRoutes.size(), 1u) << "an empty default route stands in for a missing one";
  {
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    CWnd* p = host.Page();
    CListCtrl* list = ListOf(p);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(uitest::Check(p, kMXRecords), 1);
    EXPECT_FALSE(uitest::Enabled(p, kEdit));
    uitest::OnNextModal([](CWnd* d) { FillRoute(d, L"A.test", L"MX.A.test"); });
    uitest::Click(p, kAdd);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), CString(L"a.test")) << "sorted by domain";
    EXPECT_EQ(list->GetItemText(0, 1), CString(L"mx.a.test"));
    EXPECT_EQ(list->GetItemText(0, 2), CString(L" 25"));
    EXPECT_EQ(list->GetItemText(0, 3), CString(L"  5"));
    EXPECT_EQ(list->GetItemText(0, 4), CString(L"No"));
    // The same route again: refused, the dialog opens again empty, Cancel adds nothing.
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    uitest::OnNextModal([](CWnd* d) { FillRoute(d, L"a.test", L"mx.a.test"); });
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, 12031), CString(L""));
      uitest::Click(d, IDCANCEL);
    });
    uitest::Click(p, kAdd);
    EXPECT_EQ(list->GetItemCount(), 2);
    // Edit b.test into c.test with a user: the Auth column says Yes.
    uitest::Select(p, kList, 1);
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, 12031, L"c.test");
      uitest::Click(d, kAuth);
      uitest::SetText(d, kUser, L"relay");
      uitest::SetText(d, kPassword, L"pw");
      uitest::SetText(d, kConfirm, L"pw");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    EXPECT_EQ(list->GetItemText(1, 0), CString(L"c.test"));
    EXPECT_EQ(list->GetItemText(1, 4), CString(L"Yes"));
    host.Screenshot("routing-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  SendServiceConfig expected = initial;
  MailRoute c(L"c.test", L"mx.b.test", 25, 5);
  c.setUserName(L"relay");
  c.setPassword(L"pw");
  expected.setDomainRoutes({MailRoute(), MailRoute(L"a.test", L"mx.a.test", 25, 5), c});
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

TEST_F(Routing, TwoSelectedRowsDeleteAfterOneQuestionAndDefaultRoutesAreEditedApart) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  initial.setDomainRoutes({MailRoute(L"a.test", L"mx.a.test", 25, 5), MailRoute(L"b.test", L"mx.b.test", 25, 5),
                           MailRoute(L"default", L"old.example.test", 25, 5), MailRoute(L"c.test", L"mx.c.test", 25, 5)});
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  {
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    CWnd* p = host.Page();
    CListCtrl* list = ListOf(p);
    ASSERT_EQ(list->GetItemCount(), 3);
    list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    uitest::Pump(20);
    EXPECT_FALSE(uitest::Enabled(p, kEdit));
    EXPECT_TRUE(uitest::Enabled(p, kDelete));
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(p, kDelete);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), CString(L"b.test"));
    // The default route: its own dialog, its host edited.
    uitest::Click(p, kDefaultRoute);
    uitest::OnNextModal([](CWnd* d) {
      CListCtrl* defaults = ListOf(d);
      EXPECT_EQ(defaults->GetItemCount(), 1);
      EXPECT_EQ(defaults->GetItemText(0, 1), CString(L"old.example.test"));
      uitest::Select(d, kList, 0);
      uitest::OnNextModal([](CWnd* r) {
        EXPECT_FALSE(uitest::Enabled(r, 12031));
        uitest::SetText(r, 12032, L"New.Example.Test");
        uitest::Click(r, IDOK);
      });
      uitest::Click(d, kEdit);
      uitest::Screenshot(d, "default-routes");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kConfigure);
    EXPECT_EQ(host.Apply(), 1);
  }
  SendServiceConfig expected = initial;
  expected.setIsMXLookupEnabled(false);
  expected.setDomainRoutes({MailRoute(L"default", L"new.example.test", 25, 5), MailRoute(L"b.test", L"mx.b.test", 25, 5)});
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

TEST_F(Routing, UnchangedPageWritesNothing) {
  SendServiceConfig initial;
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  {
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(store.Send().GetConfigChanged(), 0);
  EXPECT_EQ(store.SaveAndReload(), store.Before());
}

// --- MX lookup properties ------------------------------------------------------------------------------------
constexpr int kAlways = 2003, kNever = 2005, kMXCheck = 40313, kMXHours = 1071, kNEDCheck = 40314, kNEDHours = 1102,
              kTLSAdd = 1231, kTLSForOthers = 1179, kMXOK = 1128;

TEST_F(Routing, MxDialogRangesHeldValuesAndCancel) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  settingstest::StoredSettings store(initial);
  const auto openMx = [&](CRoutesConfig& page, pagetest::PageHost& host, const std::function<void(CWnd*)>& script) {
    (void)page;
    uitest::OnNextModal(script);
    uitest::Click(host.Page(), kConfigure);
  };
  // Hours 0 and 25 block OK; unticking a box whose hours read 0 leaves it ticked.
  {
    CRoutesConfig page;
    page.SetData(&store.Manager(), &store.Send());
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    openMx(page, host, [](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, kAlways), 1);
      for (const wchar_t* hours : {L"0", L"25"}) {
        uitest::SetText(d, kMXHours, hours);
        uitest::AnswerBox(L"Please enter an integer between 1 and 24.", IDOK);
        uitest::Click(d, kMXOK);
        EXPECT_TRUE(uitest::Focused(d, kMXHours));
      }
      uitest::SetText(d, kNEDHours, L"0");
      uitest::SetText(d, kMXHours, L"24");
      uitest::AnswerBox(L"Please enter an integer between 1 and 24.", IDOK);
      uitest::Click(d, kNEDCheck);
      EXPECT_EQ(uitest::Check(d, kNEDCheck), 1) << "stays ticked over 0 hours";
      uitest::Click(d, 1129);
    });
    EXPECT_EQ(uitest::Boxes().size(), 3u);
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before());
  // The dialog's OK then the settings dialog cancelled: nothing saved.
  {
    CRoutesConfig page;
    page.SetData(&store.Manager(), &store.Send());
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    openMx(page, host, [](CWnd* d) {
      uitest::Click(d, kNever);
      uitest::Click(d, kMXOK);
    });
  }
  EXPECT_EQ(store.Send().GetConfigChanged(), 0);
  EXPECT_EQ(store.SaveAndReload(), store.Before());
  // OK of both: the values and the policy list saved.
  uitest::ClearBoxes();
  {
    CRoutesConfig page;
    page.SetData(&store.Manager(), &store.Send());
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    openMx(page, host, [](CWnd* d) {
      uitest::Click(d, kNever);
      uitest::SetText(d, kMXHours, L"12");
      uitest::Click(d, kMXCheck);
      EXPECT_FALSE(uitest::Enabled(d, kMXHours));
      uitest::Click(d, kTLSForOthers);
      uitest::OnNextModal([](CWnd* t) {
        uitest::SetText(t, 1244, L"Secure.Example.Test");
        uitest::Click(t, IDOK);
      });
      uitest::Click(d, kTLSAdd);
      uitest::Screenshot(d, "mx-dialog");
      uitest::Click(d, kMXOK);
    });
    // Opened again: the held values, not the stored ones.
    openMx(page, host, [](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, kNever), 1);
      EXPECT_EQ(uitest::Check(d, kMXCheck), 0);
      uitest::Click(d, kMXOK);
    });
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  SendServiceConfig expected = initial;
  expected.setIsDirectConnectEnabled(false);
  expected.setIsMXCachingEnabled(false);
  expected.setMXCacheTime(12);
  expected.setIsSSLEnabledForMX(true);
  expected.setTLSDomains(store.Send().getConfig().getTLSDomains());
  ASSERT_EQ(expected.getTLSDomains().size(), 1u);
  EXPECT_EQ(expected.getTLSDomains()[0].getDomain(), L"secure.example.test");
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

}  // namespace
