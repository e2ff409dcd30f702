// What the installer does before it offers a run: one installer at a time, the package tools found on the
// search path (the first missing one named), and the copy of itself the boot unit runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/HotfixStartup.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/TempFolder.h"

namespace {

using hotfixtest::Shell;

TEST(Startup, OneInstallerAtATime) {
  hotfix::SingleInstance first;
  EXPECT_TRUE(first.First());
  {
    hotfix::SingleInstance second;
    EXPECT_FALSE(second.First());
  }
  hotfix::SingleInstance third;  // the first still holds it
  EXPECT_FALSE(third.First());
}

TEST(Startup, EachMissingToolIsNamed) {
  harness::TempFolder dir("hfstartup");
  const std::string oldPath = std::getenv("PATH");
  Shell("mkdir '" + dir.Path() + "/a' '" + dir.Path() + "/b' '" + dir.Path() + "/b/amsc' && touch '" + dir.Path() +
        "/a/amreg' '" + dir.Path() + "/a/amsc'");
  const std::wstring amreg = L"amreg isn't exist. Please install amreg and try again. Please refer the README of "
                             L"the installation (its Administration part).";
  const std::wstring amsc = L"amsc isn't exist. Please install amsc and try again. amsc is Service Control.";
  // Both are named when both are missing: the start goes on after the first box.
  for (const std::string& path : {dir.Path() + "/b", dir.Path() + "/a" /* present, not executable */, std::string()}) {
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(hotfix::MissingToolTexts(), (std::vector<std::wstring>{amreg, amsc})) << path;
  }
  chmod((dir.Path() + "/a/amreg").c_str(), 0755);
  setenv("PATH", (dir.Path() + "/b:" + dir.Path() + "/a").c_str(), 1);  // b/amsc is a folder, not a program
  EXPECT_EQ(hotfix::MissingToolTexts(), std::vector<std::wstring>{amsc});
  chmod((dir.Path() + "/a/amsc").c_str(), 0755);
  EXPECT_TRUE(hotfix::MissingToolTexts().empty());
  setenv("PATH", oldPath.c_str(), 1);
}

TEST(Startup, TheBootCopyIsMadeOnce) {
  const std::string copy = amwin::RootFolder("bin") + "/hotfix_setup";
  unlink(copy.c_str());
  hotfix::KeepBootCopy();
  struct stat made{};
  struct stat self{};
  ASSERT_EQ(stat(copy.c_str(), &made), 0);
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  EXPECT_EQ(made.st_size, self.st_size);
  EXPECT_EQ(access(copy.c_str(), X_OK), 0);
  Shell("echo older > '" + copy + "'");
  hotfix::KeepBootCopy();  // one is there: left alone
  EXPECT_EQ(harness::ReadTextFile(copy), "older\n");
}

}  // namespace
