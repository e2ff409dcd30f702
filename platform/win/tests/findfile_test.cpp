// Folder listing: Windows wildcard rules, sorted results, end and error codes, handle checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/FindFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace fs = std::filesystem;

namespace {

// The table pins the Windows wildcard rules. "*.*" and "name.*" also match names with no dot, and
// "*." matches only names with no dot. A trailing '?', or one before a dot, may match nothing, and
// '?' never matches a dot. Case folds, beyond ASCII too; brackets are literal, and an empty
// pattern matches nothing.
TEST(Wildcard, MatchTable) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool match;
  };
  const Case cases[] = {
      {L"*", L"anything.at.all", true},
      {L"*", L".", true},
      {L"*.*", L"readme", true},  // no dot needed
      {L"*.*", L"a.b", true},
      {L"*.*", L".hidden", true},
      {L"*.*", L"..", true},
      {L"*.txt", L"a.txt", true},
      {L"*.txt", L"A.TXT", true},  // case-insensitive
      {L"*.TXT", L"notes.Txt", true},
      {L"*.txt", L"a.txt.bak", false},
      {L"*.txt", L"atxt", false},
      {L"*.txt", L"x.y.txt", true},
      {L"*.", L"readme", true},  // names without a dot
      {L"*.", L"a.b", false},
      {L"readme.*", L"readme", true},  // "name.*" also finds the bare name
      {L"readme.*", L"readme.md", true},
      {L"readme.*", L"readmex", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"a?c", L"a.c", false},  // '?' is no dot
      {L"a??", L"a", true},     // trailing '?' may match nothing at the end
      {L"a??", L"ab", true},
      {L"a??", L"abcd", false},
      {L"file?.txt", L"file.txt", true},  // ... or before a dot
      {L"file?.txt", L"file1.txt", true},
      {L"file?.txt", L"file12.txt", false},
      {L"msg*", L"msg", true},
      {L"msg*", L"MSG0001.eml", true},
      {L"*msg*", L"a.msg.b", true},
      {L"m*g", L"mg", true},
      {L"m*g", L"m.x.g", true},
      {L"exact.name", L"EXACT.NAME", true},
      {L"exact.name", L"exact.names", false},
      {L"\x00C4*.txt", L"\x00E4rger.txt", true},  // non-ASCII letters fold too
      {L"\x00E4*", L"a", false},
      {L"[ab]", L"[ab]", true},  // brackets are plain characters
      {L"[ab]", L"a", false},
      {L"", L"x", false},
  };
  for (const Case& c : cases) {
    // The wide strings are converted to UTF-8 only for the failure message.
    EXPECT_EQ(amwin::MatchesWildcard(c.pattern, c.name), c.match) << "pattern \"" << amwin::ToUtf8(c.pattern)
                                                                  << "\" name \"" << amwin::ToUtf8(c.name) << "\"";
  }
}

// Each test gets a fresh folder holding ten files and a subfolder "sub". The file names mix cases
// and include a dot-led name, one with several dots and a non-ASCII name. Each file holds its own
// name as content.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(amwin::InstallRoot());
    std::string tmpl = amwin::InstallRoot() + "/find-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    for (const char* name : {"a.txt", "B.TXT", "readme", "Makefile", ".hidden", "x.y.z", "ab", "abc.d",
                             "\xC3\xA4rger.txt", "z.txt"}) {
      std::ofstream(dir_ + "/" + name) << name;
    }
    fs::create_directory(dir_ + "/sub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds an absolute wide pattern from a path relative to the fixture folder, using forward
  // slashes.
  std::wstring Pattern(const std::string& rel) const { return amwin::FromUtf8(dir_ + "/" + rel); }

  // Every name the search hands out, in order; `error` gets FindFirstFileW's error when it fails.
  std::vector<std::string> List(const std::wstring& pattern, DWORD* error = nullptr) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      if (error != nullptr) *error = GetLastError();
      return names;
    }
    // guard caps the listing at 1000 names, so a search that never ends fails the test instead of
    // hanging it.
    for (int guard = 0; guard < 1000; ++guard) {
      names.push_back(amwin::ToUtf8(data.cFileName));
      if (!FindNextFileW(h, &data)) break;
    }
    // Once FindNextFileW returns false, the last error must be ERROR_NO_MORE_FILES, which marks a
    // normal end rather than a failure. FindClose must then succeed.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }

  std::string dir_;
};

using Names = std::vector<std::string>;

TEST_F(FindFileTest, PatternsListSortedByBytes) {
  struct Case {
    const char* pattern;
    Names expected;
  };
  // The expected order is by raw bytes: "." and ".." first, uppercase before lowercase, and the
  // non-ASCII name last because its first byte is above every ASCII byte. "*" and "*.*" list the
  // same entries.
  const Case cases[] = {
      {"*", {".", "..", ".hidden", "B.TXT", "Makefile", "a.txt", "ab", "abc.d", "readme", "sub", "x.y.z", "z.txt",
             "\xC3\xA4rger.txt"}},
      {"*.*", {".", "..", ".hidden", "B.TXT", "Makefile", "a.txt", "ab", "abc.d", "readme", "sub", "x.y.z", "z.txt",
               "\xC3\xA4rger.txt"}},
      {"*.txt", {"B.TXT", "a.txt", "z.txt", "\xC3\xA4rger.txt"}},
      {"*.", {".", "..", "Makefile", "ab", "readme", "sub"}},  // as "dir *." shows
      {"a*", {"a.txt", "ab", "abc.d"}},
      {"A?", {"ab"}},
      {"?.txt", {"B.TXT", "a.txt", "z.txt"}},
      {"readme", {"readme"}},
      {"README.*", {"readme"}},
      {"sub", {"sub"}},
      {"\xC3\x84*", {"\xC3\xA4rger.txt"}},
  };
  // The pattern is printed with a failing row, so the message shows which pattern failed.
  for (const Case& c : cases) EXPECT_EQ(List(Pattern(c.pattern)), c.expected) << c.pattern;
}

TEST_F(FindFileTest, BackslashesAndRelativePatterns) {
  // Backslash separators are accepted as well as forward slashes.
  const std::wstring backslashed = amwin::FromUtf8(dir_) + L"\\*.TXT";
  EXPECT_EQ(List(backslashed), (Names{"B.TXT", "a.txt", "z.txt", "\xC3\xA4rger.txt"}));
  const fs::path saved = fs::current_path();
  // Relative patterns resolve against the current folder, which is restored afterwards.
  // "sub\..\readme" checks that ".." after a folder name is resolved.
  fs::current_path(dir_);
  EXPECT_EQ(List(L"ab*"), (Names{"ab", "abc.d"}));
  EXPECT_EQ(List(L"sub\\..\\readme"), (Names{"readme"}));
  fs::current_path(saved);
}

TEST_F(FindFileTest, EntryData) {
  std::ofstream(dir_ + "/sized.bin") << std::string(1234, 'x');
  WIN32_FIND_DATAW data;
  // A pattern with no wildcard finds just the one file of that name.
  HANDLE h = FindFirstFileW(Pattern("sized.bin").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"sized.bin");
  // No short name is reported, and a plain file carries only the archive attribute.
  EXPECT_STREQ(data.cAlternateFileName, L"");
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(FindClose(h));

  // "s*" matches sized.bin and sub in byte order. The folder reports the directory attribute and a
  // size of 0.
  h = FindFirstFileW(Pattern("s*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"sized.bin");
  ASSERT_TRUE(FindNextFileW(h, &data));
  EXPECT_STREQ(data.cFileName, L"sub");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(data.nFileSizeLow, 0u);
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  // Once the search is at its end, every further call fails with the same code.
  EXPECT_FALSE(FindNextFileW(h, &data));  // and stays at the end
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));

  h = FindFirstFileW(Pattern(".hidden").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A name starting with a dot is reported as hidden as well as archive.
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(FindClose(h));
}

// "ab" is removed between the first and second call. FindNextFileW skips it and returns the next
// match, not the removed name or an error.
TEST_F(FindFileTest, EntriesRemovedAfterTheListingAreSkipped) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(Pattern("a*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"a.txt");
  fs::remove(dir_ + "/ab");
  ASSERT_TRUE(FindNextFileW(h, &data));
  EXPECT_STREQ(data.cFileName, L"abc.d");
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_TRUE(FindClose(h));
}

TEST_F(FindFileTest, ErrorCodes) {
  struct Case {
    const char* what;
    std::wstring pattern;
    DWORD error;
  };
  // No match in an existing folder gives ERROR_FILE_NOT_FOUND. A missing folder, or a file used as
  // a folder, gives ERROR_PATH_NOT_FOUND. A trailing slash with no name after it gives
  // ERROR_FILE_NOT_FOUND.
  const Case cases[] = {
      {"nothing matches", Pattern("*.none"), ERROR_FILE_NOT_FOUND},
      {"folder missing", Pattern("missing/*"), ERROR_PATH_NOT_FOUND},
      {"a file as folder", Pattern("a.txt/*"), ERROR_PATH_NOT_FOUND},
      {"no pattern after the folder", Pattern("sub/"), ERROR_FILE_NOT_FOUND},
      {"missing name", Pattern("nothere"), ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(List(c.pattern, &error).empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  WIN32_FIND_DATAW data;
  // A null pattern fails with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FindFileTest, HandlesAreChecked) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(Pattern("*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(h));
  // A closed, made-up or invalid handle is refused, never followed.
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A second FindClose on the same handle fails as well.
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  int local = 0;
  // The address of a local int is not a handle the search handed out.
  EXPECT_FALSE(FindNextFileW(&local, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  // Neither INVALID_HANDLE_VALUE nor null counts as a search handle.
  EXPECT_FALSE(FindClose(nullptr));
}

}  // namespace
