// The route list panel, the routing page with its default routes and MX lookup dialogs under Xvfb: routes
// added, edited and deleted through the panel and saved with the default routes first, the MX values held
// until the page applies.
#include <gtest/gtest.h>

#include "monitor/core/TLSDomainDlg.h"
#include "monitor/routing/CMXAdvanceDlg.h"
#include "monitor/routing/RoutesPanel.h"
#include "monitor/routing/tests/RoutingFixture.h"

namespace {

using enum CRoutesConfig::Control;
using enum RoutesPanel::Control;

using namespace routingtest;

// Writes the configuration into a fresh DataManager and returns its SMTPSender node. This is the
// form against which the page's saved and reloaded settings are compared.
settingstest::NodeText SendNode(const SendServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return settingstest::Node(manager, L"SMTPSender");
}

// Finds the route list under root and takes the MFC object attached to it, which is the panel's
// subclassed list. The result is null if no such object is attached.
CListCtrl* ListOf(CWnd* root) { return dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(uitest::Find(root, kList))); }

// Fills in a domain dialog and presses OK, so the panel's Add or Edit continues.
void FillRoute(CWnd* d, const wchar_t* domain, const wchar_t* host) {
  uitest::SetText(d, kDomain, domain);
  uitest::SetText(d, kHost, host);
  uitest::Click(d, IDOK);
}

// Adds a route and checks its row, has a duplicate refused, and edits a route so its Auth column
// says Yes. It then saves and expects the default routes before the domain routes.
TEST_F(Routing, PanelAddsRefusesDuplicatesEditsDeletesAndSavesDefaultRoutesFirst) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  initial.setDomainRoutes({MailRoute(L"b.test", L"mx.b.test", 25, 5)});
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  // The stored routes have no default route, so the page holds one empty default route.
  ASSERT_EQ(page.m_defaultRoutes.size(), 1u) << "an empty default route stands in for a missing one";
  {
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    CWnd* p = host.Page();
    CListCtrl* list = ListOf(p);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(uitest::Check(p, kMXRecords), 1);
    // Nothing is selected yet, so Edit is disabled.
    EXPECT_FALSE(uitest::Enabled(p, kEdit));
    uitest::OnNextModal([](CWnd* d) { FillRoute(d, L"A.test", L"MX.A.test"); });
    uitest::Click(p, kAdd);
    ASSERT_EQ(list->GetItemCount(), 2);
    // Both domain and host come back lower-case, and a.test sorts above b.test.
    EXPECT_EQ(list->GetItemText(0, 0), CString(L"a.test")) << "sorted by domain";
    EXPECT_EQ(list->GetItemText(0, 1), CString(L"mx.a.test"));
    // The port and the preference are right-aligned to three places by the "%3d" format.
    EXPECT_EQ(list->GetItemText(0, 2), CString(L" 25"));
    EXPECT_EQ(list->GetItemText(0, 3), CString(L"  5"));
    EXPECT_EQ(list->GetItemText(0, 4), CString(L"No"));
    // The same route again: refused, the dialog opens again empty, Cancel adds nothing.
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    // The duplicate is refused once. The next modal is the reopened dialog, which starts empty and
    // is cancelled.
    uitest::OnNextModal([](CWnd* d) { FillRoute(d, L"a.test", L"mx.a.test"); });
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, kDomain), CString(L""));
      uitest::Click(d, IDCANCEL);
    });
    uitest::Click(p, kAdd);
    // Cancelling the reopened dialog adds nothing.
    EXPECT_EQ(list->GetItemCount(), 2);
    // Edit b.test into c.test with a user: the Auth column says Yes.
    uitest::Select(p, kList, 1);
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, kDomain, L"c.test");
      uitest::Click(d, kAuth);
      uitest::SetText(d, kUser, L"relay");
      uitest::SetText(d, kPassword, L"pw");
      uitest::SetText(d, kConfirm, L"pw");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    // c.test still sorts after a.test, so the edited route stays in row 1.
    EXPECT_EQ(list->GetItemText(1, 0), CString(L"c.test"));
    EXPECT_EQ(list->GetItemText(1, 4), CString(L"Yes"));
    host.Screenshot("routing-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  SendServiceConfig expected = initial;
  // The edit changed only the domain and the user, so the host stays mx.b.test.
  MailRoute c(L"c.test", L"mx.b.test", 25, 5);
  c.setUserName(L"relay");
  c.setPassword(L"pw");
  // The empty default route comes first, followed by the domain routes in list order.
  expected.setDomainRoutes({MailRoute(), MailRoute(L"a.test", L"mx.a.test", 25, 5), c});
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// Deletes two selected rows after a single question. It then edits the default route in its own
// dialog and expects it saved first, with MX lookup off.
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
    // Four stored routes, but the page's list shows three: the default route is not among them.
    ASSERT_EQ(list->GetItemCount(), 3);
    list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Pumping messages lets the list's change notifications reach UpdateButtons before the buttons
    // are checked.
    uitest::Pump(20);
    // Two selected rows disable Edit but not Delete.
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
      // The default routes list shows its domain column, so the host is in column 1.
      EXPECT_EQ(defaults->GetItemText(0, 1), CString(L"old.example.test"));
      uitest::Select(d, kList, 0);
      uitest::OnNextModal([](CWnd* r) {
        EXPECT_FALSE(uitest::Enabled(r, kDomain));
        // The mixed-case host is stored lower-case, as the expected route shows.
        uitest::SetText(r, kHost, L"New.Example.Test");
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
  // The edited default route is saved before b.test, the one route left.
  expected.setDomainRoutes({MailRoute(L"default", L"new.example.test", 25, 5), MailRoute(L"b.test", L"mx.b.test", 25, 5)});
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// A route's row image tells whether it is sent encrypted.
TEST_F(Routing, EachRouteRowShowsWhetherItIsEncrypted) {
  // Only the TLS flag tells the two routes apart, so the row images differ by TLS alone.
  MailRoute encrypted(L"secure.test", L"mx.secure.test", 25, 5);
  encrypted.setIsTLSEnabled(true);
  SendServiceConfig initial;
  initial.setDomainRoutes({encrypted, MailRoute(L"plain.test", L"mx.plain.test", 25, 5)});
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
  CListCtrl* list = ListOf(host.Page());
  ASSERT_EQ(list->GetItemCount(), 2);
  host.Screenshot("routing-row-images");
  // plain.test sorts above secure.test. Row 0 has image 1 (not encrypted) and row 1 has image 0.
  EXPECT_EQ(list->GetItemText(0, 0), CString(L"plain.test"));
  EXPECT_EQ(uitest::RowImage(host.Page(), kList, 0), 1);
  EXPECT_EQ(list->GetItemText(1, 0), CString(L"secure.test"));
  EXPECT_EQ(uitest::RowImage(host.Page(), kList, 1), 0);
}

// Opening and applying the page without a change marks nothing changed and leaves the store as it
// was.
TEST_F(Routing, UnchangedPageWritesNothing) {
  SendServiceConfig initial;
  settingstest::StoredSettings store(initial);
  CRoutesConfig page;
  page.SetData(&store.Manager(), &store.Send());
  {
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    // 0 lets the user leave, as the MX dialog tests show by their 0 after a valid value.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(store.Send().GetConfigChanged(), 0);
  EXPECT_EQ(store.SaveAndReload(), store.Before());
}

// --- MX lookup properties ------------------------------------------------------------------------------------
using MX = CMXAdvanceDlg;
// Short names for the MX dialog's controls, used in the tests below.
constexpr int kAlways = MX::kAlways, kNever = MX::kNever, kMXCheck = MX::kMXCheck, kMXHours = MX::kMXHours,
              kNEDCheck = MX::kNEDCheck, kNEDHours = MX::kNEDHours, kTLSAdd = MX::kAdd,
              kTLSForOthers = MX::kTLSForOthers, kMXOK = MX::kOK;

TEST_F(Routing, MxDialogRangesHeldValuesAndCancel) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  settingstest::StoredSettings store(initial);
  // Queues the script for the next modal dialog and clicks Configure, which opens the MX dialog
  // while MX lookup is on.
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
      // Hours 0 and 25 each show the range message. OK keeps the dialog open, with focus back on
      // the hours field.
      for (const wchar_t* hours : {L"0", L"25"}) {
        uitest::SetText(d, kMXHours, hours);
        uitest::AnswerBox(L"Please enter an integer between 1 and 24.", IDOK);
        uitest::Click(d, kMXOK);
        EXPECT_TRUE(uitest::Focused(d, kMXHours));
      }
      // The NED hours are set to 0 while the MX hours are made valid. Unticking the NED box then
      // shows the range message and leaves the box ticked.
      uitest::SetText(d, kNEDHours, L"0");
      uitest::SetText(d, kMXHours, L"24");
      uitest::AnswerBox(L"Please enter an integer between 1 and 24.", IDOK);
      uitest::Click(d, kNEDCheck);
      EXPECT_EQ(uitest::Check(d, kNEDCheck), 1) << "stays ticked over 0 hours";
      uitest::Click(d, MX::kCancel);
    });
    // Three boxes: two refused OKs and the refused untick.
    EXPECT_EQ(uitest::Boxes().size(), 3u);
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before());
  // The dialog's OK then the settings dialog cancelled: nothing saved.
  {
    CRoutesConfig page;
    page.SetData(&store.Manager(), &store.Send());
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    // The MX dialog's OK alone only holds its values in the page. The page is closed without
    // Apply, so nothing is marked changed or saved.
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
    // Never, hours of 12 with caching unticked, TLS for other domains, and one added TLS domain.
    // All of these are held until the page applies.
    openMx(page, host, [](CWnd* d) {
      uitest::Click(d, kNever);
      uitest::SetText(d, kMXHours, L"12");
      uitest::Click(d, kMXCheck);
      EXPECT_FALSE(uitest::Enabled(d, kMXHours));
      uitest::Click(d, kTLSForOthers);
      uitest::OnNextModal([](CWnd* t) {
        uitest::SetText(t, TLSDomainDlg::kDomain, L"Secure.Example.Test");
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
  // The TLS domain list is taken from what the page saved, then checked to hold the one domain in
  // lower case.
  expected.setTLSDomains(store.Send().getConfig().getTLSDomains());
  ASSERT_EQ(expected.getTLSDomains().size(), 1u);
  EXPECT_EQ(expected.getTLSDomains()[0].getDomain(), L"secure.example.test");
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// Stored caching off over hours out of range: the box opens ticked with its hour field open to mend, and the
// settings dialog's leave and apply messages check the dialog's fields before writing them.
TEST_F(Routing, MxDialogOpensOutOfRangeHoursTickedAndEditable) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  initial.setIsMXCachingEnabled(false);
  // Caching is stored off with 0 hours, which is out of range. The NED caching stays off with
  // valid hours.
  initial.setMXCacheTime(0);
  initial.setIsNEDCachingEnabled(false);
  initial.setNEDCacheTime(5);
  settingstest::StoredSettings store(initial);
  {
    CRoutesConfig page;
    page.SetData(&store.Manager(), &store.Send());
    pagetest::PageHost host(page, CRoutesConfig::IDD, L"Routing");
    const wchar_t* range = L"Please enter an integer between 1 and 24.";
    for (int box = 0; box < 2; ++box) uitest::AnswerBox(range, IDOK);  // each box's handler exchanges the data
    uitest::OnNextModal([range](CWnd* d) {
      // Both range boxes appeared while the dialog opened, before the script runs.
      EXPECT_EQ(uitest::Boxes().size(), 2u);
      // The MX box opens ticked with its hours editable so the 0 can be mended. The NED box, whose
      // hours are valid, stays unticked and disabled.
      EXPECT_EQ(uitest::Check(d, kMXCheck), 1);
      EXPECT_TRUE(uitest::Enabled(d, kMXHours));
      EXPECT_EQ(uitest::Check(d, kNEDCheck), 0);
      EXPECT_FALSE(uitest::Enabled(d, kNEDHours));
      uitest::Screenshot(d, "mx-dialog-mended-hours");
      uitest::AnswerBox(range, IDOK);
      // With 0 hours, the leave message shows the range box and answers 1. The apply message below
      // refuses in the same way, with 0.
      EXPECT_EQ(d->SendMessage(WM_PAGE_QUERYLEAVE), 1);
      uitest::AnswerBox(range, IDOK);
      EXPECT_EQ(d->SendMessage(WM_PAGE_APPLY), 0);
      uitest::SetText(d, kMXHours, L"6");
      // Once the hours read 6, leaving is allowed, and OK closes the dialog.
      EXPECT_EQ(d->SendMessage(WM_PAGE_QUERYLEAVE), 0);
      uitest::Click(d, kMXOK);
    });
    uitest::Click(host.Page(), kConfigure);
    // Four boxes in all: the two on opening and one each for the leave and apply messages.
    EXPECT_EQ(uitest::Boxes().size(), 4u);
    EXPECT_EQ(host.Apply(), 1);
  }
  SendServiceConfig expected = initial;
  // Saving turned MX caching on with the mended 6 hours.
  expected.setIsMXCachingEnabled(true);
  expected.setMXCacheTime(6);
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// Real keys in the hours fields: a sign or letter is refused; a number too large for the exchange, left behind
// when its box is unticked (the range message answered), never keeps OK from passing: the disabled field takes
// the hours last exchanged, and OK stores caching off with them.
TEST_F(Routing, MxDialogHoursLeftBehindAnUntickedBoxNeverRefuseOk) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  initial.setIsMXCachingEnabled(true);
  initial.setMXCacheTime(6);
  settingstest::StoredSettings store(initial);
  CMXAdvanceDlg dialog;
  dialog.SetData(&store.Send(), &store.Manager());
  // Clicks the control with the pointer at its vertical centre, either at x or, when x is
  // negative, at its horizontal centre.
  const auto press = [](CWnd* control, int x) {
    RECT r;
    control->GetClientRect(&r);
    uitest::PointerClick(control->GetSafeHwnd(), x < 0 ? r.right / 2 : x, r.bottom / 2);
  };
  const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    press(uitest::Control(d, kMXHours), -1);
    uitest::CtrlKey('a');
    // Typing "-5" leaves "5": the field does not take the sign.
    uitest::Type("-5");
    EXPECT_EQ(uitest::Text(d, kMXHours), CString(L"5"));
    uitest::CtrlKey('a');
    // Ten digits do not fit the exchange, so a box asking for a positive integer appears and is
    // answered with OK.
    uitest::Type("5000000000");
    uitest::AnswerBox(L"Please enter a positive integer.", IDOK);
    // Unticking the box disables the hours field, and the field goes back to 6, the hours last
    // exchanged.
    press(uitest::Control(d, kMXCheck), 6);
    ASSERT_TRUE(uitest::WaitFor([&] { return !uitest::Enabled(d, kMXHours); }));
    EXPECT_EQ(uitest::Check(d, kMXCheck), 0);
    EXPECT_EQ(uitest::Text(d, kMXHours), CString(L"6"));
    uitest::Screenshot(d, "mx-dialog-unticked-over-bad-hours");
    press(uitest::Control(d, kMXOK), -1);
    // A second box within a second would mean OK was refused. Cancel then closes the dialog, and
    // the IDOK check below fails.
    if (uitest::WaitFor([] { return uitest::Boxes().size() > 1; }, 1000)) uitest::Click(d, MX::kCancel);
  });
  EXPECT_EQ(result, IDOK);
  // Only the box for the ten-digit number appeared. Unticking and OK showed none.
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  // Apply writes what OK took: caching off, with the 6 hours.
  dialog.Apply();
  EXPECT_FALSE(store.Send().getConfig().isMXCachingEnabled());
  EXPECT_EQ(store.Send().getConfig().getMXCacheTime(), 6u);
}

// The page protocol's apply writes the dialog's values, the policy list's included.
TEST_F(Routing, MxDialogPageApplyWritesItsValues) {
  SendServiceConfig initial;
  initial.setIsMXLookupEnabled(true);
  settingstest::StoredSettings store(initial);
  CMXAdvanceDlg dialog;
  dialog.SetData(&store.Send(), &store.Manager());
  uitest::RunModal(dialog, [](CWnd* d) {
    uitest::Click(d, kNever);
    uitest::OnNextModal([](CWnd* t) {
      uitest::SetText(t, TLSDomainDlg::kDomain, L"Secure.Example.Test");
      uitest::Click(t, IDOK);
    });
    uitest::Click(d, kTLSAdd);
    // The page apply message writes the values at once and answers 1, so the later Cancel does not
    // undo the change to the configuration.
    EXPECT_EQ(d->SendMessage(WM_PAGE_APPLY), 1);
    uitest::Click(d, MX::kCancel);
  });
  EXPECT_EQ(store.Send().GetConfigChanged(), 1);
  EXPECT_FALSE(store.Send().getConfig().isDirectConnectEnabled());
  ASSERT_EQ(store.Send().getConfig().getTLSDomains().size(), 1u);
  // The added TLS domain is stored lower-case.
  EXPECT_EQ(store.Send().getConfig().getTLSDomains()[0].getDomain(), L"secure.example.test");
}

}  // namespace
