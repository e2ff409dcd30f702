// The footer rule's configuration as the host shows it: amFooterPlugin.so loaded, its configuration class
// created by name, and the host's rule editor with the class's title and its two pages over a rule's store;
// OK saves what both pages hold, Cancel nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/pluginhost/IPlugIn_RC.h"
#include "family/pluginhost/PlugInModule.h"
#include "family/pluginhost/ui/CConfigSheet.h"
#include "family/propstore/DataStore.h"
#include "footerplugin/tests/FooterPageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

using footertest::Values;
// Dialog control IDs as used here: the domain edit, the banner switch, the server-table choice and
// the server grid.
constexpr int kDomain = 542, kBanner = 546, kServers = 556, kServerGrid = 570;

std::unique_ptr<IPlugIn_RC> FooterConfiguration() {
  std::string error;
  PlugInModule* module = PlugInModule::Load(AMFOOTERPLUGIN_PATH, error);
  EXPECT_NE(nullptr, module) << error;
  if (module == nullptr) return nullptr;
  std::unique_ptr<CObject> object(module->CreateObject(L"FootersPI_RC"));
  // Ownership passes to the returned pointer only when the cast succeeds. Otherwise, `object`
  // deletes the created object on return.
  auto* config = dynamic_cast<IPlugIn_RC*>(object.get());
  EXPECT_NE(nullptr, config);
  if (config != nullptr) object.release();
  return std::unique_ptr<IPlugIn_RC>(config);
}

TEST(ModuleEditor, TheHostShowsTheRulesPagesAndSavesThem) {
  footertest::PrepareRoot();
  std::unique_ptr<IPlugIn_RC> config = FooterConfiguration();
  ASSERT_NE(nullptr, config);
  DataStore store;
  store.SetData(L"DomainName", L"example.test");
  footertest::Put(store, L"LDAPServer", {L"01:01:corp", L"01:02:(mail=%e)"});
  // Cancel runs first on the same store, so the OK pass starts from the seeded values only if
  // Cancel wrote nothing.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    CConfigSheet sheet(*config, &store);
    ASSERT_EQ(2, sheet.GetConfigPageCount());
    INT_PTR result = uitest::RunModal(sheet, [&](CWnd* d) {
      CString caption;
      d->GetWindowText(caption);
      EXPECT_EQ(CString(L"Footers and Banners"), caption);
      EXPECT_EQ(CString(L"example.test"), uitest::Text(d, kDomain));
      uitest::SetText(d, kDomain, L"other.test");
      uitest::Click(d, kBanner);
      // Tab 1 is the query page; its server table is the one chosen.
      uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
      EXPECT_EQ(1, uitest::Check(d, kServers));
      EXPECT_TRUE(uitest::Visible(d, kServerGrid));
      uitest::Screenshot(d, button == IDOK ? "module-editor-ok" : "module-editor-cancel");
      uitest::Click(d, button);
    });
    EXPECT_EQ(button, result);
    const bool saved = button == IDOK;
    // After OK, the edited domain is stored and the banner switch reads "1". The server table was
    // not edited, so both passes leave its stored rows as they were.
    EXPECT_EQ(Values(store, L"DomainName"), std::vector<std::wstring>{saved ? L"other.test" : L"example.test"});
    EXPECT_EQ(Values(store, L"AddAsBanner"), saved ? std::vector<std::wstring>{L"1"} : std::vector<std::wstring>{});
    EXPECT_EQ(Values(store, L"LDAPServer"), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(mail=%e)"}));
  }
}

}  // namespace
