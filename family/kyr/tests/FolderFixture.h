// Real folders for the folder-check tests (the tests run as root): a scratch folder of the test's own
// below the working folder (the build tree, on disk), mounts made in it (memory, read-only binds) that
// are undone at the end, and folder paths of an exact length.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kyrtest {

// A folder of the test's own below the working folder (the build tree, on disk), removed at the end with
// everything mounted in it.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::current_path() / "folderchecks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    base_ = pattern;
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
      EXPECT_EQ(umount2(it->c_str(), MNT_DETACH), 0) << *it << ": " << std::strerror(errno);
    }
    std::error_code error;
    std::filesystem::remove_all(base_, error);
  }

  std::string MakeFolder(const std::string& name) {
    const std::string path = base_ + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
  // Mounts and remembers the mount for TearDown; false (with a failure) when the kernel refuses.
  bool Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
             const char* data = nullptr) {
    if (mount(source, target.c_str(), type, flags, data) != 0) {
      ADD_FAILURE() << "mount " << target << ": " << std::strerror(errno) << " (the tests run as root)";
      return false;
    }
    if ((flags & MS_REMOUNT) == 0) mounts_.push_back(target);
    return true;
  }

  std::string base_;
  std::vector<std::string> mounts_;
};

// A folder path of exactly `length` characters with its trailing "/", made of nested folders.
inline std::string MakeFolderOfLength(const std::string& base, size_t length) {
  std::string path = base + "/";
  while (path.size() < length) {
    const size_t room = length - path.size();  // the name plus its "/"
    const size_t name = room - 1 <= 200 ? room - 1 : std::min<size_t>(200, room - 3);  // never leaves 1
    path += std::string(name, 'd') + "/";
    if (mkdir(path.c_str(), 0700) != 0) {
      ADD_FAILURE() << "mkdir of " << path.size() << " characters: " << std::strerror(errno);
      return {};
    }
  }
  return path;
}

}  // namespace kyrtest
