// Handing folders to the service account: everything below is the account's afterwards, except what leads
// out of them (a link, a hard link to a file of root's), which keeps its owner.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "family/qel_system/CServiceAccount.h"
#include "platform/win/InstallRoot.h"

namespace fs = std::filesystem;

namespace {

// Reads the entry itself with lstat, so a link is judged by its own owner and never by what it
// points to.
uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_uid;
}

TEST(ServiceAccount, AdoptGivesTheFoldersButNothingTheyLeadTo) {
  ASSERT_EQ(geteuid(), 0u) << "run as root (test.sh does): only root hands files to another account";
  CServiceAccount account;
  std::string error;
  ASSERT_TRUE(account.Resolve("amgate", "amgate", error)) << error << " (scripts/service-account.sh makes it)";
  const std::string base = amwin::InstallRoot() + "/adopt-test";
  fs::remove_all(base);
  const std::string outside = base + "/root-only";
  const std::string folder = base + "/service";
  fs::create_directories(outside);
  fs::create_directories(folder + "/sub/deeper");
  const std::string linked = outside + "/linked";
  const std::string hardLinked = outside + "/hard-linked";
  // Two files stay outside the folder; inside go two own files, a link to an outside file, a link
  // to the outside folder, a hard link to an outside file and a fifo.
  for (const std::string& path : {linked, hardLinked, folder + "/own", folder + "/sub/deeper/own"}) {
    std::ofstream(path) << "x";
  }
  ASSERT_EQ(symlink(linked.c_str(), (folder + "/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/sub/folder-link").c_str()), 0);
  ASSERT_EQ(link(hardLinked.c_str(), (folder + "/sub/hard").c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);

  // Adopt takes the folder by path; it must give the folder, everything below it and the fifo to
  // the account, but skip the links and the hard link.
  account.Adopt(folder);

  const uid_t uid = account.GetUid();
  // The empty name checks the folder itself.
  for (const char* name : {"", "/own", "/sub", "/sub/deeper", "/sub/deeper/own", "/fifo"}) {
    EXPECT_EQ(OwnerOf(folder + name), uid) << name;
  }
  // A hard link shares its file with hardLinked, so hardLinked still being root's shows that
  // folder/sub/hard was left alone too.
  for (const std::string& path : {outside, linked, hardLinked}) EXPECT_EQ(OwnerOf(path), 0u) << path;
  fs::remove_all(base);
}

}  // namespace
