// Tool tips of the pages that answer them from the string table under Xvfb (denial of service, administration,
// MX lookup properties): a control whose id has a string shows that string when the pointer rests on it, and the
// request for a control without one is answered with no text. The bundle is the repository's with a few tips
// added, since the product's table holds none for these controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/CDosDetectionDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/core/CServerGeneralDlg.h"
#include "monitor/routing/CMXAdvanceDlg.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

struct Tip {
  int id;
  std::wstring text;  // empty: the control has no string, so no tip
};

using Dos = CDosDetectionDlg;
using Admin = CServerGeneralDlg;
using MX = CMXAdvanceDlg;

const std::vector<Tip> kDosTips = {{Dos::kEnable, L"Turns denial-of-service detection on or off."},
                                   {Dos::kSessions, L"Incomplete sessions one address may open an hour."},
                                   {Dos::kExclude, L"Servers never treated as attackers."},
                                   {Dos::kLogOnly, L""}};
const std::vector<Tip> kAdminTips = {{Admin::kEmail, L"Where system notices are mailed."},
                                     {Admin::kPrint, L"Writes the configuration report."},
                                     {Admin::kSync, L""}};
const std::vector<Tip> kMXTips = {{MX::kMXHours, L"Hours an MX record is kept."},
                                  {MX::kTLSForOthers, L"Encrypt when the other side offers it."},
                                  {MX::kAdd, L"Adds a domain with its TLS policy."},
                                  {MX::kMXCheck, L""}};

// The root's bundles are a copy of the repository's whose settings-library table holds the tips above; the
// library reads them from the installation root as installed.
void PrepareBundlesWithTips() {
  const std::filesystem::path root = monitortest::PrepareRoot();
  const std::filesystem::path resources = root / "resources";
  std::filesystem::remove(resources);
  std::filesystem::copy(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "resources", resources,
                        std::filesystem::copy_options::recursive);
  std::ofstream strings(resources / "amMonitorDll_res" / "strings.txt", std::ios::app);
  strings << "\n# Tips of the test.\n";
  for (const std::vector<Tip>* tips : {&kDosTips, &kAdminTips, &kMXTips}) {
    for (const Tip& tip : *tips) {
      if (!tip.text.empty()) strings << tip.id << ' ' << amwin::ToUtf8(tip.text) << '\n';
    }
  }
}

// What the window answers when its tool tip asks for the text of the child `id`, read as the tip reads it.
std::wstring RequestedTip(CWnd* window, int id) {
  NMTTDISPINFO info{};
  info.hdr.hwndFrom = amui::WindowToolTip(window->m_hWnd);
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(uitest::Find(window, id));
  info.hdr.code = TTN_NEEDTEXT;
  info.uFlags = TTF_IDISHWND;
  window->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  if (info.lpszText == nullptr || info.lpszText == LPSTR_TEXTCALLBACK) return L"";
  if (IS_INTRESOURCE(info.lpszText)) {
    return LoadStringToCString(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText))).GetString();
  }
  return info.lpszText;
}

// Each control's request is answered with its string (none without one), and the pointer resting on the
// first control shows its tip.
void ExpectTips(CWnd* window, const std::vector<Tip>& tips) {
  for (const Tip& tip : tips) EXPECT_EQ(RequestedTip(window, tip.id), tip.text) << tip.id;
  uitest::PointerTo(uitest::Find(window, tips.front().id), 4, 4);
  EXPECT_TRUE(uitest::WaitFor([&] { return uitest::ToolTip() == tips.front().text; }))
      << "shown: " << amwin::ToUtf8(uitest::ToolTip());
  uitest::PointerAway();
}

class PageTips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PrepareBundlesWithTips(); }
  DataManager manager_{false};
  CServerConfigParams words_;
  CReceiveServiceParams receive_{1};
  CRulesServiceParams rules_{3};
  CSendServiceParams send_{2};
};

TEST_F(PageTips, DenialOfServicePage) {
  receive_.getConfig().setIsDOSDetectionEnabled(true);
  CDosDetectionDlg page;
  page.SetData(&receive_);
  pagetest::PageHost host(page, CDosDetectionDlg::IDD, L"Denial of Service Detection");
  ExpectTips(host.Page(), kDosTips);
}

TEST_F(PageTips, AdministrationPage) {
  send_.getConfig().setAdminEmail(L"admin@example.test");
  CServerGeneralDlg page;
  page.SetData(&manager_, &words_, &receive_, &rules_, &send_, nullptr, nullptr);
  pagetest::PageHost host(page, CServerGeneralDlg::IDD, L"Administration");
  ExpectTips(host.Page(), kAdminTips);
}

TEST_F(PageTips, MXLookupPropertiesDialog) {
  CMXAdvanceDlg dialog;
  dialog.SetData(&send_, &manager_);
  uitest::RunModal(dialog, [](CWnd* d) {
    ExpectTips(d, kMXTips);
    uitest::Click(d, CMXAdvanceDlg::kCancel);
  });
}

}  // namespace AM_UNITY_ID
}  // namespace
