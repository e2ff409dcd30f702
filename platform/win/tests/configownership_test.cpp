// Taking the configuration back from the service account: whatever hold the account kept on its old file
// (a descriptor open for writing, a shared mapping) no longer reaches the file root reads at that name.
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
