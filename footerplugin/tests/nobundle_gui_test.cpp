// The footer plug-in on an installation without its bundle amFooterPlugin_res: the module still loads, and the
// host's rule editor shows both pages from the plug-in's own templates with its own texts. Its own process (a
// test file of its own), so that the module's bundle lookup sees the installation this test makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "family/pluginhost/IPlugIn_RC.h"
#include "family/pluginhost/PlugInModule.h"
#include "family/pluginhost/ui/CConfigSheet.h"
#include "family/propstore/DataStore.h"
#include "footerplugin/tests/FooterPageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"

namespace nobundle {

namespace fs = std::filesystem;
constexpr int kDomain = 542, kBanner = 546, kServers = 556;

// Every bundle of the repository but the footer plug-in's.
fs::path ResourcesWithoutFooterBundle() {
  const fs::path all = fs::path(std::getenv("AM_SOURCE_DIR")) / "resources";
  const fs::path some = fs::temp_directory_path() / ("footer-nobundle-" + std::to_string(::getpid()));
  fs::remove_all(some);
  fs::create_directories(some);
  for (const fs::directory_entry& entry : fs::directory_iterator(all)) {
    if (entry.path().filename() != "amFooterPlugin_res") fs::create_symlink(entry.path(), some / entry.path().filename());
  }
  return some;
}

TEST(NoBundle, TheEditorShowsBothPagesFromThePluginsOwnTemplates) {
  const fs::path resources = ResourcesWithoutFooterBundle();
  const fs::path root = harness::PrepareInstallRoot(resources);
  ASSERT_FALSE(fs::exists(root / "resources" / "amFooterPlugin_res"));
  std::string error;
  PlugInModule* module = PlugInModule::Load(AMFOOTERPLUGIN_PATH, error);
  ASSERT_NE(nullptr, module) << error;
  std::unique_ptr<CObject> object(module->CreateObject(L"FootersPI_RC"));
  auto* config = dynamic_cast<IPlugIn_RC*>(object.get());
  ASSERT_NE(nullptr, config);
  CString title;
  config->GetTitle(title);
  EXPECT_EQ(CString(L"Footers and Banners"), title);

  DataStore store;
  store.SetData(L"DomainName", L"example.test");
  CConfigSheet sheet(*config, &store);
  ASSERT_EQ(2, sheet.GetConfigPageCount());
  INT_PTR result = uitest::RunModal(sheet, [&](CWnd* d) {
    EXPECT_EQ(CString(L"example.test"), uitest::Text(d, kDomain));
    uitest::Click(d, kBanner);
    uitest::Screenshot(d, "nobundle-text-page");
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
    EXPECT_TRUE(uitest::Visible(d, kServers));
    uitest::Screenshot(d, "nobundle-query-page");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(footertest::Values(store, L"AddAsBanner"), std::vector<std::wstring>{L"1"});
  fs::remove_all(resources);
}

}  // namespace nobundle
