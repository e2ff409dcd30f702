// File helpers: splitting paths, free names that never name an existing file, folder trees, and moves and
// copies that do not overwrite unless asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "family/kyr/FerrinFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder below the install root, named after the test. Anything left by an
// earlier run is removed in SetUp, so leftover files cannot take names.
class FerrinFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(amwin::InstallRoot()) / "ferrin" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Turns a name in the test folder into the wide path the helpers take, converting through UTF-8.
  std::wstring W(const std::string& name) const { return amwin::FromUtf8((dir_ / name).string()); }
  void Write(const std::string& name, const std::string& content) const {
    // The temporary stream is written and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST(FerrinSplitFileTest, SplitsIntoPartsThatJoinBack) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* ext;
  };
  // Both separators end the folder. The last dot starts the extension, but the leading dot of a
  // hidden name belongs to the name, and ".." has no extension.
  const Case cases[] = {
      {L"/var/q/am_01F4.tmp", L"/var/q/", L"am_01F4", L".tmp"},
      {L"C:\\Queues\\In\\msg.eml", L"C:\\Queues\\In\\", L"msg", L".eml"},
      {L"work\\sub/report.tar.gz", L"work\\sub/", L"report.tar", L".gz"},
      {L"/var/q/README", L"/var/q/", L"README", L""},
      {L"/var/q/", L"/var/q/", L"", L""},
      {L"name.", L"", L"name", L"."},
      {L"/home/.profile", L"/home/", L".profile", L""},
      {L"/home/.config.old", L"/home/", L".config", L".old"},
      {L"/var/..", L"/var/", L"..", L""},
      {L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.path));
    // Every output starts as "x", which proves the function writes each part, even when that part
    // is empty.
    std::wstring folder = L"x", name = L"x", ext = L"x";
    FerrinSplitFile(c.path, folder, name, ext);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
    // Whatever the split, the three parts join back to the input unchanged.
    EXPECT_EQ(folder + name + ext, c.path);
  }
  std::wstring folder = L"x", name = L"x", ext = L"x";
  FerrinSplitFile(nullptr, folder, name, ext);
  EXPECT_TRUE(folder.empty() && name.empty() && ext.empty());
}

TEST_F(FerrinFileTest, ChangeFileIfExistNeverNamesAnExistingFile) {
  EXPECT_EQ(FerrinChangeFileIfExist(W("a.txt").c_str()), W("a.txt"));  // free: itself
  Write("a.txt", "first");
  EXPECT_EQ(FerrinChangeFileIfExist(W("a.txt").c_str()), W("a(1).txt"));
  // Taking each answer in turn: every one is new.
  std::set<std::wstring> seen;
  // Each answer is created as a file before the next call, so every call must pass over all
  // numbers already taken. The set insert fails on any repeat.
  for (int i = 0; i < 30; ++i) {
    const std::wstring next = FerrinChangeFileIfExist(W("a.txt").c_str());
    ASSERT_FALSE(next.empty());
    // symlink_status makes a dangling link count as existing, because it does not follow the link.
    ASSERT_FALSE(fs::exists(fs::symlink_status(amwin::ToUtf8(next)))) << amwin::ToUtf8(next);
    ASSERT_TRUE(seen.insert(next).second);
    std::ofstream(amwin::ToUtf8(next)) << i;
  }
  EXPECT_EQ(Read("a.txt"), "first");
  // A gap is reused, a dangling link and a folder count as taken.
  fs::remove(dir_ / "a(3).txt");
  // The lowest free number is taken again after a gap: with a(3) removed, the answer is a(3) and
  // not a(32).
  EXPECT_EQ(FerrinChangeFileIfExist(W("a.txt").c_str()), W("a(3).txt"));
  fs::create_symlink(dir_ / "nowhere", dir_ / "b");
  fs::create_directory(dir_ / "b(1)");
  // "b" is taken by a dangling link and "b(1)" by a folder, so the first free name is "b(2)".
  EXPECT_EQ(FerrinChangeFileIfExist(W("b").c_str()), W("b(2)"));
  // A folder candidate keeps its trailing separator.
  fs::create_directory(dir_ / "x.dir");
  // The number goes before the extension, and the trailing backslash of a folder candidate is
  // kept.
  EXPECT_EQ(FerrinChangeFileIfExist((W("x.dir") + L"\\").c_str()), W("x(1).dir") + L"\\");
  EXPECT_EQ(FerrinChangeFileIfExist(nullptr), L"");
  // A null path gives an empty answer and sets ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FerrinFileTest, ReservedNamesDifferUnderConcurrency) {
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::vector<std::wstring>> got(kThreads);
  std::vector<std::thread> threads;
  const std::wstring path = W("part.bin");
  for (int t = 0; t < kThreads; ++t) {
    // The second argument asks for the name to be reserved by creating it. Eight threads race on
    // the same base name, so all 200 answers must differ and each must exist as a regular file.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(FerrinChangeFileIfExist(path.c_str(), true));
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::wstring> all;
  for (const auto& names : got) {
    for (const std::wstring& n : names) {
      ASSERT_FALSE(n.empty());
      EXPECT_TRUE(fs::is_regular_file(amwin::ToUtf8(n)));
      all.insert(n);
    }
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  // A reserved folder candidate is a folder.
  const std::wstring folder = FerrinChangeFileIfExist((W("ex.dir") + L"/").c_str(), true);
  EXPECT_TRUE(fs::is_directory(amwin::ToUtf8(folder)));
}

TEST_F(FerrinFileTest, MakeDirCreatesParentsAndReportsWhatIsInTheWay) {
  std::wstring error = L"stale";
  // Accepts mixed separators and creates every missing parent. On success the error text is
  // cleared, not left as "stale".
  EXPECT_TRUE(FerrinMakeDir((W("q") + L"\\in\\deep").c_str(), error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "q/in/deep"));
  EXPECT_TRUE(FerrinMakeDir(W("q/in").c_str()));  // existing: fine

  Write("file", "x");
  EXPECT_FALSE(FerrinMakeDir(W("file").c_str(), error));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(FerrinMakeDir(W("file/sub").c_str(), error));
  EXPECT_FALSE(FerrinMakeDir(L"", error));
  EXPECT_EQ(Read("file"), "x");
}

TEST_F(FerrinFileTest, MoveAndCopyOverwriteOnlyWhenAsked) {
  Write("src", "new");
  Write("dst", "old");
  std::wstring error;
  // With flags 0 an existing target is not replaced, and both files keep their content.
  EXPECT_FALSE(FerrinMoveFile(W("src").c_str(), W("dst").c_str(), error, 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read("dst"), "old");
  EXPECT_EQ(Read("src"), "new");

  EXPECT_TRUE(FerrinMoveFile(W("src").c_str(), W("moved").c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "src"));
  EXPECT_EQ(Read("moved"), "new");
  // MOVEFILE_REPLACE_EXISTING allows the overwrite.
  EXPECT_TRUE(FerrinMoveFile(W("moved").c_str(), W("dst").c_str(), error, MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read("dst"), "new");
  // A missing source fails with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(FerrinMoveFile(W("gone").c_str(), W("x").c_str(), error, 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  Write("c", "copy me");
  // TRUE refuses an existing target and leaves "dst" as it was. The default overwrites it, and the
  // source stays.
  EXPECT_FALSE(FerrinCopyFile(W("c").c_str(), W("dst").c_str(), TRUE));
  EXPECT_EQ(Read("dst"), "new");
  EXPECT_TRUE(FerrinCopyFile(W("c").c_str(), W("dst").c_str()));
  EXPECT_EQ(Read("dst"), "copy me");
  EXPECT_EQ(Read("c"), "copy me");
  // For an existing file, the short path is the path itself.
  EXPECT_EQ(FerrinGetShortPath(W("c").c_str()), W("c"));
}

}  // namespace
