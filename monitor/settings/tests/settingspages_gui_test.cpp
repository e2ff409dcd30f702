// The SMTP settings tree as the console gets it, with the real page libraries linked whole as in
// libamMonitorSettings: every row whose page class is built gets its page (none falls back to a caption-only
// record because its class or its SetData's types were not registered), each page shows with the data the
// builder handed it, and the pages that consult each other are linked; each page's header icon and each
// spin's step. A screenshot of every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "family/propstore/DataManager.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/CDhaDetectionDlg.h"
#include "monitor/connections/CDosDetectionDlg.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/receive/CConnectionsDlg.h"
#include "monitor/receive/CESMTPCommandsDlg.h"
#include "monitor/receive/CRecvGeneralDlg.h"
#include "monitor/receive/CSMTPDlg.h"
#include "monitor/settings/tests/SettingsTreeWalk.h"
#include "monitor/rules/CRulesConfigDlg.h"
#include "monitor/rules/CRulesGeneralDlg.h"
#include "monitor/send/CSendConnectDlg.h"
#include "monitor/send/CSendGeneralDlg.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WndRecord.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE;
constexpr int kSmtpPort = CSMTPDlg::kPort;
// The walk makes every page's window: about 45 s under the sanitizers' full allocation stacks on a quiet
// machine, over the harness's usual minute on a loaded one.
constexpr int kWalkTimeoutMs = 180000;

// Rows whose page classes are not built yet: they stay caption-only records.
const std::set<std::wstring> kNotBuilt = {};

using settingswalk::ItemPaths;
using settingswalk::ShownPage;

std::string ShotName(const std::vector<std::wstring>& path) {
  std::string name = "page";
  for (const std::wstring& part : path) {
    name += '-';
    for (wchar_t c : part) name += (c < 128 && iswalnum(static_cast<wint_t>(c))) ? static_cast<char>(c) : '_';
  }
  return name;
}

// The folders the pages check on leaving are real ones.
class SettingsPages : public kyrtest::FolderFixture {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    kyrtest::FolderFixture::SetUp();
    UseRepositoryBundles();
    receive_.getConfig().setSMTPPort(2526);
    send_.getConfig().setAdminEmail(L"admin@example.test");
    send_.getConfig().setProcessedPath(Folder("processed").GetString());
    rules_.SetInDirectory(Folder("pickup"));
    rules_.SetOutDirectory(Folder("processed"));
    rules_.SetWorkDirectory(Folder("work"));
  }
  CString Folder(const char* name) { return CString(amwin::FromUtf8(MakeFolder(name) + "/").c_str()); }

  uitest::RecordingParent parent_{200, 100, L"Console"};
  DataManager manager_{false};
  CServerConfigParams words_;
  CReceiveServiceParams receive_{1};
  CRulesServiceParams rules_{3};
  CSendServiceParams send_{2};
};

TEST_F(SettingsPages, EveryBuiltPageIsRegisteredAndShowsItsData) {
  int shown = 0;
  uitest::OnNextModal([&](CWnd* d) {
    auto* dialog = dynamic_cast<CSettingsDialog*>(d);
    ASSERT_NE(nullptr, dialog);
    for (int i = 0; i < dialog->GetPageCount(); ++i) {
      const _PageInfo* info = dialog->GetPageInfo(i);
      const std::wstring caption = info->csCaption.GetString();
      if (kNotBuilt.count(caption) != 0) continue;
      EXPECT_NE(nullptr, info->pWnd) << "no page registered for the row \"" << CStringA(info->csCaption) << "\"";
    }
    const std::vector<std::vector<std::wstring>> paths = ItemPaths(d);
    const std::vector<std::wstring> spf = {L"Email Connection Management", L"SPF Check"};
    EXPECT_NE(paths.end(), std::find(paths.begin(), paths.end(), spf)) << "the SPF page under its link page's caption";
    for (const std::vector<std::wstring>& path : paths) {
      ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, path));
      uitest::Screenshot(d, ShotName(path));
      ++shown;
      if (path == std::vector<std::wstring>{L"Receive Service", L"SMTP Properties"}) {
        EXPECT_EQ(CString(L"2526"), uitest::Text(d, kSmtpPort)) << "the page got the receive parameters";
      }
      // The ESMTP page's switches share ids with the link page's buttons, made earlier: its own show enabled.
      if (path == std::vector<std::wstring>{L"Receive Service", L"ESMTP Commands"}) {
        using E = CESMTPCommandsDlg;
        CWnd* page = ShownPage(dialog);
        ASSERT_NE(nullptr, page);
        for (int id : {E::kAuthLogin, E::kAuthPlain, E::kAuthCRAMMD5, E::kPipelining, E::kChunking, E::kStartTLS}) {
          EXPECT_TRUE(uitest::Enabled(page, id)) << id;
        }
      }
    }
    uitest::Click(d, IDCANCEL);
  }, kWalkTimeoutMs);
  const DWORD result = ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, 1);
  EXPECT_EQ(0u, result);
  EXPECT_GE(shown, 20);
}

// The header icon each page shows in its top left corner (0: none), by its path in the tree.
const std::map<std::vector<std::wstring>, int> kHeaderIcons = {
    {{L"Email Connection Management"}, 0},
    {{L"Email Connection Management", L"Protected Domains"}, 1031},
    {{L"Email Connection Management", L"Mail Relays"}, 0},
    {{L"Email Connection Management", L"Blacklist"}, 0},
    {{L"Email Connection Management", L"Reverse DNS Lookup"}, 0},
    {{L"Email Connection Management", L"Reputation/DNS Blacklist"}, 0},
    {{L"Email Connection Management", L"Directory Harvest Detection"}, 0},
    {{L"Email Connection Management", L"Denial of Service Detection"}, 0},
    {{L"Email Connection Management", L"Remote User Authentication"}, 1033},
    {{L"Email Connection Management", L"SPF Check"}, 0},
    {{L"Receive Service"}, 1047},
    {{L"Receive Service", L"SMTP Properties"}, 1054},
    {{L"Receive Service", L"Connections"}, 1042},
    {{L"Receive Service", L"ESMTP Commands"}, 1041},
    {{L"Rules Service"}, 0},
    {{L"Rules Service", L"Configuration"}, 0},
    {{L"Rules Service", L"Configuration", L"Exchange Server"}, 0},
    {{L"Rules Service", L"Queue Management"}, 29133},
    {{L"Send Service"}, 1047},  // the Exchange tree's send page has none: see kExchangeHeaderIcons
    {{L"Send Service", L"SMTP Properties"}, 1054},
    {{L"Send Service", L"Connections"}, 1042},
    {{L"Send Service", L"Routing"}, 29130},
    {{L"Send Service", L"Smart Host Routing"}, 29131},
    {{L"Send Service", L"Requeuing Scheme"}, 29132},
    {{L"Administration"}, 1053},
    {{L"Administration", L"Accounts"}, 0},
    {{L"Administration", L"Certificate Management"}, 1068},
    {{L"Receiver"}, 0},
};
const std::map<std::vector<std::wstring>, int> kExchangeHeaderIcons = {{{L"Send Service"}, 0}};

// The icons of a window's top left corner: statics showing an icon that start within 20 pixels of it.
std::vector<CWnd*> HeaderIcons(CWnd* page) {
  std::vector<CWnd*> icons;
  for (HWND child : page->m_hWnd->children) {
    CWnd* control = CWnd::FromHandle(child);
    if (child->className != L"Static" || (control->GetStyle() & SS_TYPEMASK) != SS_ICON) continue;
    CRect rect;
    control->GetWindowRect(&rect);
    page->ScreenToClient(&rect);
    if (rect.left < 20 && rect.top < 20) icons.push_back(control);
  }
  return icons;
}

// Whether the opaque pixels of `icon` show whole somewhere in `shot`.
bool IconDrawn(const amui::PixelImage& shot, const amui::PixelImage& icon) {
  for (int top = 0; top + icon.height <= shot.height; ++top) {
    for (int left = 0; left + icon.width <= shot.width; ++left) {
      bool whole = true;
      for (int y = 0; whole && y < icon.height; ++y) {
        for (int x = 0; whole && x < icon.width; ++x) {
          const uint32_t want = icon.argb[static_cast<size_t>(y * icon.width + x)];
          const uint32_t got = shot.argb[static_cast<size_t>((top + y) * shot.width + left + x)];
          whole = (want >> 24) != 0xFFu || ((want ^ got) & 0xFFFFFFu) == 0;
        }
      }
      if (whole) return true;
    }
  }
  return false;
}

// The shown page has the header icon of the table, the bundle's icon of that number, drawn. The Exchange
// tree's walk has "exch" in its screenshots' prefix.
void ExpectHeaderIcon(CSettingsDialog* dialog, const std::vector<std::wstring>& path, const std::string& shotPrefix) {
  const bool exchange = shotPrefix.find("exch") != std::string::npos;
  int id = -1;
  if (auto special = kExchangeHeaderIcons.find(path); exchange && special != kExchangeHeaderIcons.end()) {
    id = special->second;
  } else if (auto listed = kHeaderIcons.find(path); listed != kHeaderIcons.end()) {
    id = listed->second;
  }
  if (id < 0) {
    ADD_FAILURE() << "no header icon listed for " << ShotName(path);
    return;
  }
  CWnd* page = ShownPage(dialog);
  ASSERT_NE(nullptr, page) << ShotName(path);
  const std::vector<CWnd*> icons = HeaderIcons(page);
  if (id == 0) {
    EXPECT_TRUE(icons.empty()) << ShotName(path) << " shows a header icon";
    return;
  }
  ASSERT_EQ(icons.size(), 1u) << ShotName(path);
  auto* shown = reinterpret_cast<HICON>(icons[0]->SendMessage(STM_GETICON));
  std::unique_ptr<ImageData, BOOL (*)(HICON)> bundled(LoadIconW(amGuiResources(), MAKEINTRESOURCEW(id)), DestroyIcon);
  ASSERT_NE(nullptr, shown) << ShotName(path);
  ASSERT_NE(nullptr, bundled) << id;
  EXPECT_EQ(shown->image.argb, bundled->image.argb) << ShotName(path) << ": not icon " << id;
  EXPECT_TRUE(IconDrawn(uitest::ScreenshotPixels(icons[0], shotPrefix + ShotName(path) + "-icon"), bundled->image))
      << ShotName(path) << ": icon " << id << " not drawn";
}

// The numbered icons the pages show differ from each other, so a page showing another's number is seen.
TEST(PageHeaderIcons, EachNumberIsItsOwnPicture) {
  monitortest::PrepareRoot();
  UseRepositoryBundles();
  std::map<std::vector<uint32_t>, int> pictures;
  for (const auto& [path, id] : kHeaderIcons) {
    if (id == 0) continue;
    std::unique_ptr<ImageData, BOOL (*)(HICON)> icon(LoadIconW(amGuiResources(), MAKEINTRESOURCEW(id)), DestroyIcon);
    ASSERT_NE(nullptr, icon) << id;
    const auto [at, added] = pictures.emplace(icon->image.argb, id);
    EXPECT_TRUE(added || at->second == id) << "icons " << at->second << " and " << id << " look the same";
  }
}

// The configuration run.sh seeds, read from the store as the console reads it: every page of both trees is
// left without a refusal, the folders editable as on the console's own machine, is laid out soundly and shows
// its header icon.
class SeededConfiguration : public settingswalk::SeededConsole {
 protected:
  // Selects every page in tree order, then the first again so that the last one is left too.
  static void LeaveEveryPage(CWnd* d, const std::string& shotPrefix) {
    const std::vector<std::vector<std::wstring>> paths = ItemPaths(d);
    ASSERT_FALSE(paths.empty());
    for (const std::vector<std::wstring>& path : paths) {
      EXPECT_TRUE(uitest::SelectTreeItem(d, kTree, path)) << "refused: " << ShotName(path);
      uitest::Screenshot(d, shotPrefix + ShotName(path));
      uitest::ExpectSoundLayout(d, shotPrefix + ShotName(path));
      ExpectHeaderIcon(dynamic_cast<CSettingsDialog*>(d), path, shotPrefix);
    }
    EXPECT_TRUE(uitest::SelectTreeItem(d, kTree, paths.front())) << "refused: " << ShotName(paths.back());
    uitest::Click(d, IDCANCEL);
  }
};

TEST_F(SeededConfiguration, EveryPageOfBothTreesTakesIt) {
  EXPECT_EQ(0, rules_.GetLocalAdmin().Find(L"postmaster@"));
  uitest::OnNextModal([](CWnd* d) { LeaveEveryPage(d, "seeded-smtp-"); }, kWalkTimeoutMs);
  ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, 1);
  uitest::OnNextModal([](CWnd* d) { LeaveEveryPage(d, "seeded-exch-"); }, kWalkTimeoutMs);
  ShowExchConfigGUI(parent_.m_hWnd, &words_, &exchange_, &rules_, &sink_, &manager_, 1);
  EXPECT_TRUE(uitest::Boxes().empty());
}

struct SpinCase {
  std::vector<std::wstring> page;
  int enable;  // the check box that switches the number on (0: always on)
  int spin;
  int edit;
  int low;
  int high;
  int step = 1;  // what one arrow adds
};

// One arrow pair steps its own edit box by its step and stops at the ends of its range; a switch turned on for it is
// turned off again, so the page is left as it was.
void PressSpin(CSettingsDialog* dialog, const SpinCase& c) {
  ASSERT_TRUE(uitest::SelectTreeItem(dialog, kTree, c.page));
  CWnd* page = ShownPage(dialog);
  ASSERT_NE(nullptr, page);
  const bool switched = c.enable != 0 && uitest::Check(page, c.enable) != 1;
  if (switched) uitest::Click(page, c.enable);
  const CString low = std::to_wstring(c.low).c_str();
  const CString high = std::to_wstring(c.high).c_str();
  uitest::SetText(page, c.edit, low);
  uitest::SpinArrow(page, c.spin, true);
  EXPECT_EQ(CString(std::to_wstring(c.low + c.step).c_str()), uitest::Text(page, c.edit));
  uitest::SpinArrow(page, c.spin, false);
  uitest::SpinArrow(page, c.spin, false);
  EXPECT_EQ(low, uitest::Text(page, c.edit));
  uitest::SetText(page, c.edit, high);
  uitest::SpinArrow(page, c.spin, true);
  EXPECT_EQ(high, uitest::Text(page, c.edit));
  uitest::SetText(page, c.edit, low);
  if (switched) uitest::Click(page, c.enable);
}

void PressEverySpin(CWnd* d, const std::vector<SpinCase>& cases) {
  auto* dialog = dynamic_cast<CSettingsDialog*>(d);
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(ShotName(c.page) + " spin " + std::to_string(c.spin));
    if (dialog != nullptr) PressSpin(dialog, c);
  }
  uitest::Click(d, IDCANCEL);
}

TEST_F(SeededConfiguration, EverySpinStepsItsEditWithinItsRange) {
  const std::wstring rcv = L"Receive Service", conn = L"Email Connection Management", snd = L"Send Service";
  using Rcv = CConnectionsDlg;
  using Gen = CSendGeneralDlg;
  using RGen = CRecvGeneralDlg;
  using Rules = CRulesGeneralDlg;
  using Snd = CSendConnectDlg;
  using DoS = CDosDetectionDlg;
  using DHA = CDhaDetectionDlg;
  using Rul = CRulesConfigDlg;
  const std::vector<SpinCase> smtp = {
      {{rcv, L"Connections"}, 0, Rcv::kActiveSpin, Rcv::kActive, 1, 9999},
      {{rcv, L"Connections"}, Rcv::kKnownCheck, Rcv::kKnownSpin, Rcv::kKnown, 1, 9999},
      {{rcv, L"Connections"}, Rcv::kUnknownCheck, Rcv::kUnknownSpin, Rcv::kUnknown, 1, 9999},
      {{rcv, L"Connections"}, 0, Rcv::kTimeoutSpin, Rcv::kTimeout, 1, 3600},
      {{rcv, L"Connections"}, Rcv::kSizeCheck, Rcv::kSizeSpin, Rcv::kSize, 1, 500},
      {{rcv, L"Connections"}, Rcv::kDataCheck, Rcv::kDataSpin, Rcv::kData, 2, 700},
      {{rcv, L"Connections"}, Rcv::kMessagesCheck, Rcv::kMessagesSpin, Rcv::kMessages, 1, 100},
      {{rcv}, RGen::kAlert, RGen::kSpin, RGen::kLevel, 1, 100000, 1000},
      {{snd}, Gen::kAlert, Gen::kSpin, Gen::kLevel, 1, 100000, 1000},
      {{L"Rules Service"}, Rules::kAlert, Rules::kSpin, Rules::kThreshold, 1, 100000, 1000},
      {{snd, L"Connections"}, 0, Snd::kMaxOutSpin, Snd::kMaxOut, 1, 9999},
      {{snd, L"Connections"}, 0, Snd::kPerDomainSpin, Snd::kPerDomain, 1, 9999},
      {{snd, L"Connections"}, 0, Snd::kTimeoutSpin, Snd::kTimeout, 1, 3600},
      {{snd, L"Connections"}, Snd::kMessagesCheck, Snd::kMessagesSpin, Snd::kMessages, 1, 100},
      {{conn, L"Denial of Service Detection"}, DoS::kEnable, DoS::kSpin, DoS::kSessions, 1, 100},
      {{conn, L"Directory Harvest Detection"}, DHA::kEnable, DHA::kPerConnectionSpin, DHA::kPerConnection, 1, 100},
      {{conn, L"Directory Harvest Detection"}, DHA::kEnable, DHA::kPerIPSpin, DHA::kPerIP, 1, 100},
      {{L"Rules Service", L"Configuration"}, 0, Rul::kThreadsSpin, Rul::kThreads, 1, 16},
  };
  uitest::OnNextModal([&](CWnd* d) { PressEverySpin(d, smtp); }, kWalkTimeoutMs);
  ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, 1);
  const std::vector<SpinCase> exch = {
      {{L"Rules Service", L"Configuration"}, 0, Rul::kThreadsSpin, Rul::kThreads, 1, 16},
      {{L"Rules Service", L"Configuration"}, 0, Rul::kTNEFSpin, Rul::kTNEF, 1, 16},
  };
  uitest::OnNextModal([&](CWnd* d) { PressEverySpin(d, exch); }, kWalkTimeoutMs);
  ShowExchConfigGUI(parent_.m_hWnd, &words_, &exchange_, &rules_, &sink_, &manager_, 1);
}

}  // namespace AM_UNITY_ID
}  // namespace
