// Files and folders: Windows error codes, copy and move (atomic no-replace, across file systems), attributes
// with the emulated archive bit, temporary names, free space, full paths, program path, current folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the installation root, removed afterwards.
class TempFolder {
 public:
  // Makes `under` and its parents, then lets mkdtemp replace the six X with a unique suffix and
  // create the folder. On failure path_ stays empty, and WinFileTest::SetUp reports that, because
  // a constructor cannot use gtest's ASSERT.
  explicit TempFolder(const std::string& under) {
    fs::create_directories(under);
    std::string tmpl = under + "/winfile-XXXXXX";
    // mkdtemp rewrites the template in place, so the string's own writable buffer is passed, and
    // only a created folder is kept.
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  // Adds owner read, write and execute to every entry before removing, so nothing a test left
  // without these bits stops the removal. Errors go into ec and are dropped, so the destructor
  // never throws.
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  // Not copyable: two copies would both remove the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each test gets its own folder under InstallRoot(). The folder is made in the constructor, before
// SetUp, and removed with the fixture.
class WinFileTest : public ::testing::Test {
 protected:
  WinFileTest() : folder_(amwin::InstallRoot()) {}

  void SetUp() override { ASSERT_FALSE(folder_.path().empty()) << "mkdtemp under " << amwin::InstallRoot(); }

  // P gives the native path below the test folder. W gives the same path as a wide string through
  // FromUtf8, the form the Windows-style calls take.
  std::string P(const std::string& rel) const { return folder_.path() + "/" + rel; }
  std::wstring W(const std::string& rel) const { return amwin::FromUtf8(P(rel)); }

  // Binary and truncating, so the file holds exactly `content`. Append below appends the same way
  // but checks nothing.
  void Write(const std::string& rel, const std::string& content) const {
    std::ofstream out(P(rel), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << rel;
  }
  void Append(const std::string& rel, const std::string& content) const {
    std::ofstream out(P(rel), std::ios::binary | std::ios::app);
    out << content;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // lstat does not follow links, so a dangling link counts as existing, and a removed link is seen
  // as gone even while its target stays.
  bool Exists(const std::string& rel) const {
    struct stat st{};
    return lstat(P(rel).c_str(), &st) == 0;
  }
  void SetMtime(const std::string& rel, time_t sec, long nsec) const {
    // UTIME_OMIT leaves the access time alone; only the modification time becomes sec plus nsec.
    // Flags 0 follow links.
    const timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, P(rel).c_str(), times, 0), 0);
  }
  struct stat Stat(const std::string& rel) const {
    struct stat st{};
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. On failure the
    // test is marked failed and a zeroed stat comes back.
    EXPECT_EQ(stat(P(rel).c_str(), &st), 0) << rel;
    return st;
  }
  // Names left in the folder that a copy might have left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_.path())) {
      const std::string name = e.path().filename().string();
      // rfind with position 0 can only match at the start, so this is a prefix test: only names
      // beginning with ".amcopy" count.
      if (name.rfind(".amcopy", 0) == 0) out.push_back(name);
    }
    return out;
  }

  TempFolder folder_;
};

// One call and the result it must give: TRUE, or FALSE with `error`.
struct Step {
  const char* what;
  std::function<BOOL()> call;
  // Nonzero means FALSE is expected and GetLastError must equal this code.
  DWORD error;  // ERROR_SUCCESS for TRUE
};

// Steps run in order against the same files, so each sees what earlier ones did. "create existing"
// fails only because "create new" ran first.
void RunSteps(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    // 0xDEAD goes in first, so a failing call that sets no error cannot match an expected code
    // left over from an earlier step. On success the last error is not checked.
    SetLastError(0xDEAD);
    const BOOL ok = s.call();
    if (s.error == ERROR_SUCCESS) {
      EXPECT_TRUE(ok) << s.what << " failed with " << GetLastError();
    } else {
      EXPECT_FALSE(ok) << s.what;
      EXPECT_EQ(GetLastError(), s.error) << s.what;
    }
  }
}

TEST_F(WinFileTest, CreateRemoveDeleteErrorCodes) {
  Write("file.txt", "data");
  ASSERT_EQ(mkdir(P("full").c_str(), 0755), 0);
  Write("full/x", "x");
  ASSERT_EQ(mkdir(P("empty").c_str(), 0755), 0);
  Write("ro.txt", "keep");
  ASSERT_EQ(chmod(P("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(P("linked").c_str(), 0755), 0);
  // dirlink is a symbolic link to the folder linked. Removing it must remove the link alone, which
  // the checks after the steps confirm.
  ASSERT_EQ(symlink(P("linked").c_str(), P("dirlink").c_str()), 0);

  // "remove non-empty" runs while full still holds x, before "delete with backslash" removes x. A
  // backslash acts as a separator, so "newdir\\inner" makes inner inside newdir.
  const std::vector<Step> steps = {
      {"create new", [&] { return CreateDirectoryW(W("newdir").c_str(), nullptr); }, ERROR_SUCCESS},
      {"create existing", [&] { return CreateDirectoryW(W("newdir").c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"create over a file", [&] { return CreateDirectoryW(W("file.txt").c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"create, parent missing", [&] { return CreateDirectoryW(W("missing/sub").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"create below a file", [&] { return CreateDirectoryW(W("file.txt/sub").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"create with backslashes", [&] { return CreateDirectoryW(W("newdir\\inner").c_str(), nullptr); },
       ERROR_SUCCESS},
      {"remove non-empty", [&] { return RemoveDirectoryW(W("full").c_str()); }, ERROR_DIR_NOT_EMPTY},
      {"remove a file", [&] { return RemoveDirectoryW(W("file.txt").c_str()); }, ERROR_DIRECTORY},
      {"remove missing", [&] { return RemoveDirectoryW(W("missing").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"remove, parent missing", [&] { return RemoveDirectoryW(W("missing/sub").c_str()); }, ERROR_PATH_NOT_FOUND},
      {"remove empty", [&] { return RemoveDirectoryW(W("empty").c_str()); }, ERROR_SUCCESS},
      {"remove a link to a folder", [&] { return RemoveDirectoryW(W("dirlink").c_str()); }, ERROR_SUCCESS},
      {"delete missing", [&] { return DeleteFileW(W("missing.txt").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"delete, parent missing", [&] { return DeleteFileW(W("missing/x.txt").c_str()); }, ERROR_PATH_NOT_FOUND},
      {"delete a folder", [&] { return DeleteFileW(W("full").c_str()); }, ERROR_ACCESS_DENIED},
      {"delete read-only", [&] { return DeleteFileW(W("ro.txt").c_str()); }, ERROR_ACCESS_DENIED},
      {"delete with backslash", [&] { return DeleteFileW(W("full\\x").c_str()); }, ERROR_SUCCESS},
      {"null path", [&] { return DeleteFileW(nullptr); }, ERROR_INVALID_PARAMETER},
  };
  RunSteps(steps);
  EXPECT_TRUE(fs::is_directory(P("newdir/inner")));
  EXPECT_FALSE(Exists("empty"));
  EXPECT_FALSE(Exists("dirlink"));
  EXPECT_TRUE(fs::is_directory(P("linked")));
  // full/x is gone through the backslashed path, yet full stays, because its removal failed while
  // x was still there.
  EXPECT_FALSE(Exists("full/x"));
  // ro.txt keeps its content: DeleteFileW refused it with ERROR_ACCESS_DENIED, though its folder
  // is writable.
  EXPECT_EQ(Read("ro.txt"), "keep");
}

TEST_F(WinFileTest, CopyKeepsContentAndWriteTime) {
  // 3 MiB plus 17 bytes of pseudo-random data from the fixed seed 7. The size is not a multiple of
  // any power of two, and every byte must arrive.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());
  Write("src.bin", big);
  // 123,456,700 ns is a whole number of 100 ns FILETIME ticks, so the exact nanoseconds are
  // expected on the copy.
  SetMtime("src.bin", 1'500'000'000, 123'456'700);
  ASSERT_TRUE(CopyFileW(W("src.bin").c_str(), W("dst.bin").c_str(), TRUE)) << GetLastError();
  EXPECT_EQ(Read("dst.bin"), big);
  const struct stat st = Stat("dst.bin");
  EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'700);
  // Nothing starting with ".amcopy" may remain after a successful copy.
  EXPECT_TRUE(Leftovers().empty());

  // Permissions come along: a read-only source gives a read-only copy.
  ASSERT_EQ(chmod(P("src.bin").c_str(), 0444), 0);
  ASSERT_TRUE(CopyFileW(W("src.bin").c_str(), W("ro-copy.bin").c_str(), TRUE));
  // The copy's mode has no write permission, which reads back as FILE_ATTRIBUTE_READONLY.
  EXPECT_NE(GetFileAttributesW(W("ro-copy.bin").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WinFileTest, CopyErrorCodesLeaveTargetsIntact) {
  Write("src.txt", "new");
  Write("old.txt", "old");
  Write("ro.txt", "ro");
  ASSERT_EQ(chmod(P("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
  // Every step fails. "onto itself" must fail with ERROR_SHARING_VIOLATION, not truncate the
  // source.
  const std::vector<Step> steps = {
      {"target exists, fail-if-exists", [&] { return CopyFileW(W("src.txt").c_str(), W("old.txt").c_str(), TRUE); },
       ERROR_FILE_EXISTS},
      {"missing source", [&] { return CopyFileW(W("none.txt").c_str(), W("x.txt").c_str(), FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"source folder missing", [&] { return CopyFileW(W("no/none.txt").c_str(), W("x.txt").c_str(), FALSE); },
       ERROR_PATH_NOT_FOUND},
      {"target folder missing", [&] { return CopyFileW(W("src.txt").c_str(), W("no/x.txt").c_str(), FALSE); },
       ERROR_PATH_NOT_FOUND},
      {"source is a folder", [&] { return CopyFileW(W("dir").c_str(), W("x.txt").c_str(), FALSE); },
       ERROR_ACCESS_DENIED},
      {"target is a folder", [&] { return CopyFileW(W("src.txt").c_str(), W("dir").c_str(), FALSE); },
       ERROR_ACCESS_DENIED},
      {"read-only target", [&] { return CopyFileW(W("src.txt").c_str(), W("ro.txt").c_str(), FALSE); },
       ERROR_ACCESS_DENIED},
      {"onto itself", [&] { return CopyFileW(W("src.txt").c_str(), W("src.txt").c_str(), FALSE); },
       ERROR_SHARING_VIOLATION},
  };
  RunSteps(steps);
  // No failed copy changed a target or created x.txt, and none left a ".amcopy" temporary.
  EXPECT_EQ(Read("old.txt"), "old");
  EXPECT_EQ(Read("ro.txt"), "ro");
  EXPECT_EQ(Read("src.txt"), "new");
  EXPECT_FALSE(Exists("x.txt"));
  EXPECT_TRUE(Leftovers().empty());

  // With fail-if-exists FALSE the same copy now replaces old.txt.
  ASSERT_TRUE(CopyFileW(W("src.txt").c_str(), W("old.txt").c_str(), FALSE));
  EXPECT_EQ(Read("old.txt"), "new");
}

TEST_F(WinFileTest, PathsAreLosslessAndTakeBothSeparators) {
  // Each backslash becomes '/', a trailing one included; non-ASCII characters become UTF-8; an
  // empty path stays empty.
  EXPECT_EQ(amwin::NativePath(L"a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(amwin::NativePath(L"w\\d\u00e9j\u00e0\\\u20ac.txt"), "w/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt");
  EXPECT_EQ(amwin::NativePath(L""), "");
  Write("src.txt", "bytes");
  // A name that is not UTF-8 reaches the disk byte for byte.
  const std::wstring target = amwin::FromUtf8(folder_.path() + "\\\xFF\xFE.bin");
  ASSERT_TRUE(CopyFileW(W("src.txt").c_str(), target.c_str(), TRUE));
  EXPECT_EQ(Read("\xFF\xFE.bin"), "bytes");
}

TEST_F(WinFileTest, MoveErrorCodes) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("ro.txt", "ro");
  ASSERT_EQ(chmod(P("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(P("d1").c_str(), 0755), 0);
  Write("d1/in.txt", "in");
  ASSERT_EQ(mkdir(P("d2").c_str(), 0755), 0);
  // The failures come first and leave a.txt and b.txt alone. Then "replace" moves a.txt onto
  // b.txt, and write-through moves b.txt to c.txt, so c.txt ends holding "a". MoveFileW onto an
  // existing name fails like MoveFileExW with no flags.
  const std::vector<Step> steps = {
      {"missing source", [&] { return MoveFileExW(W("none").c_str(), W("x").c_str(), 0); }, ERROR_FILE_NOT_FOUND},
      {"existing target, no replace", [&] { return MoveFileExW(W("a.txt").c_str(), W("b.txt").c_str(), 0); },
       ERROR_ALREADY_EXISTS},
      {"MoveFileW onto existing", [&] { return MoveFileW(W("a.txt").c_str(), W("b.txt").c_str()); },
       ERROR_ALREADY_EXISTS},
      {"read-only target, replace",
       [&] { return MoveFileExW(W("a.txt").c_str(), W("ro.txt").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"file onto folder, replace",
       [&] { return MoveFileExW(W("a.txt").c_str(), W("d2").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"folder onto folder", [&] { return MoveFileExW(W("d1").c_str(), W("d2").c_str(), 0); }, ERROR_ALREADY_EXISTS},
      {"folder onto folder, replace",
       [&] { return MoveFileExW(W("d1").c_str(), W("d2").c_str(), MOVEFILE_REPLACE_EXISTING); }, ERROR_ACCESS_DENIED},
      {"target folder missing", [&] { return MoveFileExW(W("a.txt").c_str(), W("no/a.txt").c_str(), 0); },
       ERROR_PATH_NOT_FOUND},
      {"delay until reboot",
       [&] { return MoveFileExW(W("a.txt").c_str(), W("c.txt").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT); },
       ERROR_NOT_SUPPORTED},
      {"unknown flag", [&] { return MoveFileExW(W("a.txt").c_str(), W("c.txt").c_str(), 0x100); },
       ERROR_INVALID_PARAMETER},
      {"no target", [&] { return MoveFileExW(W("a.txt").c_str(), nullptr, 0); }, ERROR_INVALID_PARAMETER},
      {"replace", [&] { return MoveFileExW(W("a.txt").c_str(), W("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_SUCCESS},
      {"file, write-through",
       [&] { return MoveFileExW(W("b.txt").c_str(), W("c.txt").c_str(), MOVEFILE_WRITE_THROUGH); }, ERROR_SUCCESS},
      {"folder to new name, write-through",
       [&] { return MoveFileExW(W("d1").c_str(), W("d3").c_str(), MOVEFILE_WRITE_THROUGH); }, ERROR_SUCCESS},
  };
  RunSteps(steps);
  // "a" travelled a.txt to b.txt to c.txt. ro.txt and the empty d2 survived their failed
  // replacements, and d1 arrived as d3 with its file.
  EXPECT_EQ(Read("c.txt"), "a");
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_EQ(Read("ro.txt"), "ro");
  EXPECT_EQ(Read("d3/in.txt"), "in");
  EXPECT_TRUE(fs::is_empty(P("d2")));
}

// Two threads move different files onto one name at the same moment: one wins, the other gets 183 and keeps its
// file, and the winner's content is what lands.
TEST_F(WinFileTest, MoveWithoutReplaceNeverOverwritesUnderARace) {
  // 200 rounds, to give the two moves many chances to overlap.
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    Write("a" + n, "from a " + n);
    Write("b" + n, "from b " + n);
    const std::wstring target = W("t" + n);
    // Each thread counts itself in, then spins until both have, so the two MoveFileExW calls start
    // close together. The limit of 100,000,000 spins ends the wait if one thread starts late; the
    // move then simply runs.
    std::atomic<int> ready{0};
    // Each slot is written only by its own thread and read after both joins.
    BOOL results[2] = {FALSE, FALSE};
    DWORD errors[2] = {0, 0};
    auto mover = [&](int i, const std::wstring& from) {
      ready.fetch_add(1);
      for (int spins = 0; ready.load() < 2 && spins < 100'000'000; ++spins) {
      }
      results[i] = MoveFileExW(from.c_str(), target.c_str(), 0);
      errors[i] = GetLastError();
    };
    std::thread ta(mover, 0, W("a" + n));
    std::thread tb(mover, 1, W("b" + n));
    ta.join();
    tb.join();
    // Two successes would mean one move replaced the other's file; two failures would mean neither
    // landed.
    ASSERT_NE(results[0], results[1]) << "round " << round << ": exactly one move must win";
    const int loser = results[0] ? 1 : 0;
    const std::string loserName = (loser == 0 ? "a" : "b") + n;
    const std::string winnerName = (loser == 0 ? "b" : "a") + n;
    EXPECT_EQ(errors[loser], ERROR_ALREADY_EXISTS) << "round " << round;
    // The loser still holds its own text, for example "from b 7" in round 7, and the target holds
    // the winner's.
    EXPECT_EQ(Read(loserName), "from " + loserName.substr(0, 1) + " " + n) << "round " << round;
    EXPECT_EQ(Read("t" + n), "from " + winnerName.substr(0, 1) + " " + n) << "round " << round;
    EXPECT_FALSE(Exists(winnerName));
  }
}

TEST_F(WinFileTest, MoveAcrossFileSystemsCopies) {
  // The second folder must be on another device: this is checked by comparing st_dev, not assumed
  // from the name.
  TempFolder other("/dev/shm");
  ASSERT_FALSE(other.path().empty()) << "this test needs a writable /dev/shm";
  struct stat here{}, there{};
  ASSERT_EQ(stat(folder_.path().c_str(), &here), 0);
  ASSERT_EQ(stat(other.path().c_str(), &there), 0);
  ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm must be another file system than the installation root";

  const std::string src = other.path() + "/msg.eml";
  { std::ofstream(src, std::ios::binary) << "message body"; }
  // Modification time 1,400,000,000 s, access time untouched, so the cross-device move can be seen
  // to carry the time.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'400'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  const std::wstring wsrc = amwin::FromUtf8(src);

  SetLastError(0);
  // Without MOVEFILE_COPY_ALLOWED a cross-device move fails with ERROR_NOT_SAME_DEVICE, and the
  // source stays for the steps below.
  EXPECT_FALSE(MoveFileExW(wsrc.c_str(), W("moved.eml").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);

  Write("taken.eml", "already here");
  // Copying is allowed, but without MOVEFILE_REPLACE_EXISTING an existing target is refused, and
  // its content is kept.
  EXPECT_FALSE(MoveFileExW(wsrc.c_str(), W("taken.eml").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("taken.eml"), "already here");

  // MoveFileW copies across devices. Content and modification time arrive, the source is removed,
  // and no ".amcopy" temporary is left in the target folder.
  ASSERT_TRUE(MoveFileW(wsrc.c_str(), W("moved.eml").c_str())) << GetLastError();
  EXPECT_EQ(Read("moved.eml"), "message body");
  EXPECT_EQ(Stat("moved.eml").st_mtim.tv_sec, 1'400'000'000);
  struct stat gone{};
  EXPECT_NE(stat(src.c_str(), &gone), 0);
  EXPECT_TRUE(Leftovers().empty());

  // Folders do not move across.
  const std::string dir = other.path() + "/folder";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // A folder is not copied across, even by MoveFileW: ERROR_NOT_SAME_DEVICE again.
  EXPECT_FALSE(MoveFileW(amwin::FromUtf8(dir).c_str(), W("folder").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
}

TEST_F(WinFileTest, AttributesTable) {
  Write("plain.txt", "x");
  Write(".hidden", "x");
  Write("...", "x");
  Write(".\u00E4", "x");
  Write("dot.", "x");
  Write("ro.txt", "x");
  ASSERT_EQ(chmod(P("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("dangling").c_str()), 0);
  struct Case {
    const char* rel;
    DWORD attributes;
    DWORD error;
  };
  // A leading dot marks a name hidden, "..." and ".ä" included; a trailing dot does not. A folder
  // has DIRECTORY without ARCHIVE. A dangling link is reported as REPARSE_POINT, not followed. A
  // missing last name gives ERROR_FILE_NOT_FOUND; a missing or file parent gives
  // ERROR_PATH_NOT_FOUND.
  const Case cases[] = {
      {"plain.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {".hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0},
      {"...", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0},
      {".\u00E4", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0},
      {"dot.", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0},
      {"dir", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"dir/", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"dir\\.", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"dangling", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, 0},
      {"missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"missing/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"plain.txt/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The last error is checked only where a code is expected; successes may leave it as they
    // like.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(W(c.rel).c_str()), c.attributes) << c.rel;
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.rel;
    }
  }
}

TEST_F(WinFileTest, ArchiveBitSetClearAndSurvive) {
  Write("f.txt", "one");
  SetMtime("f.txt", 1'600'000'000, 0);  // a write later must change the time
  const std::wstring f = W("f.txt");
  ASSERT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_ARCHIVE);

  // FILE_ATTRIBUTE_NORMAL asks for no attributes, so it clears ARCHIVE.
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_NORMAL);  // reading does not reset it

  // A rename keeps the file's attributes; a copy is a new file and so is archived.
  ASSERT_TRUE(MoveFileW(f.c_str(), W("g.txt").c_str()));
  EXPECT_EQ(GetFileAttributesW(W("g.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
  // A copy made from the unarchived g.txt still reads as ARCHIVE.
  ASSERT_TRUE(CopyFileW(W("g.txt").c_str(), W("copy.txt").c_str(), TRUE));
  EXPECT_EQ(GetFileAttributesW(W("copy.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);

  // Writing to the file archives it again, as Windows does.
  Append("g.txt", "two");
  // The stored attribute text carries the modification time (see StoredAttributeText). That is why
  // the time was set back to 1,600,000,000 at the start: the append moves it, and the cleared mark
  // no longer holds.
  EXPECT_EQ(GetFileAttributesW(W("g.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);

  // Clearing keeps the other attributes asked for.
  ASSERT_TRUE(SetFileAttributesW(W("g.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(W("g.txt").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  // HIDDEN can be stored on a name without a leading dot, and asking for ARCHIVE again brings it
  // back.
  ASSERT_TRUE(SetFileAttributesW(W("g.txt").c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(W("g.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(WinFileTest, ReadOnlyIsTheWritePermission) {
  Write("f.txt", "x");
  const std::wstring f = W("f.txt");
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // READONLY clears every write bit (mask 0222), not just the owner's.
  EXPECT_EQ(Stat("f.txt").st_mode & 0222, 0u);
  EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  // DeleteFileW refuses a read-only file, though the folder is writable.
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  // Dropping READONLY restores at least the owner's write bit.
  EXPECT_NE(Stat("f.txt").st_mode & S_IWUSR, 0u);
  EXPECT_TRUE(DeleteFileW(f.c_str()));

  // A folder's READONLY is only a mark: files can still be made in it.
  ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
  ASSERT_TRUE(SetFileAttributesW(W("dir").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(W("dir").c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // On a folder READONLY leaves the write bit as it is. FILE_ATTRIBUTE_NORMAL then clears the
  // mark, leaving DIRECTORY alone.
  EXPECT_NE(Stat("dir").st_mode & S_IWUSR, 0u);
  ASSERT_TRUE(SetFileAttributesW(W("dir").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(W("dir").c_str()), FILE_ATTRIBUTE_DIRECTORY);

  EXPECT_FALSE(SetFileAttributesW(W("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
  // SetFileAttributesW on a missing name fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A FIFO takes no user extended attributes: the cleared archive bit falls back to the mode's sticky bit.
TEST_F(WinFileTest, ArchiveBitWithoutExtendedAttributes) {
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0644), 0);
  const std::wstring pipe = W("pipe");
  EXPECT_EQ(GetFileAttributesW(pipe.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(pipe.c_str(), FILE_ATTRIBUTE_NORMAL)) << GetLastError();
  EXPECT_EQ(GetFileAttributesW(pipe.c_str()), FILE_ATTRIBUTE_NORMAL);
  // With no extended attribute, the cleared ARCHIVE is kept as the sticky bit, and setting ARCHIVE
  // removes it again.
  EXPECT_NE(Stat("pipe").st_mode & S_ISVTX, 0u);
  ASSERT_TRUE(SetFileAttributesW(pipe.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(pipe.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(Stat("pipe").st_mode & S_ISVTX, 0u);
}

// Clearing ARCHIVE through an open descriptor leaves what GetFileAttributesW and SetFileAttributesW without
// ARCHIVE leave on the same file by its path: the same attributes and the same mode.
TEST_F(WinFileTest, ClearArchiveThroughTheDescriptorAsThroughThePath) {
  struct Case {
    const char* name;
    std::function<void(const std::wstring&)> setUp;
    bool nothingStored = false;  // also cleared as a caller that made the file says: nothing stored on it
  };
  // The first four are plain new files, all passed with nothingStored; their names test the
  // leading-dot HIDDEN rule. The last three first store SYSTEM, HIDDEN after a later write, or
  // READONLY, which the clear must keep.
  const Case cases[] = {
      {"new.txt", [](const std::wstring&) {}, true},
      {".dotted", [](const std::wstring&) {}, true},
      {".\u00E4", [](const std::wstring&) {}, true},
      {"...", [](const std::wstring&) {}, true},
      {"system.txt",
       [](const std::wstring& f) {
         ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
       }},
      {"cleared-then-written.txt",
       [](const std::wstring& f) {
         // HIDDEN alone clears ARCHIVE. The append then archives the file again, so the clear
         // below starts from a file written after an earlier clear.
         ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN));
         std::ofstream(amwin::ToUtf8(f), std::ios::app) << "more";
       }},
      {"readonly.txt",
       [](const std::wstring& f) {
         ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
       }},
  };
  // The path folder holds the reference, cleared by SetFileAttributesW. The fd folder is cleared
  // through ClearArchiveAttribute on a descriptor. The made folder is cleared through the form
  // that says nothing is stored yet.
  ASSERT_EQ(mkdir(P("path").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("fd").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("made").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    // Each side gets the same content, modification time and setup, so only the way of clearing
    // differs.
    for (const char* side : {"path/", "fd/", "made/"}) {
      Write(side + name, "one");
      SetMtime(side + name, 1'600'000'000, 0);
      c.setUp(W(side + name));
    }
    const std::wstring byPath = W("path/" + name);
    const DWORD before = GetFileAttributesW(byPath.c_str());
    // The reference drops ARCHIVE alone and keeps every other attribute the file had.
    ASSERT_TRUE(SetFileAttributesW(byPath.c_str(), before & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)));
    const int fd = open(P("fd/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(amwin::ClearArchiveAttribute(fd, W("fd/" + name)));
    close(fd);
    // Attributes and the whole st_mode must match, so write and sticky bits agree with the path
    // route too.
    EXPECT_EQ(GetFileAttributesW(W("fd/" + name).c_str()), GetFileAttributesW(byPath.c_str()));
    EXPECT_EQ(GetFileAttributesW(W("fd/" + name).c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
    EXPECT_EQ(Stat("fd/" + name).st_mode, Stat("path/" + name).st_mode);
    if (!c.nothingStored) continue;
    // Only for files with nothing stored: the third argument true is how a caller that just made
    // the file says so.
    const int made = open(P("made/" + name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(made, 0);
    EXPECT_TRUE(amwin::ClearArchiveAttribute(made, W("made/" + name), true));
    close(made);
    EXPECT_EQ(GetFileAttributesW(W("made/" + name).c_str()), GetFileAttributesW(byPath.c_str()));
    EXPECT_EQ(Stat("made/" + name).st_mode, Stat("path/" + name).st_mode);
    // After this clear too, a write archives the file again.
    Append("made/" + name, "two");
    EXPECT_NE(GetFileAttributesW(W("made/" + name).c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u) << "written again";
  }
  // A write after the clear archives the file again.
  Append("fd/new.txt", "two");
  EXPECT_EQ(GetFileAttributesW(W("fd/new.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  // Descriptor -1 fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(amwin::ClearArchiveAttribute(-1, W("fd/new.txt")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The stored attribute's text is read by other processes and kept on stored files: its form must not change.
TEST_F(WinFileTest, StoredAttributeText) {
  struct Case {
    time_t sec;
    long nsec;
    DWORD attributes;
    const char* stored;
  };
  // The text is the attributes in hex, a space, then seconds, a dot and nine-digit nanoseconds.
  // SYSTEM|ARCHIVE|NOT_CONTENT_INDEXED is 0x4+0x20+0x2000 = 0x2024, so "2024"; TEMPORARY 0x100 is
  // "100". NORMAL is stored as "0", and negative seconds keep their sign.
  const Case cases[] = {
      {1'600'000'000, 0, FILE_ATTRIBUTE_NORMAL, "0 1600000000.000000000"},
      {1'234'567'890, 5, FILE_ATTRIBUTE_SYSTEM, "4 1234567890.000000005"},
      {0, 999'999'999, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "6 0.999999999"},
      {7, 120'000'000, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
       "2024 7.120000000"},
      {-86'400, 1, FILE_ATTRIBUTE_TEMPORARY, "100 -86400.000000001"},
      {0, 0, FILE_ATTRIBUTE_NORMAL, "0 0.000000000"},
      {9'999'999'999, 10, FILE_ATTRIBUTE_SYSTEM, "4 9999999999.000000010"},
      {100, 99'000'000, FILE_ATTRIBUTE_SYSTEM, "4 100.099000000"},
      {99, 100'000'009, FILE_ATTRIBUTE_SYSTEM, "4 99.100000009"},
  };
  // Reads the extended attribute directly; "(none)" stands for its absence, so a missing attribute
  // never equals an expected text.
  const auto storedText = [this](const std::string& rel) {
    char buf[128];
    const ssize_t n = getxattr(P(rel).c_str(), "user.amgate.attrib", buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case deletes and rewrites the file, so no text from an earlier case remains.
    Write("by-path", "x");
    SetMtime("by-path", c.sec, c.nsec);
    ASSERT_TRUE(SetFileAttributesW(W("by-path").c_str(), c.attributes)) << GetLastError();
    EXPECT_EQ(storedText("by-path"), c.stored);
    EXPECT_EQ(GetFileAttributesW(W("by-path").c_str()), c.attributes);
    ASSERT_TRUE(DeleteFileW(W("by-path").c_str())) << GetLastError();
  }
  // Through a descriptor, a new file's cleared archive bit is stored the same way.
  Write("by-fd", "x");
  SetMtime("by-fd", 1'700'000'000, 123'456'789);
  const int fd = open(P("by-fd").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(amwin::ClearArchiveAttribute(fd, W("by-fd"), true));
  close(fd);
  // NORMAL clear stored as "0", with all nine nanosecond digits of 123,456,789, though they are
  // not whole 100 ns ticks.
  EXPECT_EQ(storedText("by-fd"), "0 1700000000.123456789");
}

// The path text for one system call is NativePath's, whether it is held on the stack or not.
TEST(NativePathText, IsTheNativePath) {
  // Lengths of 255 and 256 characters, a run of 300 backslashes and characters of two to four
  // UTF-8 bytes vary the converted length. That length decides where the text is held.
  const std::wstring cases[] = {
      L"",
      L"/a/b.txt",
      L"C:\\data\\x/y\\",
      std::wstring(255, L'a'),
      std::wstring(256, L'b'),
      L"/tmp/" + std::wstring(300, L'\\'),
      L"/tmp/\u00E4\u20AC/\U0001F600.txt",
      std::wstring(200, L'c') + static_cast<wchar_t>(0xDCFF),  // an escaped byte at the end
      std::wstring(17, L'd') + L"\u00E4" + std::wstring(17, L'\\'),
  };
  for (const std::wstring& path : cases) {
    // The held text is read up to its first NUL and compared with NativePath. The trailing escaped
    // byte 0xDCFF must come out as the single byte 0xFF.
    EXPECT_EQ(std::string(amwin::NativePathText(path).c_str()), amwin::NativePath(path)) << amwin::ToUtf8(path);
  }
}

TEST_F(WinFileTest, IsFolder) {
  ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
  Write("file", "x");
  ASSERT_EQ(symlink(P("dir").c_str(), P("link").c_str()), 0);
  // IsFolder follows links, so link counts, and it takes a trailing separator of either kind. A
  // missing name and a path below a file are both just false.
  const std::pair<const char*, bool> cases[] = {{"dir", true}, {"dir/", true}, {"dir\\", true}, {"link", true},
                                                {"file", false}, {"missing", false}, {"file/x", false}};
  for (const auto& [rel, folder] : cases) EXPECT_EQ(amwin::IsFolder(W(rel)), folder) << rel;
}

TEST_F(WinFileTest, AttributeDataHasSizeAndTimes) {
  Write("f.bin", std::string(5000, 'z'));
  SetMtime("f.bin", 1'234'567'890, 500'000'000);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // 5000 bytes fit in nFileSizeLow, with zero in the high part. The write time must equal
  // FileTimeFromTimespec of the time set, and the creation time only has to be nonzero.
  ASSERT_TRUE(GetFileAttributesExW(W("f.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5000u);
  const FILETIME expected = amwin::FileTimeFromTimespec({1'234'567'890, 500'000'000});
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &expected), 0);
  EXPECT_NE(amwin::FileTimeToTicks(data.ftCreationTime), 0u);
  // GetFileExMaxInfoLevel is not a level that can be asked for: ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(GetFileAttributesExW(W("f.bin").c_str(), GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetFileAttributesExW(W("none").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinFileTest, TempPathIsUnderTheInstallation) {
  wchar_t buf[MAX_PATH];
  // The temporary folder is InstallRoot() plus "/tmp/", trailing slash included. It exists after
  // the call, and the result counts characters without the terminating NUL.
  const DWORD n = GetTempPathW(MAX_PATH, buf);
  const std::wstring expected = amwin::FromUtf8(amwin::InstallRoot() + "/tmp/");
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::wstring(buf), expected);
  EXPECT_TRUE(fs::is_directory(amwin::InstallRoot() + "/tmp"));
  wchar_t small[2];
  // A buffer too small gets the size needed with the NUL, one more than the length returned on
  // success.
  EXPECT_EQ(GetTempPathW(2, small), expected.size() + 1);
}

TEST_F(WinFileTest, TempFileNamesAreUniqueAndCreated) {
  const std::wstring dir = amwin::FromUtf8(folder_.path());
  std::set<std::wstring> names;
  for (int i = 0; i < 300; ++i) {
    wchar_t name[MAX_PATH];
    // Number 0 lets the call pick a number and create the file empty. Only the first three prefix
    // characters are used, so "PREFIX" gives "PRE", followed by the number in uppercase hex and
    // ".tmp".
    const UINT number = GetTempFileNameW(dir.c_str(), L"PREFIX", 0, name);
    ASSERT_NE(number, 0u) << GetLastError();
    wchar_t expected[32];
    swprintf(expected, 32, L"/PRE%X.tmp", number);
    EXPECT_EQ(std::wstring(name), dir + expected);
    EXPECT_EQ(fs::file_size(amwin::ToUtf8(name)), 0u);
    names.insert(name);
  }
  // 300 calls, 300 different names.
  EXPECT_EQ(names.size(), 300u);

  // Threads racing for names never get the same one: the file is created exclusively.
  std::vector<std::wstring> perThread[4];
  std::vector<std::thread> threads;
  for (auto& out : perThread) {
    threads.emplace_back([&dir, &out] {
      for (int i = 0; i < 100; ++i) {
        wchar_t name[MAX_PATH];
        if (GetTempFileNameW(dir.c_str(), L"thr", 0, name) != 0) out.push_back(name);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::wstring> all;
  for (const auto& v : perThread) {
    EXPECT_EQ(v.size(), 100u);
    all.insert(v.begin(), v.end());
  }
  EXPECT_EQ(all.size(), 400u);
}

TEST_F(WinFileTest, TempFileNameForms) {
  wchar_t name[MAX_PATH];
  const std::wstring dir = amwin::FromUtf8(folder_.path());
  // A given number only forms the name and returns itself. Only its low 16 bits appear, so 0x12345
  // gives "PRE2345.tmp" yet returns 0x12345.
  EXPECT_EQ(GetTempFileNameW(dir.c_str(), L"PRE", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::wstring(name), dir + L"/PRE1A2B.tmp");
  EXPECT_FALSE(Exists("PRE1A2B.tmp"));  // a given number only forms the name
  EXPECT_EQ(GetTempFileNameW(dir.c_str(), L"PRE", 0x12345, name), 0x12345u);
  EXPECT_EQ(std::wstring(name), dir + L"/PRE2345.tmp");
  // A null prefix adds nothing, and a folder ending in '/' gets no second separator: "F.tmp".
  EXPECT_EQ(GetTempFileNameW((dir + L"/").c_str(), nullptr, 0xF, name), 0xFu);
  EXPECT_EQ(std::wstring(name), dir + L"/F.tmp");
  // The separator added follows the folder's own, so "in\\box" gets a backslash; "$TMP" shortens
  // to "$TM".
  EXPECT_EQ(GetTempFileNameW(L"in\\box", L"$TMP", 1, name), 1u);
  EXPECT_EQ(std::wstring(name), L"in\\box\\$TM1.tmp");

  SetLastError(0);
  // With number 0 the file must be made, so a missing folder fails with ERROR_DIRECTORY.
  EXPECT_EQ(GetTempFileNameW(W("missing").c_str(), L"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // The folder may take up to MAX_PATH - 14 characters.
  EXPECT_EQ(GetTempFileNameW(std::wstring(MAX_PATH - 14, L'd').c_str(), L"abc", 0xFFFF, name), 0xFFFFu);
  // 246 characters of folder, '/', "abc", "FFFF" and ".tmp" make 258, MAX_PATH - 2. One more
  // folder character fails, however short the name, with ERROR_BUFFER_OVERFLOW.
  EXPECT_EQ(std::wstring(name).size(), MAX_PATH - 2u);
  EXPECT_EQ(GetTempFileNameW(std::wstring(MAX_PATH - 13, L'd').c_str(), L"x", 1, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
}

TEST_F(WinFileTest, DiskFreeSpace) {
  ULARGE_INTEGER avail{}, total{}, free{};
  // Available space never exceeds free space, free never exceeds total, and total equals what
  // std::filesystem reports as capacity.
  ASSERT_TRUE(GetDiskFreeSpaceExW(amwin::FromUtf8(folder_.path()).c_str(), &avail, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  EXPECT_LE(avail.QuadPart, free.QuadPart);
  EXPECT_EQ(fs::space(folder_.path()).capacity, total.QuadPart);
  Write("f", "x");
  // A file is refused with ERROR_DIRECTORY, and a missing name with ERROR_FILE_NOT_FOUND; null
  // outputs may be passed.
  EXPECT_FALSE(GetDiskFreeSpaceExW(W("f").c_str(), &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(GetDiskFreeSpaceExW(W("none").c_str(), &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Runs the test body with the current folder set to `dir`, restoring it afterwards.
class CurrentFolderScope {
 public:
  // The old folder is saved before changing and restored by the destructor.
  // std::filesystem::current_path throws if either change fails.
  explicit CurrentFolderScope(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~CurrentFolderScope() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST_F(WinFileTest, FullPathNames) {
  // Canonical, so the current folder holds no links and the expected full paths can be built from
  // it.
  const std::string real = fs::canonical(folder_.path()).string();
  CurrentFolderScope scope(real);
  const std::wstring cwd = amwin::FromUtf8(real);
  struct Case {
    const wchar_t* in;
    std::wstring out;
    const wchar_t* filePart;  // null: none
  };
  // Relative inputs join the current folder. ".." at the root stays "/", and "C:" is a plain name.
  // The file part is null when the result ends in a separator or is the root.
  const Case cases[] = {
      {L"a.txt", cwd + L"/a.txt", L"a.txt"},
      {L"a/b/../c.txt", cwd + L"/a/c.txt", L"c.txt"},
      {L".\\x\\.\\y", cwd + L"/x/y", L"y"},
      {L"/abs//dir/", L"/abs/dir/", nullptr},
      {L"/..", L"/", nullptr},
      {L"\\a\\..\\..\\b", L"/b", L"b"},
      {L"C:\\data", cwd + L"/C:/data", L"data"},  // no drives: "C:" is a name
      // Paths that are full already come back as they are; a "." or ".." last still goes.
      {L"/a/.b/c.", L"/a/.b/c.", L"c."},
      {L"/a/..b/", L"/a/..b/", nullptr},
      {L"/a/b c/d.txt", L"/a/b c/d.txt", L"d.txt"},
      {L"/a/b/.", L"/a/b", L"b"},
      {L"/a/b/..", L"/a", L"a"},
      {L"/", L"/", nullptr},
      {L"//a", L"/a", L"a"},
      {L"/a//b.txt", L"/a/b.txt", L"b.txt"},
      {L"/a/./b", L"/a/b", L"b"},
      {L"/a/b/../c/", L"/a/c/", nullptr},
      {L"/a/.../b", L"/a/.../b", L"b"},
      {L"/a/b./.c", L"/a/b./.c", L".c"},
      {L"/a/b/./", L"/a/b/", nullptr},
  };
  for (const Case& c : cases) {
    wchar_t buf[MAX_PATH];
    // Preset to a non-null value, so a call that leaves it alone cannot pass where null is
    // expected.
    wchar_t* part = reinterpret_cast<wchar_t*>(1);
    const DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(n, c.out.size()) << c.in;
    EXPECT_EQ(std::wstring(buf), c.out) << c.in;
    if (c.filePart == nullptr) {
      EXPECT_EQ(part, nullptr) << c.in;
    } else {
      ASSERT_NE(part, nullptr) << c.in;
      EXPECT_STREQ(part, c.filePart) << c.in;
    }
  }
  wchar_t small[4];
  // Four characters are too few: the result is the size needed, 9, the eight characters of
  // "/abc/def" plus the NUL.
  EXPECT_EQ(GetFullPathNameW(L"/abc/def", 4, small, nullptr), 9u);
  // An empty path gives 0 and ERROR_INVALID_NAME.
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(WinFileTest, CurrentFolder) {
  const std::string real = fs::canonical(folder_.path()).string();
  // The helpers' paths are absolute, so starting from "/" changes none of them; the scope restores
  // the old folder at the end.
  CurrentFolderScope scope("/");
  Write("f", "x");
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  // Set with a backslash, read back with '/'. A buffer of 3 returns the size needed with the NUL.
  ASSERT_TRUE(SetCurrentDirectoryW(amwin::FromUtf8(real + "\\sub").c_str()));
  wchar_t buf[MAX_PATH];
  const std::wstring expected = amwin::FromUtf8(real + "/sub");
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), expected.size());
  EXPECT_EQ(std::wstring(buf), expected);
  wchar_t small[3];
  EXPECT_EQ(GetCurrentDirectoryW(3, small), expected.size() + 1);
  const std::vector<Step> steps = {
      {"a file", [&] { return SetCurrentDirectoryW(W("f").c_str()); }, ERROR_DIRECTORY},
      {"missing", [&] { return SetCurrentDirectoryW(W("none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"parent missing", [&] { return SetCurrentDirectoryW(W("none/x").c_str()); }, ERROR_PATH_NOT_FOUND},
  };
  RunSteps(steps);
  // The failed steps left the current folder where the successful one put it.
  EXPECT_EQ(fs::current_path().string(), real + "/sub");
}

TEST(WinFileModule, ProgramPath) {
  const std::wstring expected = amwin::FromUtf8(fs::read_symlink("/proc/self/exe").string());
  wchar_t buf[4096];
  // The program path is what /proc/self/exe points to; the result is its length without the NUL.
  ASSERT_EQ(GetModuleFileNameW(nullptr, buf, 4096), expected.size());
  EXPECT_EQ(std::wstring(buf), expected);
  wchar_t small[5];
  SetLastError(0);
  // A buffer of 5 takes four characters and a NUL. The call returns 5, the buffer size, and sets
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(std::wstring(small), expected.substr(0, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  int somewhere = 0;
  // An address that is no module gives 0 and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&somewhere), buf, 4096), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
