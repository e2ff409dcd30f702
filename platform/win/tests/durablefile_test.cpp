// Whole-file replacement: the target holds the old bytes or the new ones, never a mix, no temporary is left
// behind, the mode asked for is the file's whatever the umask, and a fixed temporary name that a less trusted
// account filled is refused rather than followed. Also the descriptor owner's hand-overs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"

namespace fs = std::filesystem;
using amwin::DurableFileOptions;
using amwin::DurableStep;
using amwin::kobj::OwnedFd;

namespace {

class DurableFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string under = amwin::InstallRoot() + "/durablefile-test";
    fs::create_directories(under);
    std::string tmpl = under + "/folder-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so tmpl holds the real folder name
    // afterwards. A null result stops the test before any path under it is used.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl;
    target_ = folder_ + "/target";
  }
  void TearDown() override {
    // Restores the umask the process had before the fixture. The tests set masks up to 0277, and a
    // later test would otherwise create its files under them.
    umask(savedUmask_);
    fs::remove_all(folder_);
  }

  static std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    // Only the permission, setuid, setgid and sticky bits are kept; the file type bits are masked
    // off. stat's result is not checked, so a path that is missing reads as mode 0 from the zeroed
    // struct.
    return info.st_mode & 07777;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // Holds every entry name in the folder. Comparing it with {"target"} shows that no temporary
    // was left beside the target.
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  // This member initialiser runs when the fixture is built, before SetUp. Every test therefore
  // starts under umask 022, and the mask that was in force before is kept for TearDown.
  const mode_t savedUmask_ = umask(022);
  std::string folder_;
  std::string target_;
};

TEST_F(DurableFolder, TheTargetGetsTheNewBytesWithTheModeAskedForWhateverTheUmask) {
  // Both kinds of temporary are covered: a template whose XXXXXX is replaced by a unique name, and
  // a fixed name.
  for (const char* temp : {"/.target.XXXXXX", "/target.tmp"}) {
    // A mask of 077 or 0277 would strip bits from a file created under it. The target must still
    // end up with exactly the requested mode, so the mode cannot come from creation alone.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0277}}) {
      for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        SCOPED_TRACE(std::string(temp) + " umask " + std::to_string(mask) + " mode " + std::to_string(mode));
        // The old content is longer than "new". A write that did not replace the whole file would
        // leave trailing old bytes and fail the text check.
        std::ofstream(target_, std::ios::trunc) << "the old content, longer than the new one";
        umask(mask);
        DurableFileOptions options;
        options.temp = folder_ + temp;
        options.mode = mode;
        const amwin::DurableResult result = amwin::WriteFileDurably(target_, "new", options);
        // The mask is put back before the checks. The next iteration then writes its old content
        // under 022 again.
        umask(022);
        EXPECT_TRUE(result.Ok()) << strerror(result.error);
        EXPECT_EQ(Text(target_), "new");
        EXPECT_EQ(ModeOf(target_), mode);
        EXPECT_EQ(Names(), std::set<std::string>{"target"});
      }
    }
  }
}

TEST_F(DurableFolder, AnExistingTargetsModeIsKeptWhenAsked) {
  std::ofstream(target_) << "old";
  ASSERT_EQ(chmod(target_.c_str(), 0604), 0);
  DurableFileOptions options;
  // The template sits beside the target. keepTargetMode asks for the target's current 0604 to be
  // kept, and no mode is given in the options.
  options.temp = target_ + ".XXXXXX";
  options.keepTargetMode = true;
  ASSERT_TRUE(amwin::WriteFileDurably(target_, "new", options).Ok());
  EXPECT_EQ(ModeOf(target_), 0604);
  EXPECT_EQ(Text(target_), "new");
}

// One row of the failure table. arrange prepares the folder and the options; step and error are
// the stage and the errno that WriteFileDurably must report.
struct Failure {
  const char* what;
  std::function<void(const std::string& folder, const std::string& target, DurableFileOptions& options)> arrange;
  DurableStep step;
  int error;
};

// The first two rows fail at kPublish, once the temporary exists. The last row fails at kCreate,
// before anything is made.
const Failure kFailures[] = {
    {"a folder stands at the target",
     [](const std::string&, const std::string& target, DurableFileOptions&) {
       // A non-empty folder stands at the target, so publishing fails with EISDIR, and the file
       // inside the folder must survive.
       fs::create_directory(target);
       std::ofstream(target + "/inside") << "old";
     },
     DurableStep::kPublish, EISDIR},
    {"the target exists and must not be replaced",
     [](const std::string&, const std::string& target, DurableFileOptions& options) {
       std::ofstream(target) << "old";
       options.replace = false;
     },
     DurableStep::kPublish, EEXIST},
    {"the temporary's folder is missing",
     [](const std::string& folder, const std::string& target, DurableFileOptions& options) {
       std::ofstream(target) << "old";
       // The temporary's parent folder does not exist, so creating the temporary fails with
       // ENOENT.
       options.temp = folder + "/missing/target.tmp";
     },
     DurableStep::kCreate, ENOENT},
};

TEST_F(DurableFolder, AFailureLeavesTheOldTargetAndNoTemporary) {
  for (const char* temp : {"/.target.XXXXXX", "/target.tmp"}) {
    for (const Failure& failure : kFailures) {
      SCOPED_TRACE(std::string(failure.what) + ", temporary " + temp);
      // Clears whatever the previous row left at the target, whether a file or a folder.
      fs::remove_all(target_);
      DurableFileOptions options;
      options.temp = folder_ + temp;
      failure.arrange(folder_, target_, options);
      // The snapshot is taken after arrange. The check is therefore that the failed call added
      // nothing, a temporary included.
      const std::set<std::string> before = Names();
      const amwin::DurableResult result = amwin::WriteFileDurably(target_, "new", options);
      EXPECT_FALSE(result.Replaced());
      EXPECT_EQ(result.step, failure.step);
      EXPECT_EQ(result.error, failure.error) << strerror(result.error);
      // The error must also be left in errno, not only in the result.
      EXPECT_EQ(errno, failure.error);
      EXPECT_EQ(Names(), before);
      // In the folder row the old bytes live in the file inside the folder.
      EXPECT_EQ(Text(fs::is_directory(target_) ? target_ + "/inside" : target_), "old");
    }
  }
}

// Create and Write are called with no commit. Leaving the scope must remove the half-written
// temporary and keep the old target.
TEST_F(DurableFolder, AnUncommittedFileLeavesNothingBehind) {
  std::ofstream(target_) << "old";
  {
    DurableFileOptions options;
    options.temp = target_ + ".XXXXXX";
    amwin::DurableFile file(target_, options);
    ASSERT_TRUE(file.Create().Ok());
    ASSERT_TRUE(file.Write("half of it").Ok());
    // Two entries at this point: the target and the temporary holding the partial write.
    EXPECT_EQ(Names().size(), 2u);
  }
  EXPECT_EQ(Names(), std::set<std::string>{"target"});
  EXPECT_EQ(Text(target_), "old");
}

TEST_F(DurableFolder, WhatStandsAtAFixedTemporaryNameIsNotFollowed) {
  ASSERT_EQ(geteuid(), 0u) << "run as root (test.sh does): only root is kept from following links";
  const std::string victim = folder_ + "/victim";
  std::ofstream(victim) << "only root writes here";
  ASSERT_EQ(chmod(victim.c_str(), 0604), 0);
  std::ofstream(target_) << "old";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    const std::string temp = target_ + ".tmp";
    // The fixed temporary name already exists as a link to the victim. A hard link must be refused
    // with EMLINK and a symbolic link with ELOOP.
    ASSERT_EQ(hard ? link(victim.c_str(), temp.c_str()) : symlink(victim.c_str(), temp.c_str()), 0);
    DurableFileOptions options;
    options.temp = temp;
    options.mode = 0644;
    const amwin::DurableResult result = amwin::WriteFileDurably(target_, "new", options);
    EXPECT_EQ(result.step, DurableStep::kCreate);
    EXPECT_EQ(result.error, hard ? EMLINK : ELOOP);
    // The victim's content and its 0604 mode are unchanged, so neither the bytes nor the 0644 mode
    // reached it through the link.
    EXPECT_EQ(Text(victim), "only root writes here");
    EXPECT_EQ(ModeOf(victim), 0604);
    EXPECT_EQ(Text(target_), "old");
    // symlink_status does not follow links, so a planted link would still count as existing here
    // even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  }
}

// fcntl with F_GETFD fails on a descriptor that is not open, so this tells whether fd is still
// open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, TheDescriptorHasOneOwnerUntilReleased) {
  const int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    OwnedFd first(raw);
    // Move construction hands the descriptor over, and first is left holding nothing.
    OwnedFd second(std::move(first));
    EXPECT_FALSE(first.Valid());  // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
    EXPECT_EQ(second.Get(), raw);
    OwnedFd third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  // Only third held the descriptor at scope end, since the moves emptied first and second, so its
  // destructor is what closed it.
  EXPECT_FALSE(IsOpen(raw)) << "the last owner did not close it";

  const int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  {
    OwnedFd owner(kept);
    // Release returns the descriptor and gives up ownership, so the destructor that follows leaves
    // it open.
    EXPECT_EQ(owner.Release(), kept);
    EXPECT_FALSE(owner.Valid());
  }
  EXPECT_TRUE(IsOpen(kept)) << "closed after it was handed over";

  OwnedFd owner(kept);
  const int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Reset closes the descriptor it held before it takes the new one.
  owner.Reset(other);
  EXPECT_FALSE(IsOpen(kept)) << "the replaced descriptor stayed open";
  EXPECT_TRUE(owner.Close());
  EXPECT_FALSE(IsOpen(other));
  // Close on an owner that holds nothing reports success.
  EXPECT_TRUE(owner.Close()) << "closing an empty owner";
}

}  // namespace
