// What the installer does before it offers a run: one installer at a time, the package tools found on the
// search path (the first missing one named), and the copy of itself the boot unit runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// The boot unit runs the copy as root: one that another user could have put there or changed is replaced by
// this program, written without following what stands at its name; a folder another user could change gets
// nothing written into it.
TEST(Startup, TheBootCopyIsRootsAlone) {
  const std::string bin = amwin::RootFolder("bin");
  const std::string copy = bin + "/hotfix_setup";
  harness::TempFolder victim("hfvictim");
  const std::string elsewhere = victim.Path() + "/roots";
  struct Case {
    const char* name;
    std::string plant;  // shell steps in bin/ after "older" is written at the copy's name, as root, 0755
    bool replaced;
  };
  const Case cases[] = {
      {"root's own", "", false},
      {"the account's", "chown 65534:65534 hotfix_setup", true},
      {"others may write it", "chmod 0757 hotfix_setup", true},
      {"a link", "echo root > '" + elsewhere + "' && rm hotfix_setup && ln -s '" + elsewhere + "' hotfix_setup", true},
      {"the account's folder", "chown 65534:65534 .", false},
      {"a folder others may write", "chmod 0777 .", false},
  };
  struct stat self{};
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell("cd '" + bin + "' && chown 0:0 . && chmod 0755 . && rm -f hotfix_setup && echo older > hotfix_setup && "
          "chmod 0755 hotfix_setup" + (c.plant.empty() ? "" : " && " + c.plant));
    hotfix::KeepBootCopy();
    Shell("chown 0:0 '" + bin + "' && chmod 0755 '" + bin + "'");
    struct stat made{};
    ASSERT_EQ(lstat(copy.c_str(), &made), 0);
    if (!c.replaced) {
      EXPECT_EQ(harness::ReadTextFile(copy), "older\n");
      continue;
    }
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_uid, 0u);
    EXPECT_EQ(made.st_mode & 07777, 0755u);
    EXPECT_EQ(made.st_size, self.st_size);
    if (access(elsewhere.c_str(), F_OK) == 0) {
      EXPECT_EQ(harness::ReadTextFile(elsewhere), "root\n");
    }
  }
  EXPECT_EQ(std::vector<std::string>{}, [&] {
    std::vector<std::string> left;  // no temporary left behind
    for (const auto& entry : std::filesystem::directory_iterator(bin)) {
      if (entry.path().filename() != "hotfix_setup") left.push_back(entry.path().filename());
    }
    return left;
  }());
}

}  // namespace
