// The decomposition engine's library is loaded for the first engine and unloaded when the engine reports that its
// last object is gone; loading it again afterwards gives working engines.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include "fileclassify/tests/ClassifierFixture.h"
#include "fileclassify/unpackcoreHelper.h"
#include "tests/harness/TempFolder.h"

namespace {

using namespace classifytest;

// Whether the library at `path` is mapped into the process now (the probe's own reference is given back).
bool Mapped(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// The names under which the loader holds the process's objects now.
std::set<std::string> LoadedNames() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

class EngineLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Installation::Get().UseEngine(true); }

  // Whether an engine of the loaded library types a ZIP file.
  bool Works(IFileDecompEngine* engine) {
    const std::string zip = m_folder.Path() + "/a.zip";
    WriteFile(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    int32_t id = 0;
    return engine != nullptr && engine->GetFileID(zip.c_str(), &id) && id != 0;
  }

  harness::TempFolder m_folder{"engineloader_test"};
};

TEST_F(EngineLoaderTest, TheLibraryGoesWithTheLastEngineAndComesBackForTheNext) {
  const std::string path = unpackcoreHelper::LibraryPath();
  ASSERT_FALSE(Mapped(path));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    IFileDecompEngine* first = unpackcoreHelper::Create();
    IFileDecompEngine* second = unpackcoreHelper::Create();
    ASSERT_TRUE(Works(first));
    ASSERT_TRUE(Works(second));
    EXPECT_TRUE(Mapped(path));
    unpackcoreHelper::Destroy(first);
    EXPECT_TRUE(Mapped(path)) << "unloaded while an engine was alive";
    EXPECT_TRUE(Works(second));
    unpackcoreHelper::Destroy(second);
    EXPECT_FALSE(Mapped(path)) << "still loaded after the last engine";
  }
}

// With the library unloaded, the next engine comes from the installation as it is now.
TEST_F(EngineLoaderTest, AfterTheLastEngineTheInstallationsLibraryIsLoaded) {
  IFileDecompEngine* engine = unpackcoreHelper::Create();
  ASSERT_TRUE(Works(engine));
  unpackcoreHelper::Destroy(engine);
  Installation::Get().UseEngine(false);
  EXPECT_EQ(unpackcoreHelper::Create(), nullptr);
  EXPECT_FALSE(unpackcoreHelper::Load());
  Installation::Get().UseEngine(true);
  engine = unpackcoreHelper::Create();
  EXPECT_TRUE(Works(engine));
  unpackcoreHelper::Destroy(engine);
}

// An installation folder reached through a link (which another account could re-point after the check) gives
// the engine from the resolved path that was checked, not through the link.
TEST_F(EngineLoaderTest, TheEngineIsLoadedFromTheCheckedPathNotThroughALink) {
  ASSERT_FALSE(Mapped(unpackcoreHelper::LibraryPath()));
  ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
  const std::string linked = m_folder.Path() + "/linked";
  ASSERT_EQ(::mkdir(linked.c_str(), 0755), 0);
  ASSERT_EQ(::symlink((Installation::Get().Root() + "/ContentAccess").c_str(), (linked + "/ContentAccess").c_str()), 0);
  SetInstallPath(linked);
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(unpackcoreHelper::LibraryPath().c_str(), resolved), nullptr);
  IFileDecompEngine* engine = unpackcoreHelper::Create();
  ASSERT_TRUE(Works(engine));
  const std::set<std::string> names = LoadedNames();
  EXPECT_EQ(names.count(resolved), 1u);
  EXPECT_EQ(names.count(unpackcoreHelper::LibraryPath()), 0u) << "loaded through the link";
  unpackcoreHelper::Destroy(engine);
  Installation::Get().UseEngine(true);
}

}  // namespace
