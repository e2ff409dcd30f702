// Both settings trees under Xvfb, built by the entry points with recording pages registered under every
// class name of the trees (the Administration page and the SPF page are the real ones): order, parents and
// images of the items, what each page's SetData got, the link page's links, the admin-only rows, and the
// change words after Cancel, after OK with nothing changed, after a sender-authentication change alone and
// after changes on the Administration page, whose print and text-log buttons are used too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/ListFile.h"
#include "family/amsenderauth/ui/CSPFCheckDlg.h"
#include "family/propstore/DataManager.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/CRcvPreScreening.h"
#include "monitor/core/CLoggingDlg.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CServerGeneralDlg.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace fs = std::filesystem;

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Control ID of the page tree, looked up inside each running settings dialog.
constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE;
using W = CServerConfigParams;

// What the pages were given and asked.
struct Call {
  // The class name the page registered under, and one described string per SetData argument.
  std::string page;
  std::vector<std::string> data;
  // Defaulted equality lets whole call lists be compared with one EXPECT_EQ.
  bool operator==(const Call&) const = default;
};
// Filled in the order SetData and link callbacks run; cleared in SetUp.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
// What a page does when it applies, by class name.
std::map<std::string, std::function<void()>>& OnApply() {
  static std::map<std::string, std::function<void()>> hooks;
  return hooks;
}

// Pointers are written with %p, so an address a page got compares equal to Describe of the fixture
// member it should be.
std::string Describe(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}
// The overload is picked by argument type: a uint32_t 1 records "word 1", an int 1 records "int
// 1", so the records show which kind each page received.
std::string Describe(uint32_t v) { return "word " + std::to_string(v); }
std::string Describe(int v) { return "int " + std::to_string(v); }
std::string Describe(const CString& v) { return amwin::ToUtf8(v.GetString()); }

// A page that records its SetData and answers the page requests; it paints its class name.
class RecordingBase : public CWnd {
 public:
  // Only the pointer is kept; every name passed is a literal or a constexpr array, so it outlives
  // the page.
  explicit RecordingBase(const char* name) : m_name(name) {}
  const char* Name() const { return m_name; }

 protected:
  // Leave always allowed (0) and apply always accepted (1), so recording pages never block OK or
  // navigation; the hook runs before the 1 is returned.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAGE_QUERYLEAVE) return 0;
    if (message == WM_PAGE_APPLY) {
      auto hook = OnApply().find(m_name);
      if (hook != OnApply().end()) hook->second();
      return 1;
    }
    // Painting the class name lets each screenshot show which recording page is displayed.
    if (message == WM_PAINT) {
      CPaintDC dc(this);
      RECT r{};
      GetClientRect(&r);
      dc.FillSolidRect(&r, RGB(250, 250, 240));
      CString text(amwin::FromUtf8(std::string("Recording page ") + m_name).c_str());
      dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  const char* m_name;
};

// The class name as a non-type template parameter gives each page its own type; Args must match
// the SetData signature the registry calls.
template <const char* ClassName, class... Args>
class RecordingPage : public RecordingBase {
 public:
  RecordingPage() : RecordingBase(ClassName) {}
  // The fold expression describes the arguments left to right, so data order follows the parameter
  // order.
  void SetData(Args... args) {
    Call call;
    call.page = ClassName;
    (call.data.push_back(Describe(args)), ...);
    Calls().push_back(call);
  }
};

// The link page also records its links.
std::map<UINT, std::string>& Links() {
  // Keyed by control id; a second link under the same id replaces the first.
  static std::map<UINT, std::string> links;
  return links;
}
class RecordingLinkPage : public RecordingBase, public ISettingsLinkPage {
 public:
  RecordingLinkPage() : RecordingBase("CRcvPreScreening") {}
  // Records only whether a dialog was handed over, not its address.
  void SetData(CSettingsDialog* dialog) { Calls().push_back({"CRcvPreScreening", {dialog != nullptr ? "dialog" : "none"}}); }
  // The target must be a RecordingBase, which every registered recording page is.
  void AddButtonLink(UINT id, CWnd* page) override { Links()[id] = dynamic_cast<RecordingBase*>(page)->Name(); }
  // The extra link is stored under IDC_EXTRA_LINK as "title|description"; the page and icon are
  // not recorded.
  void AddPageLink(CWnd*, HICON, const CString& title, const CString& description) override {
    Links()[CRcvPreScreening::IDC_EXTRA_LINK] = Describe(title) + "|" + Describe(description);
  }
  int GetLinkCount() const override { return static_cast<int>(Links().size()); }
};

// Each use defines the name string, a page type and a namespace-scope registration; the
// registrations run at static initialisation, before any test, binding the class name to SetData.
#define PAGE(name, ...)                                                                  \
  constexpr char k##name[] = #name;                                                      \
  using name##Page = RecordingPage<k##name, __VA_ARGS__>;                                \
  SettingsPageRegistration<name##Page> name##Registration(#name, &name##Page::SetData);

// The argument types follow what each tree entry point passes; the expected call lists below show
// the values.
PAGE(CProtDomainDlg, CReceiveServiceParams*, CRulesServiceParams*)
PAGE(CRelaySourcesDlg, DataManager*, CReceiveServiceParams*)
PAGE(CDenyListDlg, CReceiveServiceParams*)
PAGE(CDNSLookupDlg, CReceiveServiceParams*)
PAGE(CRBLDlg, CReceiveServiceParams*)
PAGE(CDhaDetectionDlg, CReceiveServiceParams*, CRulesServiceParams*, DataManager*, CWnd*)
PAGE(CDosDetectionDlg, CReceiveServiceParams*)
PAGE(CAuthenticatedUsersDlg, CReceiveServiceParams*)
PAGE(CRecvGeneralDlg, CReceiveServiceParams*, uint32_t)
PAGE(CSMTPDlg, DataManager*, CReceiveServiceParams*)
PAGE(CConnectionsDlg, CReceiveServiceParams*)
PAGE(CESMTPCommandsDlg, DataManager*, CReceiveServiceParams*)
PAGE(CRulesGeneralDlg, CRulesServiceParams*, uint32_t)
PAGE(CRulesConfigDlg, int, CRulesServiceParams*, uint32_t)
PAGE(CQueueConfig, CString, CRulesServiceParams*, CServerConfigParams*)
PAGE(CSendGeneralDlg, CSendServiceParams*, uint32_t)
PAGE(CSendSMTPDlg, CSendServiceParams*)
PAGE(CSendConnectDlg, CSendServiceParams*)
PAGE(CRoutesConfig, DataManager*, CSendServiceParams*)
PAGE(CSmartHostConfigDlg, DataManager*, CRulesServiceParams*, CSendServiceParams*, int)
PAGE(CRequeueIntervalConfig, CSendServiceParams*)
PAGE(CUserConfig, CString, CRulesServiceParams*, CServerConfigParams*)
PAGE(CCertificateManagementDlg, CServerConfigParams*, DataManager*, CReceiveServiceParams*, CSendServiceParams*)
PAGE(CReceiveExchangeDlg, CExch2kSinkParams*, uint32_t)
PAGE(CRulesExch2kConfig, CRulesServiceParams*)
PAGE(CSendExchangeDlg, CExch2kServiceParams*, CExch2kSinkParams*, uint32_t)
SettingsPageRegistration<RecordingLinkPage> linkRegistration("CRcvPreScreening", &RecordingLinkPage::SetData);

// Each link callback is logged as a "link" call naming the pages it joins, so its order among the
// SetData calls is checked too.
void RecordLink(CWnd* from, CWnd* to) {
  Calls().push_back({"link", {dynamic_cast<RecordingBase*>(from)->Name(), dynamic_cast<RecordingBase*>(to)->Name()}});
}
// Links both ways between the same two pages; both records come after every SetData record.
SettingsPageLinkRegistration commandsToUsers("CESMTPCommandsDlg", "CAuthenticatedUsersDlg", RecordLink);
SettingsPageLinkRegistration usersToCommands("CAuthenticatedUsersDlg", "CESMTPCommandsDlg", RecordLink);

// The items in tree order with their images.
std::vector<std::pair<std::wstring, int>> Items(CWnd* dialog) {
  // Depth-first walk over siblings and children, indenting two spaces per level and pairing each
  // caption with its normal image.
  auto* tree = static_cast<CTreeCtrl*>(uitest::Control(dialog, kTree));
  std::vector<std::pair<std::wstring, int>> out;
  // std::function is needed so the lambda can call itself for the children.
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
    for (; item != nullptr; item = tree->GetNextSiblingItem(item)) {
      int image = -1, selected = -1;
      // Only the normal image is compared; the selected image is read but not used.
      tree->GetItemImage(item, image, selected);
      out.emplace_back(std::wstring(static_cast<size_t>(level) * 2, L' ') + tree->GetItemText(item).GetString(), image);
      walk(tree->GetChildItem(item), level + 1);
    }
  };
  walk(tree->GetRootItem(), 0);
  return out;
}

class SettingsTrees : public ::testing::Test {
 protected:
  // A fresh installation root holding the bundles: some texts (the sender-authentication pages') are read
  // from the root, not from the repository's bundles.
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    UseRepositoryBundles();
    Calls().clear();
    Links().clear();
    OnApply().clear();
    ASSERT_NE(nullptr, RUNTIME_CLASS(CServerGeneralDlg));  // the real Administration page
    // The address the real Administration page must show, and later the one it must replace.
    send_.getConfig().setAdminEmail(L"admin@example.test");
    // The rules service's empty out-folder takes this folder, as the end of the SMTP test checks.
    send_.getConfig().setProcessedPath(L"/var/amgate/processed/");
    // Set before every run, since each test starts from fresh fixture words.
    words_[W::kHideExchangePort] = 1;
  }
  // The script is queued before the entry point, which blocks until its modal dialog closes; the
  // returned word is what the tests compare with 0 or 1.
  DWORD RunSMTP(DWORD adminPages, std::function<void(CWnd*)> script) {
    uitest::OnNextModal(std::move(script));
    return ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, adminPages);
  }
  // The Exchange entry point takes the Exchange parameters separately, so a test can pass nullptr.
  DWORD RunExch(DWORD adminPages, CExch2kServiceParams* exchange, std::function<void(CWnd*)> script) {
    uitest::OnNextModal(std::move(script));
    return ShowExchConfigGUI(parent_.m_hWnd, &words_, exchange, &rules_, &sink_, &manager_, adminPages);
  }

  uitest::RecordingParent parent_{200, 100, L"Console"};
  // The parameter objects live in the fixture, so their addresses stay fixed across every run in a
  // test, which the Describe comparisons rely on.
  DataManager manager_{false};
  CServerConfigParams words_;
  CReceiveServiceParams receive_{1};
  CRulesServiceParams rules_{3};
  CSendServiceParams send_{2};
  CExch2kServiceParams exchange_{6};
  CExch2kSinkParams sink_{7};
};

TEST_F(SettingsTrees, SMTPTreeOrderParentsImagesAndData) {
  DWORD result = RunSMTP(1, [&](CWnd* d) {
    const std::vector<std::pair<std::wstring, int>> expected = {
        {L"Email Connection Management", 12}, {L"  Protected Domains", 23}, {L"  Mail Relays", 24},
        {L"  Blacklist", 25}, {L"  Reverse DNS Lookup", 26}, {L"  Reputation/DNS Blacklist", 27},
        {L"  Directory Harvest Detection", 28}, {L"  Denial of Service Detection", 29},
        {L"  Remote User Authentication", 30}, {L"  SPF Check", 36}, {L"Receive Service", 22},
        {L"  SMTP Properties", 10}, {L"  Connections", 11}, {L"  ESMTP Commands", 12}, {L"Rules Service", 22},
        {L"  Configuration", 12}, {L"  Queue Management", 14}, {L"Send Service", 22}, {L"  SMTP Properties", 10},
        {L"  Connections", 11}, {L"  Routing", 32}, {L"  Smart Host Routing", 35}, {L"  Requeuing Scheme", 33},
        {L"Administration", 31}, {L"  Accounts", 19}, {L"  Certificate Management", 37}};
    EXPECT_EQ(expected, Items(d));
    CString title;
    d->GetWindowText(title);
    EXPECT_EQ(CString(L"Server Configuration"), title);
    EXPECT_EQ(CString(L"Email Connection Management"), uitest::Text(d, CSettingsDialog::IDC_CAPTION_BAR));
    uitest::Screenshot(d, "smtp-tree");
    // The real pages: the Administration page got the send service's address, the SPF page its objects.
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Administration"}));
    // The real page shows the send service's admin address set in SetUp.
    EXPECT_EQ(CString(L"admin@example.test"), uitest::Text(d, CServerGeneralDlg::kEmail));
    uitest::Screenshot(d, "smtp-administration");
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Email Connection Management", L"SPF Check"}));
    // SPF starts off, and while it is off the first action control is disabled.
    EXPECT_EQ(0, uitest::Check(d, CSPFCheckDlg::IDC_SPF_ENABLED));
    EXPECT_FALSE(uitest::Enabled(d, CSPFCheckDlg::IDC_SPF_ACTION_FIRST));
    uitest::Screenshot(d, "smtp-spf");
    uitest::Click(d, IDCANCEL);
  });
  // Cancel reports 0.
  EXPECT_EQ(0u, result);
  const std::string rec = Describe(&receive_), rul = Describe(&rules_), snd = Describe(&send_), dm = Describe(&manager_);
  const std::string words = Describe(&words_), folder = Describe(GetModuleFolder()), none = Describe(static_cast<const void*>(nullptr));
  std::string protectedDomains;
  // The last argument CDhaDetectionDlg got, a window pointer, is taken from its own record; only
  // its being non-null is checked.
  for (const Call& call : Calls()) {
    if (call.page == "CDhaDetectionDlg") protectedDomains = call.data.back();
  }
  EXPECT_NE(none, protectedDomains);
  // The link page comes first, then the other recording pages in tree order; the real
  // Administration and SPF pages record nothing, and both link callbacks come last.
  const std::vector<Call> expected = {
      {"CRcvPreScreening", {"dialog"}},
      {"CProtDomainDlg", {rec, rul}},
      {"CRelaySourcesDlg", {dm, rec}},
      {"CDenyListDlg", {rec}},
      {"CDNSLookupDlg", {rec}},
      {"CRBLDlg", {rec}},
      {"CDhaDetectionDlg", {rec, rul, dm, protectedDomains}},
      {"CDosDetectionDlg", {rec}},
      {"CAuthenticatedUsersDlg", {rec}},
      {"CRecvGeneralDlg", {rec, "word 1"}},
      {"CSMTPDlg", {dm, rec}},
      {"CConnectionsDlg", {rec}},
      {"CESMTPCommandsDlg", {dm, rec}},
      {"CRulesGeneralDlg", {rul, "word 1"}},
      {"CRulesConfigDlg", {"int 1", rul, "word 1"}},
      {"CQueueConfig", {folder, rul, words}},
      {"CSendGeneralDlg", {snd, "word 1"}},
      {"CSendSMTPDlg", {snd}},
      {"CSendConnectDlg", {snd}},
      {"CRoutesConfig", {dm, snd}},
      {"CSmartHostConfigDlg", {dm, rul, snd, "int 1"}},
      {"CRequeueIntervalConfig", {snd}},
      {"CUserConfig", {folder, rul, words}},
      {"CCertificateManagementDlg", {words, dm, rec, snd}},
      {"link", {"CESMTPCommandsDlg", "CAuthenticatedUsersDlg"}},
      {"link", {"CAuthenticatedUsersDlg", "CESMTPCommandsDlg"}},
  };
  EXPECT_EQ(expected, Calls());
  using enum CRcvPreScreening::Control;
  // Each pre-screening control leads to the page of the same topic; the SPF page joins through
  // AddPageLink with its title and description.
  const std::map<UINT, std::string> links = {
      {kProtectedDomains, "CProtDomainDlg"}, {kMailRelays, "CRelaySourcesDlg"}, {kBlacklist, "CDenyListDlg"},
      {kReverseDNS, "CDNSLookupDlg"}, {kReputation, "CRBLDlg"}, {kHarvest, "CDhaDetectionDlg"},
      {kDenialOfService, "CDosDetectionDlg"}, {kRemoteUsers, "CAuthenticatedUsersDlg"},
      {CRcvPreScreening::IDC_EXTRA_LINK,
       "SPF Check|Checks that the sending server may send mail for the sender's domain."}};
  EXPECT_EQ(links, Links());
  // The rules service's empty out-folder took the send service's processed-mail folder.
  EXPECT_EQ(CString(L"/var/amgate/processed/"), rules_.GetOutDirectory());
}

TEST_F(SettingsTrees, WithoutAdminPagesNeitherQueuesNorAccounts) {
  // Captions only; images don't matter here.
  auto captions = [](CWnd* d) {
    std::vector<std::wstring> out;
    for (const auto& item : Items(d)) out.push_back(item.first);
    return out;
  };
  std::vector<std::wstring> smtp, exch;
  RunSMTP(0, [&](CWnd* d) {
    smtp = captions(d);
    uitest::Click(d, IDCANCEL);
  });
  RunExch(0, &exchange_, [&](CWnd* d) {
    exch = captions(d);
    uitest::Screenshot(d, "exchange-tree-no-admin-pages");
    uitest::Click(d, IDCANCEL);
  });
  // Neither tree holds Queue Management or Accounts without admin pages.
  for (const auto& tree : {smtp, exch}) {
    EXPECT_EQ(tree.end(), std::find(tree.begin(), tree.end(), L"  Queue Management"));
    EXPECT_EQ(tree.end(), std::find(tree.begin(), tree.end(), L"  Accounts"));
  }
  // 26 items with admin pages, less Queue Management and Accounts, gives 24.
  EXPECT_EQ(24u, smtp.size());
  // 8 less the same two gives 6.
  EXPECT_EQ(6u, exch.size());
}

TEST_F(SettingsTrees, ExchangeTreeOrderParentsImagesAndData) {
  DWORD result = RunExch(1, &exchange_, [&](CWnd* d) {
    const std::vector<std::pair<std::wstring, int>> expected = {
        {L"Receiver", 34}, {L"Rules Service", 22}, {L"  Configuration", 12}, {L"    Exchange Server", 5},
        {L"  Queue Management", 14}, {L"Send Service", 22}, {L"Administration", 31}, {L"  Accounts", 19}};
    EXPECT_EQ(expected, Items(d));
    uitest::Screenshot(d, "exchange-tree");
    uitest::Click(d, IDOK);
  });
  // OK with no changes reports 0 and leaves the anything-changed word at 0.
  EXPECT_EQ(0u, result);
  EXPECT_EQ(0u, words_[W::kAnythingChanged]);
  const std::string rul = Describe(&rules_), sink = Describe(&sink_), exch = Describe(&exchange_), words = Describe(&words_);
  const std::string folder = Describe(GetModuleFolder());
  // CRulesConfigDlg gets int 0 here, where the SMTP tree passes int 1.
  const std::vector<Call> expected = {
      {"CReceiveExchangeDlg", {sink, "word 1"}},
      {"CRulesGeneralDlg", {rul, "word 1"}},
      {"CRulesConfigDlg", {"int 0", rul, "word 1"}},
      {"CQueueConfig", {folder, rul, words}},
      {"CRulesExch2kConfig", {rul}},
      {"CSendExchangeDlg", {exch, sink, "word 1"}},
      {"CUserConfig", {folder, rul, words}},
  };
  EXPECT_EQ(expected, Calls());
  // Without the Exchange service's parameters OK reports nothing, whatever the pages did.
  OnApply()["CReceiveExchangeDlg"] = [&] { sink_.SetConfigChanged(1); };
  result = RunExch(1, nullptr, [&](CWnd* d) { uitest::Click(d, IDOK); });
  EXPECT_EQ(0u, result);
  // The flag the page set stays set although OK reported 0.
  EXPECT_EQ(1, sink_.GetConfigChanged());
}

TEST_F(SettingsTrees, ChangeWords) {
  // Cancel after a page applied (command 1141): nothing reported, the flag stays as the page set it.
  OnApply()["CSMTPDlg"] = [&] { receive_.SetConfigChanged(1); };
  DWORD result = RunSMTP(1, [&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receive Service", L"SMTP Properties"}));
    // Applies every page without closing; the Cancel after it still reports nothing.
    d->SendMessage(WM_COMMAND, CSettingsDialog::IDC_APPLY_ALL, 0);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(0u, result);
  EXPECT_EQ(0u, words_[W::kReceiveChanged]);
  EXPECT_EQ(1, receive_.GetConfigChanged());
  // Reset so the later runs start with no change recorded.
  receive_.SetConfigChanged(0);
  OnApply().clear();

  // OK with nothing changed.
  words_[W::kAnythingChanged] = 7;
  result = RunSMTP(1, [&](CWnd* d) { uitest::Click(d, IDOK); });
  EXPECT_EQ(0u, result);
  EXPECT_EQ(0u, words_[W::kAnythingChanged]);

  // The SPF page alone: word 4 from the sender-authentication update.
  result = RunSMTP(1, [&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Email Connection Management", L"SPF Check"}));
    uitest::Click(d, CSPFCheckDlg::IDC_SPF_ENABLED);
    uitest::Select(d, CSPFCheckDlg::IDC_SPF_ACTION_FIRST + SPFSettings::RESULT_FAIL, 3);  // defer
    uitest::Screenshot(d, "smtp-spf-changed");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(1u, result);
  EXPECT_EQ(1u, words_[W::kReceiveChanged]);
  EXPECT_EQ(1u, words_[W::kAnythingChanged]);
  // The change is reported through the words; the receive service's own changed flag stays 0.
  EXPECT_EQ(0, receive_.GetConfigChanged());
  // The updated flag is false again once OK has run, while the new SPF settings remain.
  EXPECT_FALSE(receive_.getConfig().isEmailAuthObjectsUpdated());
  SPFSettings spf = receive_.getConfig().getEmailAuthenticationObjects().getSPFSettings();
  EXPECT_TRUE(spf.enabled);
  EXPECT_EQ(SPFSettings::ACTION_TEMPFAIL, spf.actions[SPFSettings::RESULT_FAIL]);

  // The Administration page: a new address sets words 3, 4 and 6; the synchronisation switch word 13.
  words_ = CServerConfigParams();
  result = RunSMTP(1, [&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Administration"}));
    uitest::SetText(d, CServerGeneralDlg::kEmail, L"boss@example.test");
    // The synchronisation switch, which adds word 13 on top of the address's words.
    uitest::Click(d, CServerGeneralDlg::kSync);
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(1u, result);
  // A new address sets the admin-email, receive and send words, and the send config takes the new
  // address.
  EXPECT_EQ(1u, words_[W::kAdminEmailChanged]);
  EXPECT_EQ(1u, words_[W::kReceiveChanged]);
  EXPECT_EQ(1u, words_[W::kSendChanged]);
  EXPECT_EQ(1u, words_[W::kServerConfigChanged]);
  EXPECT_EQ(L"boss@example.test", send_.getConfig().getAdminEmail());
}

TEST_F(SettingsTrees, AdministrationPrintAndTextLogButtons) {
  // The console offers the text log button; the editor is a script that keeps what it was given.
  HKEY key = nullptr;
  // ShowTextLogConfig set to 1 makes the Administration page show its text-log button; it is put
  // back to 0 after the run.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, qelreg::kMonitorSection, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  DWORD on = 1;
  RegSetValueExW(key, L"ShowTextLogConfig", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  const fs::path out = uitest::OutputFolder();
  fs::create_directories(out);
  const fs::path seen = out / "editor-got.txt";
  const fs::path editor = out / "editor.sh";
  // A stale file would end the wait loop below at once, so it is removed first.
  fs::remove(seen);
  // The script writes its first argument, the file handed to the editor, into the seen file.
  std::ofstream(editor) << "#!/bin/sh\necho \"$1\" > '" << seen.string() << "'\n";
  // owner_all makes the script executable.
  fs::permissions(editor, fs::perms::owner_all);
  setenv("VISUAL", editor.c_str(), 1);
  DWORD result = RunSMTP(1, [&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Administration"}));
    uitest::Click(d, CServerGeneralDlg::kPrint);
    // Queued before the click, since the text-log button opens its dialog modally and the click
    // returns only after it closes.
    uitest::OnNextModal([](CWnd* logs) {
      EXPECT_TRUE(uitest::Visible(logs, CLoggingDlg::kReceiveName));
      uitest::Screenshot(logs, "administration-text-logs");
      uitest::Click(logs, IDCANCEL);
    });
    ASSERT_TRUE(uitest::Visible(d, CServerGeneralDlg::kTextLogs));
    uitest::Click(d, CServerGeneralDlg::kTextLogs);
    uitest::Screenshot(d, "administration-after-buttons");
    uitest::Click(d, IDCANCEL);
  });
  // Environment and registry are restored before the assertions, so a failing check does not leave
  // them changed.
  unsetenv("VISUAL");
  on = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, qelreg::kMonitorSection, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExW(key, L"ShowTextLogConfig", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  EXPECT_EQ(0u, result);
  // Polls up to 100 times at 100 ms, ten seconds, for the editor script to write its file.
  for (int i = 0; i < 100 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(seen);
  std::string path;
  std::getline(in, path);
  // The path handed to the editor lies in a reports folder and starts with TARQCFG_, and the file
  // exists.
  EXPECT_NE(std::string::npos, path.find("/reports/TARQCFG_")) << path;
  EXPECT_TRUE(fs::exists(path)) << path;
}

// Printing waits with the wait cursor, still shown while the missing editor is reported, and puts the cursor
// back after. No editor: VISUAL unset and a PATH that holds none.
TEST_F(SettingsTrees, PrintConfigurationShowsTheWaitCursor) {
  const fs::path empty = fs::path(uitest::OutputFolder()) / "no-programs";
  fs::create_directories(empty);
  const char* visual = std::getenv("VISUAL");
  // Both variables are saved so they can be restored after the run.
  const std::string oldVisual = visual != nullptr ? visual : "";
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  unsetenv("VISUAL");
  // PATH points at an empty folder, so no editor can be found.
  setenv("PATH", empty.c_str(), 1);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  std::vector<bool> waiting;
  // Setting null returns the hook in place; the new hook notes whether the wait cursor shows, then
  // passes each box on to it.
  amui::MessageBoxHook previous = amui::SetMessageBoxHook(nullptr);
  amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& box) {
    waiting.push_back(GetCursor() == wait);
    return previous(box);
  });
  HCURSOR before = nullptr;
  HCURSOR after = nullptr;
  RunSMTP(1, [&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Administration"}));
    before = GetCursor();
    // The answer is queued before the click, since the click returns only after the box is closed.
    uitest::AnswerBox(L"Unable to locate a text editor", IDOK);
    uitest::Click(d, CServerGeneralDlg::kPrint);
    after = GetCursor();
    uitest::Click(d, IDCANCEL);
  });
  // Hook and PATH are restored before the checks.
  amui::SetMessageBoxHook(previous);
  setenv("PATH", oldPath.c_str(), 1);
  if (!oldVisual.empty()) setenv("VISUAL", oldVisual.c_str(), 1);
  // Exactly one box appeared, and the wait cursor was showing while it did.
  EXPECT_EQ(waiting, std::vector<bool>{true});
  EXPECT_NE(before, wait);
  // The cursor after printing is the one from before it, not the wait cursor.
  EXPECT_EQ(after, before);
}

}  // namespace AM_UNITY_ID
}  // namespace
