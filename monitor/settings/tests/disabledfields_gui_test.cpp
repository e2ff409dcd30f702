// The settings trees with the real pages, driven by the real pointer and keys: a number the user cannot edit (its
// switch has disabled its field) never keeps OK from passing, whether it was stored out of range or typed before
// the switch went off; and every digits-only field of every page refuses a sign and letters typed into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "family/propstore/DataManager.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/CDosDetectionDlg.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/receive/CRecvGeneralDlg.h"
#include "monitor/settings/tests/SettingsTreeWalk.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WndRecord.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE;
constexpr int kTimeoutMs = 120000;
const std::wstring kConn = L"Email Connection Management";

// The page shown now.
CWnd* ShownPage(CWnd* d) { return settingswalk::ShownPage(dynamic_cast<CSettingsDialog*>(d)); }

// A real click in the middle of a control.
void PointerPress(CWnd* control) {
  ASSERT_NE(control, nullptr);
  RECT r;
  control->GetClientRect(&r);
  uitest::PointerClick(control->GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// OK pressed with the pointer. A refusal shows a box (which fails the test with its text); the dialog is then
// cancelled rather than left waiting.
void PressOK(CWnd* d) {
  PointerPress(uitest::Control(d, IDOK));
  if (uitest::WaitFor([] { return !uitest::Boxes().empty(); }, 1000)) uitest::Click(d, IDCANCEL);
}

// The seeded configuration, as the console reads it from the store.
class DisabledFields : public settingswalk::SeededConsole {
 protected:
  void SetUp() override {
    uitest::ClearBoxes();
    settingswalk::SeededConsole::SetUp();
  }
  DWORD ShowSmtp(std::function<void(CWnd*)> script) {
    uitest::OnNextModal(std::move(script), kTimeoutMs);
    return ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, 1);
  }
};

// Stored values out of range behind a switch that is off: the page opens with the field disabled and OK passes
// without a word, the page untouched.
TEST_F(DisabledFields, AValueStoredOutOfRangeNeverRefusesOK) {
  using Store = std::function<void(ReceiveServiceConfig&, SendServiceConfig&, CRulesServiceParams&)>;
  struct Case {
    const char* name;
    std::vector<std::wstring> page;
    Store store;
  };
  const Case cases[] = {
      {"receive alerts off, level 0", {L"Receive Service"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setThresholdAlertParams(ThresholdAlertParams(false, 0));
       }},
      {"receive alerts off, level 100001", {L"Receive Service"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setThresholdAlertParams(ThresholdAlertParams(false, 100001));
       }},
      {"send alerts off, level 0", {L"Send Service"},
       [](ReceiveServiceConfig&, SendServiceConfig& s, CRulesServiceParams&) {
         s.setThresholdAlertParams(ThresholdAlertParams(false, 0));
       }},
      {"send alerts off, level 100001", {L"Send Service"},
       [](ReceiveServiceConfig&, SendServiceConfig& s, CRulesServiceParams&) {
         s.setThresholdAlertParams(ThresholdAlertParams(false, 100001));
       }},
      {"rules alerts off, threshold 0", {L"Rules Service"},
       [](ReceiveServiceConfig&, SendServiceConfig&, CRulesServiceParams& u) { u.SetThresholdAlert(L"0:0"); }},
      {"send messages per connection off, 500", {L"Send Service", L"Connections"},
       [](ReceiveServiceConfig&, SendServiceConfig& s, CRulesServiceParams&) {
         s.setIsMaxMessagesPerConnectEnabled(false);
         s.setMaxMessagesPerConnect(500);
       }},
      {"harvest detection off, log only, hours 99", {kConn, L"Directory Harvest Detection"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setIsDHADetectionEnabled(false);
         r.setDHAAction(ReceiveServiceConfig::DHA_LOG_ONLY);
         r.setDHAHoursToBlock(99);
       }},
      {"harvest detection off, log only, hours 0, per-IP 500", {kConn, L"Directory Harvest Detection"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setIsDHADetectionEnabled(false);
         r.setDHAAction(ReceiveServiceConfig::DHA_LOG_ONLY);
         r.setDHAHoursToBlock(0);
         r.setMaxInvalidAddrsPerIPForDHA(500);
       }},
      {"denial of service on, log only, hours 61", {kConn, L"Denial of Service Detection"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setIsDOSDetectionEnabled(true);
         r.setDOSAction(ReceiveServiceConfig::DOS_LOG_ONLY);
         r.setMaxIncompleteSessions(30);
         r.setDOSBlockHours(61);
       }},
      {"denial of service off, log only, hours 0", {kConn, L"Denial of Service Detection"},
       [](ReceiveServiceConfig& r, SendServiceConfig&, CRulesServiceParams&) {
         r.setIsDOSDetectionEnabled(false);
         r.setDOSAction(ReceiveServiceConfig::DOS_LOG_ONLY);
         r.setDOSBlockHours(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.store(receive_.getConfig(), send_.getConfig(), rules_);
    ShowSmtp([&](CWnd* d) {
      ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, c.page));
      uitest::Screenshot(d, std::string("disabled-stored-") + c.name);
      PressOK(d);
    });
    EXPECT_TRUE(uitest::Boxes().empty());
  }
}

// A number typed out of range, then its switch turned off with the pointer: the disabled field takes a value in
// range, and OK stores the switch off with that value, without a word.
TEST_F(DisabledFields, AValueTypedBeforeTheSwitchGoesOffNeverRefusesOK) {
  receive_.getConfig().setThresholdAlertParams(ThresholdAlertParams(true, 500));
  receive_.getConfig().setIsDOSDetectionEnabled(true);
  receive_.getConfig().setDOSAction(ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
  receive_.getConfig().setMaxIncompleteSessions(30);
  receive_.getConfig().setDOSBlockHours(12);
  const DWORD changed = ShowSmtp([&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receive Service"}));
    CWnd* page = ShownPage(d);
    ASSERT_NE(page, nullptr);
    PointerPress(uitest::Control(page, CRecvGeneralDlg::kLevel));
    uitest::CtrlKey('a');
    uitest::Type("0");
    ASSERT_EQ(uitest::Text(page, CRecvGeneralDlg::kLevel), CString(L"0"));
    PointerPress(uitest::Control(page, CRecvGeneralDlg::kAlert));
    ASSERT_TRUE(uitest::WaitFor([&] { return !uitest::Enabled(page, CRecvGeneralDlg::kLevel); }));
    EXPECT_EQ(uitest::Text(page, CRecvGeneralDlg::kLevel), CString(L"1000"));
    uitest::Screenshot(d, "disabled-typed-receive-alert");

    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {kConn, L"Denial of Service Detection"}));
    page = ShownPage(d);
    ASSERT_NE(page, nullptr);
    PointerPress(uitest::Control(page, CDosDetectionDlg::kHours));
    uitest::CtrlKey('a');
    uitest::Type("0");
    PointerPress(uitest::Control(page, CDosDetectionDlg::kLogOnly));
    ASSERT_TRUE(uitest::WaitFor([&] { return !uitest::Enabled(page, CDosDetectionDlg::kHours); }));
    EXPECT_EQ(uitest::Text(page, CDosDetectionDlg::kHours), CString(L"24"));
    uitest::Screenshot(d, "disabled-typed-dos-hours");
    PressOK(d);
  });
  EXPECT_TRUE(uitest::Boxes().empty());
  EXPECT_NE(changed, 0u);
  EXPECT_FALSE(receive_.getConfig().getThresholdAlertParams().isEnabled());
  EXPECT_EQ(receive_.getConfig().getThresholdAlertParams().getLevel(), 1000u);
  EXPECT_EQ(receive_.getConfig().getDOSAction(), ReceiveServiceConfig::DOS_LOG_ONLY);
  EXPECT_EQ(receive_.getConfig().getDOSBlockHours(), 24u);
}

// Every edit of every page of both trees whose template makes it digits-only, found on the shown pages: a sign, a
// letter and a space typed with real keys over its whole text are refused, the digit after them replaces it. A
// field its switch disabled is opened for the keys and closed again after; each field gets its text back, so
// that every page is left as it was.
struct DigitsField {
  std::wstring page;
  int id;
};

void TypeIntoEveryDigitsField(CWnd* d, std::vector<DigitsField>& seen) {
  const std::vector<std::vector<std::wstring>> paths = settingswalk::ItemPaths(d);
  for (const std::vector<std::wstring>& p : paths) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, p));
    CWnd* page = ShownPage(d);
    if (page == nullptr) continue;
    const std::vector<HWND> children = page->GetSafeHwnd()->children;
    for (HWND h : children) {
      CWnd* child = CWnd::FromHandle(h);
      if (h->className != L"Edit" || !(h->style & ES_NUMBER) || !child->IsWindowVisible()) continue;
      SCOPED_TRACE(testing::Message() << CStringA(p.back().c_str()).GetString() << " edit " << h->id);
      seen.push_back({p.back(), h->id});
      const bool closed = !child->IsWindowEnabled();
      if (closed) child->EnableWindow(TRUE);
      CString before;
      child->GetWindowText(before);
      PointerPress(child);
      uitest::CtrlKey('a');
      uitest::Type("-x ");
      uitest::Pump();
      CString text;
      child->GetWindowText(text);
      EXPECT_EQ(text, before) << "a sign, a letter or a space went in";
      uitest::Type("7");
      child->GetWindowText(text);
      EXPECT_EQ(text, CString(L"7"));
      child->SetWindowText(before);
      if (closed) child->EnableWindow(FALSE);
    }
  }
  uitest::Click(d, IDCANCEL);
}

TEST_F(DisabledFields, EveryDigitsOnlyFieldRefusesSignsAndLetters) {
  std::vector<DigitsField> seen;
  ShowSmtp([&](CWnd* d) { TypeIntoEveryDigitsField(d, seen); });
  uitest::OnNextModal([&](CWnd* d) { TypeIntoEveryDigitsField(d, seen); }, kTimeoutMs);
  ShowExchConfigGUI(parent_.m_hWnd, &words_, &exchange_, &rules_, &sink_, &manager_, 1);
  EXPECT_TRUE(uitest::Boxes().empty());
  std::string listed;
  for (const DigitsField& f : seen) {
    listed += CStringA(f.page.c_str()).GetString() + std::string(" ") + std::to_string(f.id) + "; ";
  }
  RecordProperty("fields", listed);
  // The fields the refusals were seen on: the Exchange send port, the alert levels, the connection limits.
  const DigitsField wantedFields[] = {
      {L"Send Service", 11048}, {L"Receive Service", 1182}, {L"Send Service", 1194},
      {L"Rules Service", 1189}, {L"Connections", 731}, {L"Connections", 1119},
      {L"Denial of Service Detection", 1137}, {L"Directory Harvest Detection", 1128}, {L"SMTP Properties", 900}};
  for (const DigitsField& wanted : wantedFields) {
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [&](const DigitsField& f) { return f.page == wanted.page && f.id == wanted.id; }))
        << CStringA(wanted.page.c_str()).GetString() << " " << wanted.id;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
