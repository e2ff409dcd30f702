// Path making: legal names, numbered candidates, shortened folders, and names that stay distinct between
// processes, also when a holder of the path lock is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedSemaphore.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class PathStringTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  CStringW Folder() const { return CStringW(amwin::FromUtf8(m_folder.Path()).c_str()); }
  std::string Name(const CStringW& path) const { return fs::path(amwin::ToUtf8(path.GetStdString())).filename().string(); }

  harness::TempFolder m_folder{"mimeletter-path-"};
};

bool IsNumberName(const std::string& name, const std::string& suffix) {
  if (name.size() != 5 + suffix.size() || name.substr(5) != suffix) return false;
  return std::all_of(name.begin(), name.begin() + 5, [](char c) { return c == ' ' || std::isdigit(static_cast<unsigned char>(c)); });
}

TEST_F(PathStringTest, IllegalNamesBecomeNumbers) {
  EXPECT_TRUE(IsNumberName(Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"a?b", L"doc", 1)), ".doc"));
  EXPECT_TRUE(IsNumberName(Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"\u0416\u0443\u043a", L"txt", 1)), ".txt"));
  // An illegal extension is dropped from the first candidate and kept by the numbered ones.
  EXPECT_EQ(Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"report", L"t<x", 1)), "report");
  const std::string numbered = Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"report", L"t<x", 1));
  EXPECT_EQ(numbered.substr(0, 6), "report");
  EXPECT_TRUE(numbered.ends_with(".t<x")) << numbered;
}

TEST_F(PathStringTest, TakenNamesGetNumberedCandidates) {
  std::set<std::string> names;
  for (int i = 0; i < 8; ++i) names.insert(Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"same", L"txt", 1)));
  EXPECT_EQ(names.size(), 8u);
  EXPECT_TRUE(names.count("same.txt"));
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with("same") && name.ends_with(".txt")) << name;
  }
}

// A taken name without extension gets a numbered name without one: nothing of an extension, no trailing dot.
TEST_F(PathStringTest, TakenNamesWithoutExtensionGetNoDot) {
  for (const bool reserve : {false, true}) {
    SCOPED_TRACE(reserve ? "reserved file" : "path");
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
      int fd = -1;
      const CStringW path = reserve ? CMimeLetter2::CreatePathFile(Folder(), Folder(), L"bare", L"", fd)
                                    : CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"bare", L"", 1);
      if (fd >= 0) close(fd);
      names.insert(Name(path));
    }
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
      EXPECT_TRUE(name.starts_with("bare")) << name;
      EXPECT_EQ(name.find('.'), std::string::npos) << name;
    }
    for (const std::string& name : names) fs::remove(fs::path(m_folder.Path()) / name);
  }
}

// The reserved file comes back open for reading and writing; a name taken meanwhile gets a numbered one, and a
// folder that cannot hold the file leaves the name to the caller with no descriptor.
TEST_F(PathStringTest, ReservedFileIsHandedBackOpen) {
  int fd = -1;
  const CStringW first = CMimeLetter2::CreatePathFile(Folder(), Folder(), L"kept", L"txt", fd);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Name(first), "kept.txt");
  ASSERT_EQ(write(fd, "abc", 3), 3);
  char back[4] = {};
  EXPECT_EQ(pread(fd, back, 3, 0), 3);
  EXPECT_STREQ(back, "abc");
  close(fd);
  EXPECT_EQ(fs::file_size(amwin::ToUtf8(first.GetStdString())), 3u);
  const CStringW second = CMimeLetter2::CreatePathFile(Folder(), Folder(), L"kept", L"txt", fd);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_NE(Name(second), "kept.txt");
  EXPECT_TRUE(Name(second).starts_with("kept")) << Name(second);
  EXPECT_EQ(fs::file_size(amwin::ToUtf8(first.GetStdString())), 3u);  // the first file is left alone
  CMimeLetter2::CreatePathFile(Folder() + L"/missing", Folder(), L"x", L"txt", fd);
  EXPECT_EQ(fd, -1);
}

TEST_F(PathStringTest, FolderResultsAndShortening) {
  const CStringW folder = CMimeLetter2::CreatePathString(Folder(), L"msg.dir", Folder(), L"", L"", 0);
  EXPECT_EQ(folder, Folder() + L"/msg.dir/");
  EXPECT_FALSE(fs::exists(amwin::ToUtf8(folder.GetStdString())));
  const CStringW unique = CMimeLetter2::CreatePathString(Folder(), L"a?", Folder(), L"", L"", 0);
  EXPECT_TRUE(IsNumberName(Name(unique.Left(unique.GetLength() - 1)), ""));
  // A folder and name of 250 characters is placed in a new unique-number folder below the third text.
  const CStringW deep = Folder() + L"/" + CStringW(std::wstring(200, L'd').c_str());
  ASSERT_TRUE(fs::create_directory(amwin::ToUtf8(deep.GetStdString())));
  const CStringW path = CMimeLetter2::CreatePathString(deep, L"", Folder(), CStringW(std::wstring(40, L'n').c_str()), L"bin", 0);
  EXPECT_LT(path.GetLength(), 240);
  EXPECT_EQ(path.Left(Folder().GetLength() + 1), Folder() + L"/");
  EXPECT_TRUE(fs::is_directory(fs::path(amwin::ToUtf8(path.GetStdString())).parent_path()));
}

// Below a third text too long for any short folder, no path is made: an exception, never a search without end.
TEST_F(PathStringTest, NoShortFolderFitsBelowALongThirdText) {
  CStringW deep = Folder();
  while (deep.GetLength() < 240) deep += L"/" + CStringW(std::wstring(40, L'd').c_str());
  ASSERT_TRUE(fs::create_directories(amwin::ToUtf8(deep.GetStdString())));
  EXPECT_THROW(CMimeLetter2::CreatePathString(deep, L"msg.dir", deep, L"", L"", 0), CZmlException);
  EXPECT_THROW(CMimeLetter2::CreatePathString(deep, L"", deep, L"part1", L"eml", 1), CZmlException);
  // With room below the third text, a name too long for the short folder becomes a number with its extension.
  const CStringW third = deep.Left(Folder().GetLength() + 2 * 41);
  const CStringW path =
      CMimeLetter2::CreatePathString(deep, L"", third, CStringW(std::wstring(150, L'n').c_str()), L"eml", 1);
  EXPECT_LT(path.GetLength(), 256);
  EXPECT_TRUE(IsNumberName(Name(path), ".eml")) << amwin::ToUtf8(path.GetStdString());
}

// A name too long for the file system is cut, by whole characters, so that it, a dot, the extension and room
// for a number stay within 200 bytes of UTF-8.
TEST_F(PathStringTest, LongNamesAreCutByWholeCharacters) {
  const auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string eAcute = "\xC3\xA9";
  struct Case {
    std::wstring name;
    const wchar_t* extension;
    std::string expected;
  };
  const Case cases[] = {
      {std::wstring(191, L'a'), L"txt", std::string(191, 'a') + ".txt"},  // just fits
      {std::wstring(300, L'b'), L"txt", std::string(191, 'b') + ".txt"},
      {std::wstring(150, L'\u00E9'), L"txt", repeat(eAcute, 95) + ".txt"},
      {std::wstring(100, L'a') + std::wstring(100, L'\u00E9'), L"html", std::string(100, 'a') + repeat(eAcute, 45) + ".html"},
      {std::wstring(300, L'\u00E9'), L"", repeat(eAcute, 97)},
  };
  for (const Case& c : cases) {
    const CStringW path = CMimeLetter2::CreatePathString(Folder(), L"", Folder(), CStringW(c.name.c_str()), c.extension, 1);
    EXPECT_EQ(Name(path), c.expected) << amwin::ToUtf8(c.name).size() << " bytes";
    EXPECT_TRUE(fs::exists(amwin::ToUtf8(path.GetStdString())));
  }
}

TEST_F(PathStringTest, TwoProcessesGetDistinctNames) {
  constexpr int kPerProcess = 40;
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int p = 0; p < 2; ++p) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string name = Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"part1", L"txt", 1)) + "\n";
        if (write(fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(3);
      }
      _exit(0);
    }
    close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  std::string all;
  for (int fd : pipes) {
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(got));
    close(fd);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> names;
  size_t lines = 0;
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    names.insert(all.substr(start, end - start));
  }
  EXPECT_EQ(lines, 2u * kPerProcess);
  EXPECT_EQ(names.size(), lines);
}

TEST_F(PathStringTest, KilledHolderBlocksNobody) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    amSemaphoreLock lock(mimeletter::PathSemaphore());
    const char held = lock.IsLocked() ? 'y' : 'n';
    if (write(fds[1], &held, 1) != 1) _exit(3);
    for (;;) pause();
  }
  char held = 0;
  ASSERT_EQ(read(fds[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  {
    amSemaphoreLock lock(mimeletter::PathSemaphore(), 5000);
    EXPECT_TRUE(lock.IsLocked());
  }
  EXPECT_EQ(Name(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), L"free", L"txt", 1)), "free.txt");
}

}  // namespace
