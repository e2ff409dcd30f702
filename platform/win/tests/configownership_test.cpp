// Taking the configuration back from the service account: whatever hold the account kept on its old file
// (a descriptor open for writing, a shared mapping) no longer reaches the file root reads at that name; root's
// own files only lose bits, keys are root's alone but the one named as served, what is neither a folder nor a
// plain file of the account's goes, and copies keep their holes within a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/ConfigOwnership.h"
#include "platform/win/OwnedFd.h"

namespace {

constexpr uid_t kAccount = 65534;  // nobody, standing for the service account
constexpr gid_t kGroup = 65534;
const std::string kOriginal = "original\n";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HoldCase {
  const char* name;
  // Writes `text` through the hold taken on the open file `fd` before the take-back.
  void (*write)(int fd, const std::string& text);
};

class ConfigOwnershipTest : public ::testing::TestWithParam<HoldCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "only root takes files from another account; run the tests as root";
    char pattern[] = "/tmp/configownershipXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    // As an earlier version left it: the account's folder and file.
    const std::string folder = m_root + "/registry";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), kAccount, kGroup), 0);
    m_file = folder + "/registry.reg";
    std::ofstream(m_file, std::ios::binary) << kOriginal;
    ASSERT_EQ(::chown(m_file.c_str(), kAccount, kGroup), 0);
    ASSERT_EQ(::chmod(m_file.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (!m_root.empty()) std::filesystem::remove_all(m_root);
  }

  std::string m_root;
  std::string m_file;
};

TEST_P(ConfigOwnershipTest, WhatTheAccountHeldOpenNoLongerWritesTheTakenFile) {
  amwin::kobj::OwnedFd held(::open(m_file.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(held.Valid());
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  EXPECT_TRUE(ownership.Skipped().empty()) << ownership.Skipped().front();
  GetParam().write(held.Get(), "planted\n");
  EXPECT_EQ(Read(m_file), kOriginal) << "the account still writes root's configuration";
  struct stat info {};
  ASSERT_EQ(::lstat(m_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, kGroup);
  EXPECT_EQ(info.st_mode & 07777, amwin::ConfigOwnership::kFileMode);
  EXPECT_EQ(info.st_nlink, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, ConfigOwnershipTest,
    ::testing::Values(HoldCase{"DescriptorOpenToWrite",
                               [](int fd, const std::string& text) {
                                 ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0),
                                           static_cast<ssize_t>(text.size()));
                               }},
                      HoldCase{"SharedMapping",
                               [](int fd, const std::string& text) {
                                 void* map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                                 ASSERT_NE(map, MAP_FAILED);
                                 std::memcpy(map, text.data(), text.size());
                                 ASSERT_EQ(::msync(map, text.size(), MS_SYNC), 0);
                                 ::munmap(map, text.size());
                               }}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A configuration root made by root, its folders the account's as an earlier version left them.
class TakeBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "only root takes files from another account; run the tests as root";
    char pattern[] = "/tmp/takebackXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    for (const char* folder : amwin::ConfigOwnership::kConfigFolders) ASSERT_EQ(::mkdir(Path(folder).c_str(), 0700), 0);
  }
  void TearDown() override {
    if (!m_root.empty()) std::filesystem::remove_all(m_root);
  }
  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
  void Write(const std::string& relative, const std::string& text, mode_t mode, uid_t owner = 0,
             gid_t group = 0) const {
    std::ofstream(Path(relative), std::ios::binary) << text;
    ASSERT_EQ(::chmod(Path(relative).c_str(), mode), 0);
    ASSERT_EQ(::chown(Path(relative).c_str(), owner, owner == 0 ? group : kGroup), 0);
  }
  struct stat Stat(const std::string& relative) const {
    struct stat info {};
    EXPECT_EQ(::lstat(Path(relative).c_str(), &info), 0) << relative;
    return info;
  }
  bool SaidOf(const amwin::ConfigOwnership& ownership, const std::string& relative, const std::string& what) const {
    for (const std::string& line : ownership.Skipped()) {
      if (line.rfind(Path(relative) + ": ", 0) == 0 && line.find(what) != std::string::npos) return true;
    }
    return false;
  }

  std::string m_root;
};

TEST_F(TakeBackTest, RootsFilesOnlyLoseBitsAndEveryKeyIsRootsAlone) {
  const std::string pem = "-----BEGIN PRIVATE KEY-----\nMII\n-----END PRIVATE KEY-----\n";
  // The account reads root's file afterwards only if it could before: through the group bits when the file
  // was the service group's, else through the bits for others.
  struct Case {
    const char* name;
    std::string text;
    gid_t group;
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {"registry/registry.reg", "REGEDIT\n", kGroup, 0640, 0640},
      {"registry/roots.reg", "REGEDIT\n", 0, 0640, 0600},
      {"data/secret.txt", "root's alone\n", 0, 0600, 0600},
      {"data/group-only.txt", "root's group's\n", 0, 0660, 0600},
      {"data/others-only.txt", "others'\n", 0, 0604, 0600},
      {"data/not-the-groups.txt", "the group is barred\n", kGroup, 0604, 0600},
      {"data/group-writes.txt", "x\n", kGroup, 0660, 0640},
      {"certs/world.pem", "-----BEGIN CERTIFICATE-----\n", 0, 0644, 0640},
      {"certs/run.sh", "#!/bin/sh\n", 0, 0755, 0640},
      {"certs/site-ca.key", "anything\n", 0, 0640, 0600},
      {"certs/backup.pem", pem, 0, 0644, 0600},
      {"certs/export.p12", "\x30\x82", kGroup, 0640, 0600},
      {"data/inside.txt", "x\n" + pem, 0, 0660, 0600},
  };
  for (const Case& c : cases) Write(c.name, c.text, c.before, 0, c.group);
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  for (const Case& c : cases) {
    const struct stat info = Stat(c.name);
    EXPECT_EQ(info.st_uid, 0u) << c.name;
    EXPECT_EQ(info.st_gid, kGroup) << c.name;
    EXPECT_EQ(info.st_mode & 07777, c.after) << c.name;
  }
  // The key the service serves, named afterwards, is read by its group; nothing else may be named so.
  EXPECT_TRUE(ownership.GiveToGroup(m_root, Path("certs/backup.pem")));
  EXPECT_EQ(Stat("certs/backup.pem").st_mode & 07777, 0640u);
  ASSERT_EQ(::symlink(Path("certs/site-ca.key").c_str(), Path("certs/link.pem").c_str()), 0);
  ASSERT_EQ(::link(Path("certs/site-ca.key").c_str(), Path("certs/second.key").c_str()), 0);
  const std::string refused[] = {Path("certs/link.pem"), Path("certs/second.key"), Path("site.key"),
                                 Path("certs/../certs/site-ca.key"), "/etc/shadow"};
  for (const std::string& path : refused) EXPECT_FALSE(ownership.GiveToGroup(m_root, path)) << path;
  EXPECT_EQ(Stat("certs/site-ca.key").st_mode & 07777, 0600u);
}

TEST_F(TakeBackTest, WhatIsNeitherFolderNorFileOfTheAccountIsRemovedAndNothingWaitsOnIt) {
  ASSERT_EQ(::mkfifo(Path("registry/registry.reg").c_str(), 0600), 0);
  ASSERT_EQ(::chown(Path("registry/registry.reg").c_str(), kAccount, kGroup), 0);
  ASSERT_EQ(::mkfifo(Path("data/roots.fifo").c_str(), 0600), 0);
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  struct stat info {};
  EXPECT_NE(::lstat(Path("registry/registry.reg").c_str(), &info), 0);
  EXPECT_TRUE(SaidOf(ownership, "registry/registry.reg", "removed"));
  // Root's own is left, and said.
  EXPECT_TRUE(S_ISFIFO(Stat("data/roots.fifo").st_mode));
  EXPECT_TRUE(SaidOf(ownership, "data/roots.fifo", "neither a folder nor a plain file"));
}

TEST_F(TakeBackTest, TheAccountsFilesAreCopiedWithTheirHolesAndWithinABound) {
  constexpr off_t kHole = off_t{1} << 30;
  Write("data/sparse.bin", "", 0600, kAccount);
  {
    amwin::kobj::OwnedFd fd(::open(Path("data/sparse.bin").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(::pwrite(fd.Get(), "end\n", 4, kHole), 4);
  }
  Write("data/dense.bin", std::string(3 << 20, 'x'), 0600, kAccount);
  Write("registry/registry.reg", "REGEDIT\n", 0600, kAccount);
  amwin::ConfigOwnership ownership(kGroup, off_t{2} << 20);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  const struct stat sparse = Stat("data/sparse.bin");
  EXPECT_EQ(sparse.st_uid, 0u);
  EXPECT_EQ(sparse.st_size, kHole + 4);
  EXPECT_LT(sparse.st_blocks * 512, off_t{1} << 20) << "the holes were written out";
  char tail[8] = {};
  amwin::kobj::OwnedFd copy(::open(Path("data/sparse.bin").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::pread(copy.Get(), tail, sizeof tail, kHole), 4);
  EXPECT_STREQ(tail, "end\n");
  EXPECT_EQ(Read(Path("registry/registry.reg")), "REGEDIT\n");
  // More data than any configuration holds: not copied, and not left as the account's.
  struct stat info {};
  EXPECT_NE(::lstat(Path("data/dense.bin").c_str(), &info), 0);
  EXPECT_TRUE(SaidOf(ownership, "data/dense.bin", "more than a configuration holds"));
  EXPECT_EQ(ownership.Copied().size(), 2u);
}

}  // namespace
