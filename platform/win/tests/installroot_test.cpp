// Opening and tightening files in folders another account may have filled: run as root, what stands at the
// name (a symbolic link, a hard link to a file of root's, a FIFO, a folder) is refused, never followed, and the
// file it leads to stays as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/InstallRoot.h"

namespace fs = std::filesystem;

namespace {

const char kVictimText[] = "only root writes here\n";

class PlantedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string under = amwin::InstallRoot() + "/installroot-test";
    fs::create_directories(under);
    std::string tmpl = under + "/planted-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl;
    victim_ = folder_ + "/victim";
    std::ofstream(victim_) << kVictimText;
    ASSERT_EQ(chmod(victim_.c_str(), 0604), 0);
    name_ = folder_ + "/planted";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string VictimText() const {
    std::ifstream in(victim_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  mode_t VictimMode() const {
    struct stat info {};
    stat(victim_.c_str(), &info);
    return info.st_mode & 07777;
  }

  std::string folder_;
  std::string victim_;
  std::string name_;
};

struct Planting {
  const char* what;
  std::function<int(const std::string& victim, const std::string& name)> plant;
  int refused;  // the errno of the refusal
};

const Planting kPlantings[] = {
    {"symbolic link", [](const std::string& v, const std::string& n) { return symlink(v.c_str(), n.c_str()); }, ELOOP},
    {"hard link", [](const std::string& v, const std::string& n) { return link(v.c_str(), n.c_str()); }, EMLINK},
    {"FIFO", [](const std::string&, const std::string& n) { return mkfifo(n.c_str(), 0600); }, ENXIO},
    {"folder", [](const std::string&, const std::string& n) { return mkdir(n.c_str(), 0700); }, EISDIR},
};

TEST_F(PlantedFolder, WhatStandsAtTheNameIsRefusedNotFollowed) {
  ASSERT_EQ(geteuid(), 0u) << "run as root (test.sh does): only root is kept from following links";
  for (const Planting& planting : kPlantings) {
    for (const int flags : {O_WRONLY | O_APPEND, O_WRONLY | O_TRUNC, O_RDWR}) {
      SCOPED_TRACE(std::string(planting.what) + " flags " + std::to_string(flags));
      fs::remove_all(name_);
      ASSERT_EQ(planting.plant(victim_, name_), 0) << strerror(errno);
      const int expected = planting.refused;
      for (const bool viaPrivate : {true, false}) {
        errno = 0;
        const int fd = viaPrivate ? amwin::OpenPrivateFile(name_, flags) : amwin::OpenUnfollowed(name_, flags, 0600);
        if (fd >= 0) close(fd);
        ASSERT_LT(fd, 0) << "opened";
        // A FIFO opened for reading and writing opens; it is refused once it shows what it is.
        const int wanted = expected == ENXIO && (flags & O_ACCMODE) == O_RDWR ? EPERM : expected;
        EXPECT_EQ(errno, wanted) << strerror(errno);
        EXPECT_TRUE(amwin::IsRefusedEntry(errno) || errno == EISDIR);
      }
      EXPECT_EQ(VictimText(), kVictimText);
      EXPECT_EQ(VictimMode(), 0604);
      amwin::TightenMode(name_, 0600);
      EXPECT_EQ(VictimMode(), 0604) << "the mode of the file behind the name changed";
    }
  }
}

TEST_F(PlantedFolder, APlainFileOpensAndIsTruncatedOnlyWhenAsked) {
  std::ofstream(name_) << "old text";
  int fd = amwin::OpenUnfollowed(name_, O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << strerror(errno);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
  close(fd);
  EXPECT_EQ(fs::file_size(name_), 8u);
  fd = amwin::OpenUnfollowed(name_, O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(fs::file_size(name_), 0u);
  EXPECT_TRUE(amwin::TightenMode(victim_, 0600));
  EXPECT_EQ(VictimMode(), 0600);
}

// A named object's last holder removes its files while another process makes them again: a file removed as
// soon as it was made is made once more, not reported missing to a caller that asked for it to be made.
TEST_F(PlantedFolder, AFileRemovedAsSoonAsMadeIsMadeAgain) {
  ASSERT_EQ(geteuid(), 0u) << "run as root (test.sh does): only root refuses a file without a name";
  // Fewer removals than a call's attempts, so no call may give up, however the two threads interleave.
  constexpr int kRemovals = 60;
  constexpr int kCalls = 200000;
  std::atomic<bool> done{false};
  std::atomic<int> removed{0};
  std::thread remover([&] {
    while (!done && removed < kRemovals) {
      if (unlink(name_.c_str()) == 0) ++removed;
    }
  });
  int failures = 0;
  for (int call = 0; call < kCalls && removed < kRemovals; ++call) {
    const int fd = amwin::OpenPrivateFile(name_, O_RDWR);
    if (fd < 0) {
      ++failures;
      EXPECT_EQ(errno, ENOENT) << strerror(errno);
    } else {
      close(fd);
    }
  }
  done = true;
  remover.join();
  EXPECT_EQ(failures, 0) << "of the calls that made the file, some reported it missing (removed " << removed
                         << " times)";
}

}  // namespace
