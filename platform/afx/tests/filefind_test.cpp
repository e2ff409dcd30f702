// CFileFind: matching entries in sorted order, the look-ahead that tells the last entry, and the entry's
// name, path, size, time and attributes.
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/CFileFind.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Fixture for the CFileFind tests. Each test's folder holds four files, each containing its own
// name, and a folder "sub.txt" that also matches "*.txt" patterns.
class FileFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = amwin::RootFolder("tmp") + "/afxfind.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    m_folder = pattern;
    for (const char* name : {"b.txt", "a.txt", "c.log", "A2.TXT"}) {
      // Because each file holds its own name, b.txt is 5 bytes long, the length EntryDetails
      // expects.
      std::ofstream(m_folder + "/" + name) << name;
    }
    ASSERT_EQ(mkdir((m_folder + "/sub.txt").c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

  CString Wide(const std::string& tail) const { return CString(amwin::FromUtf8(m_folder + tail).c_str()); }

  // Names in the order found, with a bound on the walk.
  std::vector<std::wstring> List(const CString& pattern, CFileFind& finder) {
    std::vector<std::wstring> names;
    // FindFile only starts the search. Each FindNextFile moves to the next entry and returns
    // whether another follows, so the entry is read after the call even when it returns FALSE.
    BOOL more = finder.FindFile(pattern);
    // The guard stops the walk after 100 entries, so a search that never ends cannot hang the
    // test.
    for (int guard = 0; more && guard < 100; ++guard) {
      more = finder.FindNextFile();
      names.push_back(finder.GetFileName().GetString());
    }
    return names;
  }

  std::string m_folder;
};

TEST_F(FileFindTest, PatternsListMatchesInSortedOrder) {
  struct Case {
    const char* pattern;
    std::vector<std::wstring> expected;
  };
  // Order is by character value, so "A2.TXT" comes before "a.txt". Matching ignores case, since
  // "*.txt" finds "A2.TXT". Folders match too, "*" includes "." and "..", and "?" stands for
  // exactly one character.
  const Case cases[] = {
      {"/*.txt", {L"A2.TXT", L"a.txt", L"b.txt", L"sub.txt"}},
      {"/?.t*", {L"a.txt", L"b.txt"}},
      {"/*", {L".", L"..", L"A2.TXT", L"a.txt", L"b.txt", L"c.log", L"sub.txt"}},
      {"/c.log", {L"c.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    CFileFind finder;
    EXPECT_EQ(List(Wide(c.pattern), finder), c.expected);
    // The last entry stays readable after FindNextFile said there is no more.
    EXPECT_EQ(finder.GetFileName(), c.expected.back().c_str());
  }
}

TEST_F(FileFindTest, EntryDetails) {
  // Sets both the access and the modification time to the same number of seconds.
  struct utimbuf times = {1600000000, 1600000000};
  ASSERT_EQ(utime((m_folder + "/b.txt").c_str(), &times), 0);
  // Mode 0444 removes write permission, which IsReadOnly reports.
  ASSERT_EQ(chmod((m_folder + "/b.txt").c_str(), 0444), 0);

  CFileFind finder;
  ASSERT_TRUE(finder.FindFile(Wide("/b.*")));
  // "b.*" matches a single file, so the first FindNextFile already reports that no more follow.
  EXPECT_FALSE(finder.FindNextFile());
  EXPECT_EQ(finder.GetFilePath(), Wide("/b.txt"));
  // GetRoot is the folder that was searched, with no trailing separator.
  EXPECT_EQ(finder.GetRoot(), Wide(""));
  EXPECT_EQ(finder.GetFileTitle(), L"b");
  EXPECT_EQ(finder.GetFileURL(), L"file://" + Wide("/b.txt"));
  EXPECT_EQ(finder.GetLength(), 5u);
  CTime written;
  ASSERT_TRUE(finder.GetLastWriteTime(written));
  EXPECT_EQ(written.GetTime(), 1600000000);
  EXPECT_TRUE(finder.IsReadOnly());
  EXPECT_FALSE(finder.IsDirectory());
  EXPECT_FALSE(finder.IsDots());
  EXPECT_FALSE(finder.IsHidden());

  CFileFind folders;
  std::vector<std::wstring> dots;
  BOOL more = folders.FindFile(Wide("/*"));
  for (int guard = 0; more && guard < 100; ++guard) {
    more = folders.FindNextFile();
    if (folders.IsDots()) {
      dots.push_back(folders.GetFileName().GetString());
      EXPECT_TRUE(folders.IsDirectory());
    } else if (folders.GetFileName() == L"sub.txt") {
      EXPECT_TRUE(folders.IsDirectory());
    }
  }
  EXPECT_EQ(dots, (std::vector<std::wstring>{L".", L".."}));
}

TEST_F(FileFindTest, NothingFoundAndMisuse) {
  CFileFind finder;
  // A failed FindFile sets the last error: ERROR_FILE_NOT_FOUND when nothing matches,
  // ERROR_PATH_NOT_FOUND when the folder is missing.
  SetLastError(0);
  EXPECT_FALSE(finder.FindFile(Wide("/*.none")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(finder.FindFile(Wide("/missing/*.txt")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(finder.FindNextFile());

  ASSERT_TRUE(finder.FindFile(Wide("/a.txt")));
  // Entry accessors throw until the first FindNextFile, and again after Close.
  EXPECT_THROW(finder.GetFileName(), CInvalidArgException);  // before the first FindNextFile
  finder.FindNextFile();
  EXPECT_EQ(finder.GetFileName(), L"a.txt");
  finder.Close();
  EXPECT_THROW(finder.GetFilePath(), CInvalidArgException);
  EXPECT_THROW(finder.GetRoot(), CInvalidArgException);
}

}  // namespace
