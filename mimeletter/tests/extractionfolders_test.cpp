// Extraction folders and file names: folder names cut to their last 18 characters, file paths to 260 with "~",
// folders and files never reused, empty files and folders tidied, read-only files made writable, long names
// shortened with their extension kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <string>

#include "mimeletter/ExtractionDirectoryPath.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

// Fixture giving each test a fresh temporary folder in m_tmp; the folder helpers below work on
// wide paths and convert to UTF-8 only when they call the POSIX or harness functions.
class ExtractionFolderTest : public ::testing::Test {
 protected:
  // LC_CTYPE controls the standard wide and multibyte conversions, so each test sets it to UTF-8
  // rather than relying on whatever locale the environment supplied.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  CStringW Root() const { return CStringW(amwin::FromUtf8(m_tmp.Path()).c_str()); }
  // Gives false for a missing path and for a regular file, so it can check both that a folder was
  // created and that one was removed.
  static bool IsFolder(const CStringW& path) {
    struct stat st{};
    return ::stat(amwin::ToUtf8(path.GetStdString()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // An empty string creates a zero-length file, which is what the tidying tests rely on.
  static void Touch(const CStringW& path, const std::string& bytes) {
    harness::WriteTextFile(amwin::ToUtf8(path.GetStdString()), bytes);
  }
  harness::TempFolder m_tmp{"extractdir-"};
};

// Each returned path ends in "/"; an empty name falls back to "Directory.dir", and ':' becomes
// '_'.
TEST_F(ExtractionFolderTest, FolderNamesKeepTheirLast18CharactersAndAreNeverReused) {
  const CStringW root = Root();
  const struct {
    const wchar_t* name;
    const wchar_t* made;
  } cases[] = {
      {L"eighteen_chars.dir", L"eighteen_chars.dir/"},      // exactly 18: whole
      {L"nineteen_chars1.dir", L"ineteen_chars1.dir/"},     // 19: the last 18
      {L"", L"Directory.dir/"},
      {L"a:b.dir", L"a_b.dir/"},
  };
  for (const auto& c : cases) {
    const CStringW made = ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), c.name);
    EXPECT_EQ(made, root + L"/" + c.made) << c.name;
    EXPECT_TRUE(IsFolder(made)) << c.name;
  }
  // The same name again, and a file standing in its place: fresh folders beside them.
  Touch(root + L"/taken.dir", "x");
  const CStringW again = ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), L"a:b.dir");
  const CStringW beside = ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), L"taken.dir");
  // "a_b.dir" already exists from the loop, so "(1)" goes before the extension; a plain file named
  // "taken.dir" blocks its name in the same way.
  EXPECT_EQ(again, root + L"/a_b(1).dir/");
  EXPECT_EQ(beside, root + L"/taken(1).dir/");
  EXPECT_TRUE(IsFolder(again));
  EXPECT_TRUE(IsFolder(beside));
  // The parent "missing/deeper" does not exist, so the call gives back an empty string instead of
  // a path.
  EXPECT_EQ(ExtractionDirectoryPath::CreateExtractDir(root.GetString(), (root + L"/missing/deeper").GetString(),
                                                      L"x.dir"),
            CStringW());
}

TEST_F(ExtractionFolderTest, FilePathsFitIn260CharactersWithATilde) {
  const CStringW root = Root();
  // Subtracting 1 leaves room for the "/" separator, so root + "/" + exact comes to exactly 260
  // characters.
  const int room = 260 - root.GetLength() - 1;  // characters left for the name
  const CStringW exact(std::wstring(static_cast<size_t>(room), L'n').c_str());
  EXPECT_EQ(ExtractionDirectoryPath::MakeFilenameValid(root.GetString(), exact.GetString()), root + L"/" + exact);
  const CStringW longer = exact + L"xy";
  // Two characters too long: two passes, each putting "~" in place of the first two characters.
  const CStringW cut = ExtractionDirectoryPath::MakeFilenameValid(root.GetString(), longer.GetString());
  // Worked length: 1 for "~", plus room - 3, plus 2 for "xy", gives room; adding root and "/"
  // makes 260.
  EXPECT_EQ(cut, root + L"/~" + exact.Mid(3) + L"xy");
  EXPECT_EQ(cut.GetLength(), 260);
  EXPECT_EQ(ExtractionDirectoryPath::MakeFilenameValid((root + L"/missing").GetString(), L"a"), CStringW());
  // A taken name gets a free variant.
  Touch(root + L"/report.txt", "x");
  // report.txt already exists as a file, so the free variant puts "(1)" before the extension.
  EXPECT_EQ(ExtractionDirectoryPath::MakeFilenameValid(root.GetString(), L"report.txt"), root + L"/report(1).txt");
}

TEST_F(ExtractionFolderTest, TidyingEmptyFilesAndFolders) {
  const CStringW root = Root();
  const CStringW folder = root + L"/tidy";
  ASSERT_TRUE(IsFolder(ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), L"tidy")));
  Touch(folder + L"/empty.txt", "");
  Touch(folder + L"/full.txt", "data");
  // The folder holds one zero-length file and one non-empty file, and the call is expected to
  // return 1.
  EXPECT_EQ(ExtractionDirectoryPath::CleanDir(folder.GetString(), FALSE), 1);
  EXPECT_TRUE(ExtractionDirectoryPath::RemoveDirIfEmpty(folder.GetString()));
  // full.txt is still in the folder, so it survives even though RemoveDirIfEmpty returned TRUE.
  EXPECT_TRUE(IsFolder(folder));  // a folder with a file stays
  EXPECT_FALSE(ExtractionDirectoryPath::DeleteFileIfZero((folder + L"/full.txt").GetString()));
  Touch(folder + L"/zero.bin", "");
  EXPECT_TRUE(ExtractionDirectoryPath::DeleteFileIfZero((folder + L"/zero.bin").GetString()));
  // A folder that does not exist makes CleanDir return -1.
  EXPECT_EQ(ExtractionDirectoryPath::CleanDir((root + L"/none").GetString(), TRUE), -1);
  const CStringW empty = ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), L"empty.dir");
  EXPECT_TRUE(ExtractionDirectoryPath::RemoveDirIfEmpty(empty.GetString()));
  EXPECT_FALSE(IsFolder(empty));
}

TEST_F(ExtractionFolderTest, ReadOnlyFilesOfTheTreeBecomeWritable) {
  const CStringW root = Root();
  ASSERT_TRUE(IsFolder(ExtractionDirectoryPath::CreateExtractDir(root.GetString(), root.GetString(), L"ro")));
  // The second argument is the parent, so this creates root/ro/in, a subfolder for the recursion
  // check.
  ASSERT_TRUE(IsFolder(ExtractionDirectoryPath::CreateExtractDir(root.GetString(), (root + L"/ro").GetString(), L"in")));
  const std::string top = m_tmp.Path() + "/ro/top.txt";
  const std::string inner = m_tmp.Path() + "/ro/in/inner.txt";
  for (const std::string& file : {top, inner}) {
    harness::WriteTextFile(file, "x");
    ::chmod(file.c_str(), 0444);
  }
  // The call is made only on the top folder; inner.txt shows that the change also reaches files in
  // subfolders.
  ExtractionDirectoryPath::SetFilesAsWriteable(root + L"/ro");
  for (const std::string& file : {top, inner}) {
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner's write bit is checked; 0444 had cleared it.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << file;
  }
}

// The longest result is 164 characters: a name with an extension keeps its extension and cuts the
// stem to 160 (160 + ".txt" = 164), and a name without one is cut to 164; the call returns 1 even
// when nothing needs cutting.
TEST(ShortenFileName, LongNamesKeepTheirExtension) {
  const std::wstring long200(200, L'a');
  const struct {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {std::wstring(164, L'a'), std::wstring(164, L'a')},
      {long200 + L".txt", std::wstring(160, L'a') + L".txt"},
      {long200, std::wstring(164, L'a')},
  };
  for (const auto& c : cases) {
    CStringW out;
    EXPECT_EQ(ShortenFileName(out, CStringW(c.in.c_str())), 1);
    EXPECT_EQ(out, CStringW(c.out.c_str()));
  }
}

}  // namespace
