// Taking the configuration back from the service account: whatever hold the account kept on its old file
// (a descriptor open for writing, a shared mapping) no longer reaches the file root reads at that name; root's
// own files only lose bits, keys are root's alone but the one named as served, what is neither a folder nor a
// plain file of the account's goes, and copies keep their holes within a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

 public:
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

 protected:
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

// In a folder that was the account's, the account could have given root's key any name, the served key's too:
// such a key stays root's alone whatever names it later; the account's own key, root's copy now, is served.
TEST_F(TakeBackTest, RootsKeyInTheAccountsFolderIsNeverGivenToTheGroup) {
  ASSERT_EQ(::chown(Path("certs").c_str(), kAccount, kGroup), 0);
  ASSERT_EQ(::mkdir(Path("certs/store").c_str(), 0700), 0);  // root's, below the account's
  const struct {
    const char* name;
    uid_t owner;
    bool given;
  } cases[] = {{"certs/served.key", 0, false}, {"certs/store/served.key", 0, false}, {"certs/accounts.key", kAccount, true}};
  for (const auto& c : cases) Write(c.name, "-----BEGIN PRIVATE KEY-----\n", 0600, c.owner);
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  for (const auto& c : cases) {
    EXPECT_EQ(ownership.GiveToGroup(m_root, Path(c.name)), c.given) << c.name;
    EXPECT_EQ(Stat(c.name).st_mode & 07777, c.given ? 0640u : 0600u) << c.name;
  }
}

// The walk starts from the root's path: where another user may change a folder on the way (or owns a link
// there), that user chooses which folder of root's the walk regroups, and nothing is taken.
TEST_F(TakeBackTest, ARootBelowAFolderAnotherUserMayChangeIsNotTaken) {
  const struct {
    const char* name;
    uid_t aboveOwner;  // of the folder above the root
    bool link;         // the root reached through a link there
    uid_t linkOwner;
    bool taken;
  } cases[] = {{"the account's folder above", kAccount, false, 0, false},
               {"the account's link on the way", 0, true, kAccount, false},
               {"root's link on the way", 0, true, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string above = Path(std::string("above-") + std::to_string(&c - cases));
    const std::string real = above + "-real";
    ASSERT_EQ(::mkdir(above.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((real + "/root").c_str(), 0700), 0);  // root's alone, whatever the walk does
    ASSERT_EQ(::chown(above.c_str(), c.aboveOwner, 0), 0);
    std::string root = real + "/root";
    if (c.link) {
      ASSERT_EQ(::symlink(real.c_str(), (above + "/way").c_str()), 0);
      ASSERT_EQ(::lchown((above + "/way").c_str(), c.linkOwner, c.linkOwner == 0 ? 0 : kGroup), 0);
      root = above + "/way/root";
    } else {
      ASSERT_EQ(::rename((real + "/root").c_str(), (above + "/root").c_str()), 0);
      root = above + "/root";
    }
    amwin::ConfigOwnership ownership(kGroup);
    EXPECT_EQ(ownership.TakeBack(root), c.taken);
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, c.taken ? kGroup : 0u);
    EXPECT_EQ(info.st_mode & 07777, c.taken ? 0750u : 0700u);
  }
}

// Root's own folders below the configuration folders follow the rule of its files; the configuration folders
// themselves (root's 0700 here) are the service's to read.
TEST_F(TakeBackTest, RootsFoldersBelowGiveTheAccountNothingNew) {
  struct Case {
    const char* name;
    gid_t group;
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {"certs/private", 0, 0700, 0700},
      {"certs/shared", 0, 0755, 0750},
      {"data/group-only", 0, 0770, 0700},
      {"data/services", kGroup, 0750, 0750},
      {"registry/others-write", kGroup, 0757, 0750},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::mkdir(Path(c.name).c_str(), 0700), 0) << c.name;
    ASSERT_EQ(::chown(Path(c.name).c_str(), 0, c.group), 0) << c.name;
    ASSERT_EQ(::chmod(Path(c.name).c_str(), c.before), 0) << c.name;
  }
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  for (const Case& c : cases) {
    const struct stat info = Stat(c.name);
    EXPECT_EQ(info.st_gid, kGroup) << c.name;
    EXPECT_EQ(info.st_mode & 07777, c.after) << c.name;
  }
  for (const char* folder : amwin::ConfigOwnership::kConfigFolders) EXPECT_EQ(Stat(folder).st_mode & 07777, 0750u);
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

// Every entry below the configuration folders, each as lstat sees it.
std::vector<std::pair<std::string, struct stat>> Entries(const std::string& root) {
  std::vector<std::pair<std::string, struct stat>> entries;
  for (const char* folder : amwin::ConfigOwnership::kConfigFolders) {
    const std::string top = root + "/" + folder;
    struct stat info {};
    if (::lstat(top.c_str(), &info) == 0) entries.emplace_back(top, info);
    if (!S_ISDIR(info.st_mode)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      if (::lstat(entry.path().c_str(), &info) == 0) entries.emplace_back(entry.path().string(), info);
    }
  }
  return entries;
}

// What the account holds or plants so that root cannot simply take a file: whatever it is, after a take-back
// that reports success nothing in the configuration folders is the account's, and each of them is root's folder.
struct Planted {
  const char* name;
  // Plants in the account's layout at `root`; what it returns is undone after the take-back.
  std::function<std::function<void()>(const TakeBackTest& test)> plant;
  const char* copied;  // the file (relative) root's copy of which keeps the account's text, or nullptr
};

class NothingOfTheAccountStays : public TakeBackTest, public ::testing::WithParamInterface<Planted> {};

const std::string kLongName = "data/" + std::string(250, 'n');

TEST_P(NothingOfTheAccountStays, AfterATakeBackThatSucceeds) {
  const std::function<void()> undo = GetParam().plant(*this);
  amwin::ConfigOwnership ownership(kGroup, off_t{2} << 20);
  const bool taken = ownership.TakeBack(m_root);
  if (undo) undo();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(ownership.Failed());
  for (const auto& [path, info] : Entries(m_root)) EXPECT_EQ(info.st_uid, 0u) << path;
  for (const char* folder : amwin::ConfigOwnership::kConfigFolders) {
    const struct stat info = Stat(folder);
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    EXPECT_EQ(info.st_mode & 07777, amwin::ConfigOwnership::kFolderMode) << folder;
    EXPECT_EQ(info.st_gid, kGroup) << folder;
  }
  if (GetParam().copied != nullptr) {
    EXPECT_EQ(Read(Path(GetParam().copied)), "the account's\n");
  }
}

void GiveToAccount(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), kAccount, kGroup), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingOfTheAccountStays,
    ::testing::Values(
        // A write lease: root's non-blocking open fails (EAGAIN) while the holder is asked to let go.
        Planted{"LeaseHeld",
                [](const TakeBackTest& t) -> std::function<void()> {
                  t.Write("registry/registry.reg", "the account's\n", 0600, kAccount);
                  ::signal(SIGIO, SIG_IGN);
                  const int fd = ::open(t.Path("registry/registry.reg").c_str(), O_RDONLY | O_CLOEXEC);
                  EXPECT_EQ(::fcntl(fd, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
                  return [fd] { ::close(fd); };
                },
                nullptr},
        // The copy fails half way (here: root may not write a file that large).
        Planted{"CopyFails",
                [](const TakeBackTest& t) -> std::function<void()> {
                  t.Write("data/ORDAConfig.sqlite", std::string(1 << 20, 's'), 0600, kAccount);
                  ::signal(SIGXFSZ, SIG_IGN);
                  static rlimit before;
                  ::getrlimit(RLIMIT_FSIZE, &before);
                  rlimit limit = before;
                  limit.rlim_cur = 4096;
                  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                  return [] { ::setrlimit(RLIMIT_FSIZE, &before); };
                },
                nullptr},
        // A name so long that nothing can be added to it.
        Planted{"LongName",
                [](const TakeBackTest& t) -> std::function<void()> {
                  t.Write(kLongName, "the account's\n", 0600, kAccount);
                  return nullptr;
                },
                kLongName.c_str()},
        // Something else than a folder at a configuration folder's name.
        Planted{"LinksAndFilesForFolders",
                [](const TakeBackTest& t) -> std::function<void()> {
                  const std::string elsewhere = t.Path("elsewhere");
                  EXPECT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
                  std::filesystem::remove_all(t.Path("registry"));
                  EXPECT_EQ(::symlink(elsewhere.c_str(), t.Path("registry").c_str()), 0);
                  GiveToAccount(t.Path("registry"));
                  std::filesystem::remove_all(t.Path("data"));
                  t.Write("data", "the account's\n", 0600, kAccount);
                  std::filesystem::remove_all(t.Path("certs"));
                  EXPECT_EQ(::mkfifo(t.Path("certs").c_str(), 0600), 0);
                  GiveToAccount(t.Path("certs"));
                  return nullptr;
                },
                nullptr}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The programs folder root runs from: kept only when root alone could have put or changed anything in it, else
// set aside whole, out of every user's reach but root's, and nothing in it changed.
struct ProgramsCase {
  const char* name;
  // Makes bin/ (holding bin/hotfix_setup) as that layout left it.
  std::function<void(const TakeBackTest& test)> make;
  bool setAside;
};

class ProgramsFolder : public TakeBackTest, public ::testing::WithParamInterface<ProgramsCase> {};

void RootsPrograms(const TakeBackTest& t, mode_t folder, mode_t program) {
  ASSERT_EQ(::mkdir(t.Path("bin").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(t.Path("bin").c_str(), folder), 0);
  t.Write("bin/hotfix_setup", "#!/bin/sh\nid\n", program);
}

TEST_P(ProgramsFolder, IsKeptOnlyWhenNobodyButRootCouldChangeIt) {
  GetParam().make(*this);
  struct stat before {};
  ASSERT_EQ(::lstat(Path("bin").c_str(), &before), 0);
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  EXPECT_FALSE(ownership.Failed());
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
    if (entry.path().filename().string().rfind("bin.taken-", 0) == 0) aside.push_back(entry.path().filename());
  }
  if (!GetParam().setAside) {
    EXPECT_TRUE(aside.empty());
    EXPECT_EQ(Stat("bin").st_ino, before.st_ino);
    EXPECT_EQ(Read(Path("bin/hotfix_setup")), "#!/bin/sh\nid\n");
    return;
  }
  struct stat gone {};
  EXPECT_NE(::lstat(Path("bin").c_str(), &gone), 0) << "root would still run from it";
  ASSERT_EQ(aside.size(), 1u);
  const struct stat folder = Stat(aside[0]);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_gid, 0u);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  // Nothing lost: what stood at bin/ is inside, as it was.
  const struct stat kept = Stat(aside[0] + "/bin");
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(kept.st_uid, before.st_uid);
  EXPECT_TRUE(SaidOf(ownership, "bin", m_root + "/" + aside[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProgramsFolder,
    ::testing::Values(
        ProgramsCase{"RootsAlone", [](const TakeBackTest& t) { RootsPrograms(t, 0755, 0755); }, false},
        ProgramsCase{"RootsWithRootsSubfolder",
                     [](const TakeBackTest& t) {
                       RootsPrograms(t, 0755, 0755);
                       ASSERT_EQ(::mkdir(t.Path("bin/tools").c_str(), 0755), 0);
                       t.Write("bin/tools/amsql", "root's\n", 0755);
                     },
                     false},
        ProgramsCase{"TheAccountsFolder",
                     [](const TakeBackTest& t) {
                       RootsPrograms(t, 0755, 0755);
                       GiveToAccount(t.Path("bin"));
                     },
                     true},
        ProgramsCase{"TheAccountsProgram",
                     [](const TakeBackTest& t) {
                       RootsPrograms(t, 0755, 0755);
                       GiveToAccount(t.Path("bin/hotfix_setup"));
                     },
                     true},
        ProgramsCase{"GroupMayWriteTheFolder", [](const TakeBackTest& t) { RootsPrograms(t, 0775, 0755); }, true},
        ProgramsCase{"OthersMayWriteTheProgram", [](const TakeBackTest& t) { RootsPrograms(t, 0755, 0757); }, true},
        ProgramsCase{"TheAccountsFileDeeper",
                     [](const TakeBackTest& t) {
                       RootsPrograms(t, 0755, 0755);
                       ASSERT_EQ(::mkdir(t.Path("bin/tools").c_str(), 0755), 0);
                       t.Write("bin/tools/amsql", "the account's\n", 0755, kAccount);
                     },
                     true},
        ProgramsCase{"ALinkInIt",
                     [](const TakeBackTest& t) {
                       RootsPrograms(t, 0755, 0755);
                       ASSERT_EQ(::symlink("/bin/true", t.Path("bin/amsc").c_str()), 0);
                     },
                     true},
        ProgramsCase{"ALinkForTheFolder",
                     [](const TakeBackTest& t) {
                       ASSERT_EQ(::mkdir(t.Path("elsewhere").c_str(), 0755), 0);
                       ASSERT_EQ(::symlink(t.Path("elsewhere").c_str(), t.Path("bin").c_str()), 0);
                       GiveToAccount(t.Path("bin"));
                     },
                     true}),
    [](const ::testing::TestParamInfo<ProgramsCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Names the account made beside bin/ while the root was its own, at the very names a set-aside would take: the
// programs go into a folder made anew, root's alone, never into one of those.
TEST_F(TakeBackTest, ProgramsAreNeverSetAsideIntoAFolderThatStoodThere) {
  RootsPrograms(*this, 0755, 0755);
  GiveToAccount(Path("bin/hotfix_setup"));
  std::vector<std::string> planted;
  for (std::time_t at = std::time(nullptr), end = at + 3; at <= end; ++at) {
    std::tm utc {};
    char when[32];
    ASSERT_NE(::gmtime_r(&at, &utc), nullptr);
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &utc);
    planted.push_back(std::string("bin.taken-") + when);
    ASSERT_EQ(::mkdir(Path(planted.back()).c_str(), 0777), 0);
    ASSERT_EQ(::chmod(Path(planted.back()).c_str(), 0777), 0);
    GiveToAccount(Path(planted.back()));
  }
  amwin::ConfigOwnership ownership(kGroup);
  ASSERT_TRUE(ownership.TakeBack(m_root));
  EXPECT_FALSE(ownership.Failed());
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
    const std::string name = entry.path().filename();
    if (name.rfind("bin.taken-", 0) == 0 && std::find(planted.begin(), planted.end(), name) == planted.end()) {
      made.push_back(name);
    }
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Stat(made[0]).st_uid, 0u);
  EXPECT_EQ(Stat(made[0]).st_mode & 07777, 0700u);
  EXPECT_EQ(Stat(made[0] + "/bin/hotfix_setup").st_uid, kAccount);
  for (const std::string& name : planted) EXPECT_TRUE(std::filesystem::is_empty(Path(name))) << name;
}

}  // namespace
