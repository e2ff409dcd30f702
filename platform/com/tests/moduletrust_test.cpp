// Which modules a process run as root may load: only those nobody but root could have put in place.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/ServerModuleTable.h"
#include "tests/harness/TempFolder.h"

namespace {

constexpr uid_t kOther = 65534;  // nobody

struct TrustCase {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner;
  mode_t fileMode;
  uid_t fileOwner;
  bool throughLink;  // named through a root-owned link in a root-owned folder
  bool mayLoad;
};

std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

class ModuleTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(ModuleTrustTest, RootLoadsOnlyWhatOnlyRootCouldChange) {
  ASSERT_EQ(::geteuid(), 0u) << "the rule applies to root; run the tests as root";
  const TrustCase& c = GetParam();
  harness::TempFolder top("moduletrust");
  ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
  const std::string folder = top.Path() + "/modules";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string module = folder + "/engine.so";
  harness::WriteTextFile(module, "not really a module");
  ASSERT_EQ(::chown(module.c_str(), c.fileOwner, 0), 0);
  ASSERT_EQ(::chmod(module.c_str(), c.fileMode), 0);
  ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, 0), 0);
  ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  std::string named = module;
  if (c.throughLink) {
    named = top.Path() + "/engine-link.so";
    ASSERT_EQ(::symlink(module.c_str(), named.c_str()), 0);
  }
  std::string checked;
  EXPECT_EQ(amcom::ServerModuleTable::MayLoad(named, checked), c.mayLoad);
  if (c.mayLoad) {
    EXPECT_EQ(checked, Resolved(module));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleTrustTest,
    ::testing::Values(TrustCase{"RootsAll", 0755, 0, 0755, 0, false, true},
                      TrustCase{"FolderOfAnotherUser", 0755, kOther, 0755, 0, false, false},
                      TrustCase{"FileOfAnotherUser", 0755, 0, 0755, kOther, false, false},
                      TrustCase{"FolderTheGroupWrites", 0775, 0, 0755, 0, false, false},
                      TrustCase{"FileOthersWrite", 0755, 0, 0757, 0, false, false},
                      TrustCase{"StickyFolderOthersWrite", 01777, 0, 0755, 0, false, true},
                      TrustCase{"RootsLinkToAnotherUsersFolder", 0755, kOther, 0755, 0, true, false},
                      TrustCase{"RootsLinkToRootsModule", 0755, 0, 0755, 0, true, true}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

// A link in a folder the account owns may pass the check for root's module and then be pointed elsewhere before
// the load: what is loaded must be the resolved path that was checked, never the link.
TEST(ModuleTrust, RootLoadsTheResolvedPathItCheckedNotTheLink) {
  ASSERT_EQ(::geteuid(), 0u) << "the rule applies to root; run the tests as root";
  harness::TempFolder top("moduletrust");
  ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
  // A copy of its own, so that the loader cannot take an object some other test loaded already.
  const std::string module = top.Path() + "/server.so";
  std::filesystem::copy_file(AMCOM_TEST_SERVER, module);
  const std::string accounts = top.Path() + "/account";
  ASSERT_EQ(::mkdir(accounts.c_str(), 0755), 0);
  ASSERT_EQ(::chown(accounts.c_str(), kOther, kOther), 0);
  const std::string link = accounts + "/server-link.so";
  ASSERT_EQ(::symlink(module.c_str(), link.c_str()), 0);

  LPFNGETCLASSOBJECT entry = nullptr;
  ASSERT_EQ(amcom::ServerModuleTable::Instance().GetEntryPoint(link, entry), S_OK);
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(entry), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  EXPECT_EQ(std::string(info.dli_fname), Resolved(module)) << "loaded through the link, not from what was checked";
}

// The configuration folders hold configuration, which the service account may once have written and which a
// take-back made root's: root loads no module from them, even one that is root's alone now.
TEST(ModuleTrust, RootLoadsNothingFromTheConfigurationFolders) {
  ASSERT_EQ(::geteuid(), 0u) << "the rule applies to root; run the tests as root";
  harness::TempFolder top("moduletrust");
  ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
  const char* before = std::getenv("AM_ROOT");
  const std::string kept = before != nullptr ? before : "";
  ASSERT_EQ(::setenv("AM_ROOT", top.Path().c_str(), 1), 0);
  const struct {
    const char* folder;
    bool mayLoad;
  } cases[] = {{"data", false}, {"registry", false}, {"certs", false}, {"lib", true}};
  for (const auto& c : cases) {
    const std::string folder = top.Path() + "/" + c.folder;
    ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
    const std::string module = folder + "/engine.so";
    harness::WriteTextFile(module, "not really a module");
    ASSERT_EQ(::chmod(module.c_str(), 0640), 0);
    std::string checked;
    EXPECT_EQ(amcom::ServerModuleTable::MayLoad(module, checked), c.mayLoad) << c.folder;
    // Named through a root's link outside, too.
    const std::string link = top.Path() + "/" + c.folder + "-link.so";
    ASSERT_EQ(::symlink(module.c_str(), link.c_str()), 0);
    EXPECT_EQ(amcom::ServerModuleTable::MayLoad(link, checked), c.mayLoad) << c.folder << " through a link";
  }
  if (before != nullptr) {
    ::setenv("AM_ROOT", kept.c_str(), 1);
  } else {
    ::unsetenv("AM_ROOT");
  }
}

}  // namespace
