// Paths below a trusted folder: which lie below it, and walks that meet a link or a file at any step stop there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "family/qel_system/CServiceAccount.h"
#include "family/qel_system/CTrustedFolder.h"
#include "platform/win/InstallRoot.h"

namespace fs = std::filesystem;

namespace {

using Parts = std::vector<std::string>;

// Each test gets a fresh tree under the install root: root/a/b/c with a plain file root/a/file,
// plus outside/b/c as a place that links can point into. TearDown removes all of it.
class TrustedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base = amwin::InstallRoot() + "/trusted-test";
    // Clears what an aborted earlier run may have left, so old links cannot change the outcome.
    fs::remove_all(base);
    root = base + "/root";
    outside = base + "/outside";
    fs::create_directories(root + "/a/b/c");
    fs::create_directories(outside + "/b/c");
    std::ofstream(root + "/a/file") << "x";
  }
  void TearDown() override { fs::remove_all(base); }

  std::string base, root, outside;
};

TEST_F(TrustedFolder, BelowTakesOnlyPathsStrictlyBelowIt) {
  // Built from root with trailing slashes; every case below still compares against root itself.
  const CTrustedFolder trusted(root + "//");  // the root's own trailing slashes mean nothing
  ASSERT_TRUE(trusted.Valid());
  struct Case {
    std::string path;
    bool below;
    Parts components;
  } cases[] = {
      {root + "/a/b", true, {"a", "b"}},
      {root + "/a/b/", true, {"a", "b"}},
      {root + "//a///b//", true, {"a", "b"}},
      {root + "/./a/./b/.", true, {"a", "b"}},
      {root, false, {}},
      {root + "/", false, {}},
      {root + "/a/../../outside", false, {}},
      {root + "/a/..", false, {}},
      {root + "-sibling/a", false, {}},
      {outside + "/b", false, {}},
      {"a/b", false, {}},
      {"", false, {}},
      {"/", false, {}},
  };
  for (const Case& c : cases) {
    // Starting with a stale entry checks that Below replaces the list every time. A refused path
    // must leave it empty, not just unchanged.
    Parts components{"left over"};
    EXPECT_EQ(trusted.Below(c.path, components), c.below) << c.path;
    EXPECT_EQ(components, c.components) << c.path;
  }
}

TEST_F(TrustedFolder, AWalkStopsAtALinkOrAFileAtEveryStep) {
  const CTrustedFolder trusted(root);
  ASSERT_TRUE(trusted.Valid());
  EXPECT_TRUE(trusted.OpenFolder({"a", "b", "c"}).Valid());
  // A link in place of each folder on the way, the last one included: the walk never reaches `outside`.
  const Parts path{"a", "b", "c"};
  // Each step replaces one folder of a/b/c with a directory link. Step 0 links a to outside, and
  // steps 1 and 2 link b or c to outside/b. For example, at step 1, a/b/c would lead to
  // outside/b/c, which exists, so only refusing the link keeps the walk inside.
  for (size_t step = 0; step < path.size(); ++step) {
    SCOPED_TRACE("link at step " + std::to_string(step));
    std::string at = root;
    for (size_t i = 0; i <= step; ++i) at += "/" + path[i];
    const std::string saved = at + ".saved";
    fs::rename(at, saved);
    fs::create_directory_symlink(outside + (step == 0 ? "" : "/b"), at);
    // Cleared so that the check below sees only what OpenFolder set. Both ELOOP and ENOTDIR count
    // as the walk having refused the link.
    errno = 0;
    EXPECT_FALSE(trusted.OpenFolder(path).Valid());
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    // Asked to make what is missing, it makes nothing through the link either.
    EXPECT_FALSE(trusted.OpenFolder({path[0], path[1], path[2], "new"}, true).Valid());
    EXPECT_FALSE(fs::exists(outside + "/b/c/new"));
    EXPECT_FALSE(fs::exists(outside + "/b/new"));
    // Puts the real folder back, so the next step starts from the intact tree.
    fs::remove(at);
    fs::rename(saved, at);
  }
  errno = 0;
  // A plain file met where a folder is expected must fail with ENOTDIR, and creating below it must
  // fail as well.
  EXPECT_FALSE(trusted.OpenFolder({"a", "file"}).Valid());  // a file where a folder is expected
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(trusted.OpenFolder({"a", "file", "x"}, true).Valid());
  EXPECT_FALSE(trusted.OpenFolder({"a", ".."}).Valid());  // components come from Below, never ".."
}

TEST_F(TrustedFolder, MissingFoldersAreMadeWithTheModeAsked) {
  const CTrustedFolder trusted(root);
  // Both a/new and a/new/deeper are missing here, so each step of the walk has to create its
  // folder.
  EXPECT_TRUE(trusted.OpenFolder({"a", "new", "deeper"}, true, 0750).Valid());
  struct stat info {};
  ASSERT_EQ(stat((root + "/a/new/deeper").c_str(), &info), 0);
  // The mask keeps only the permission bits, so the file-type bits of st_mode do not spoil the
  // comparison.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

// Replaces a/b with a link to outside/b, which holds c and an old file, and then adopts through
// components that Below gave for a path ending in a slash.
TEST_F(TrustedFolder, AdoptHandsOverNothingALinkLeadsTo) {
  ASSERT_EQ(geteuid(), 0u) << "run as root (test.sh does): only root hands files to another account";
  CServiceAccount account;
  std::string error;
  ASSERT_TRUE(account.Resolve("amgate", "amgate", error)) << error << " (scripts/service-account.sh makes it)";
  const CTrustedFolder trusted(root);
  std::ofstream(outside + "/b/c/old.tmp") << "x";
  fs::rename(root + "/a/b", root + "/a/b.saved");
  fs::create_directory_symlink(outside + "/b", root + "/a/b");
  // The received folder's own name with a trailing slash once let the link at "c"'s parent be followed.
  std::vector<std::string> components;
  ASSERT_TRUE(trusted.Below(root + "/a/b/c/", components));
  account.Adopt(trusted, components);
  // Making and adopting through the same link must fail as well. Afterwards every outside entry
  // must still be root's.
  EXPECT_FALSE(account.MakeAndAdopt(trusted, components));
  for (const std::string& path : {outside + "/b", outside + "/b/c", outside + "/b/c/old.tmp"}) {
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << path;
  }
}

TEST(ServiceAccountOptions, TheCommandLineNamesTheAccount) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string user, group;
    std::vector<std::string> rest;
  } cases[] = {
      {{"prog"}, true, "amgate", "amgate", {"prog"}},
      {{"prog", "-debug"}, true, "amgate", "amgate", {"prog", "-debug"}},
      {{"prog", "--user", "mail", "--group", "mailg", "-debug"}, true, "mail", "mailg", {"prog", "-debug"}},
      {{"prog", "--user=mail", "x"}, true, "mail", "", {"prog", "x"}},  // the user's own group
      {{"prog", "--group=adm"}, true, "amgate", "adm", {"prog"}},
      {{"prog", "--user"}, false, "", "", {}},
      {{"prog", "--user="}, false, "", "", {}},
      {{"--user", "x"}, true, "amgate", "amgate", {"--user", "x"}},  // the program's own name is not an option
  };
  // Each case gets its own copy of the arguments, because TakeOptions removes the options it takes
  // and leaves the rest in args.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::string user, group, error;
    const bool ok = CServiceAccount::TakeOptions(args, user, group, error);
    EXPECT_EQ(ok, c.ok) << c.args.size() << " " << error;
    // The values matter only when both sides agree on success; a mismatch has already been
    // reported by the check above.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(args, c.rest);
  }
}

// One account is resolved three times, each call replacing the last. Root as the user, or root as
// the group alone, makes it a root account, and Switch refuses it.
TEST(ServiceAccountOptions, AnAccountOfRootsIsRefused) {
  CServiceAccount account;
  std::string error;
  ASSERT_TRUE(account.Resolve("root", "", error)) << error;
  EXPECT_TRUE(account.IsRootAccount());
  ASSERT_TRUE(account.Resolve("amgate", "root", error)) << error;
  EXPECT_TRUE(account.IsRootAccount());
  EXPECT_FALSE(account.Switch(error));
  ASSERT_TRUE(account.Resolve("amgate", "amgate", error)) << error;
  EXPECT_FALSE(account.IsRootAccount());
}

}  // namespace
