// The flat extraction shared by the archive engine and the RAR extractor: archives made by the real packing tools
// against bsdtar's member list and bytes, passwords, the limits (declared and counted while writing), and hostile
// member names and types that must all land flat inside the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <clocale>
#include <ctime>

#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/tests/ArchiveFixtures.h"
#include "platform/win/Utf8.h"

using namespace mimeletter;
using archivetest::FolderFiles;
using archivetest::MustSh;

namespace {

// Turns a name-to-bytes map into "name size" strings, so a failed comparison prints names and
// sizes instead of whole file contents; a.txt holding "alpha\n" becomes "a.txt 6".
std::set<std::string> Names(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name + " " + std::to_string(bytes.size()));
  return names;
}

class ArchiveExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set for every test, before any archive with non-ASCII member names is built or read.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Three regular files, each in a different folder depth: a.txt (6 bytes), b.bin (70000 random
    // bytes, so it barely compresses) and c.txt (5000 'x' bytes, one per seq argument). A flat
    // extraction of all of src therefore yields exactly three files.
    MustSh(Dir(), "mkdir -p src/sub/dir && printf 'alpha\\n' > src/a.txt && head -c 70000 /dev/urandom > "
                  "src/sub/dir/b.bin && printf 'x%.0s' $(seq 1 5000) > src/sub/c.txt");
  }
  const std::string& Dir() const { return m_tmp.Path(); }
  // A fresh empty folder for one extraction.
  std::string NewFolder(const std::string& name) {
    // The name is pasted inside single quotes in the shell command, so it must not contain a
    // quote; mkdir -p makes a repeated name harmless.
    const std::string folder = Dir() + "/" + name;
    MustSh(Dir(), "mkdir -p '" + folder + "'");
    return folder;
  }
  int Extract(const std::string& archive, const std::string& folder, const std::wstring& password = L"",
              ArchiveLimits limits = ArchiveLimits()) {
    // The archive name is relative to the temporary folder; both paths go over as wide strings,
    // and only the general formats are asked for.
    return ArchiveExtractor::Extract(amwin::FromUtf8(Dir() + "/" + archive), amwin::FromUtf8(folder), limits,
                                     password, ArchiveFormats::General);
  }
  // What bsdtar says the archive holds: flat name -> bytes of each regular member. A single compressed file
  // (which bsdtar does not open) is read back by its own tool into `flatSingle`.
  std::map<std::string, std::string> Oracle(const std::string& archive, const std::string& flatSingle = "",
                                            const std::string& singleTool = "") {
    // A lone compressed file has no member list, so its tool decompresses it to stdout and the map
    // holds that one entry under the given name.
    if (!singleTool.empty()) {
      MustSh(Dir(), singleTool + " -dc '" + archive + "' > member.bin");
      return {{flatSingle, harness::ReadTextFile(Dir() + "/member.bin")}};
    }
    std::string list;
    MustSh(Dir(), "bsdtar -tf '" + archive + "' > list.txt");
    list = harness::ReadTextFile(Dir() + "/list.txt");
    std::map<std::string, std::string> expected;
    size_t start = 0;
    // Each newline-ended line of bsdtar's listing is one member; text after the last newline is
    // not read.
    for (size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string member = list.substr(start, end - start);
      // Folder entries end in '/' and produce no file in a flat extraction.
      if (member.empty() || member.back() == '/') continue;
      MustSh(Dir(), "bsdtar -xOf '" + archive + "' '" + member + "' > member.bin");
      // The flat name is what follows the last '/' or '\'; with neither, find_last_of gives npos
      // and npos + 1 wraps to 0, keeping the whole name. Two members with the same flat name would
      // leave only the later one in the map.
      const std::string flat = member.substr(member.find_last_of("/\\") + 1);
      expected[flat] = harness::ReadTextFile(Dir() + "/member.bin");
    }
    return expected;
  }

  harness::TempFolder m_tmp{"archive-extract-"};
};

TEST_F(ArchiveExtractTest, ArchivesOfTheRealToolsComeOutFlatAsBsdtarReadsThem) {
  const struct {
    const char* archive;
    const char* command;
    const char* single;  // a single compressed file: its one member's name and the tool that reads it
    const char* tool;
  } cases[] = {
      {"a.zip", "zip -q -r a.zip src", "", ""},
      {"a.7z", "7z a -bd -bso0 a.7z src", "", ""},
      {"a.tar", "tar cf a.tar src", "", ""},
      {"a.tgz", "tar czf a.tgz src", "", ""},
      {"a.tbz", "tar cjf a.tbz src", "", ""},
      {"a.txz", "tar cJf a.txz src", "", ""},
      {"a.cab", "gcab -c a.cab src/a.txt src/sub/dir/b.bin src/sub/c.txt", "", ""},
      {"z.cab", "gcab -c -z z.cab src/a.txt src/sub/dir/b.bin src/sub/c.txt", "", ""},  // MSZIP
      {"c.txt.gz", "gzip -c src/sub/c.txt > c.txt.gz", "c.txt", "gzip"},
      {"c.txt.bz2", "bzip2 -c src/sub/c.txt > c.txt.bz2", "c.txt", "bzip2"},
      {"c.txt.xz", "xz -c src/sub/c.txt > c.txt.xz", "c.txt", "xz"},
  };
  for (const auto& c : cases) {
    MustSh(Dir(), c.command);
    const auto expected = Oracle(c.archive, c.single, c.tool);
    // Single compressed files must give one member and archives of src the three files.
    ASSERT_EQ(expected.size(), *c.single != 0 ? 1u : 3u) << c.archive;
    const std::string folder = NewFolder(std::string(c.archive) + ".dir");
    EXPECT_EQ(Extract(c.archive, folder), kArchiveExtracted) << c.archive;
    int others = 0;
    // `others` counts entries in the folder that are not regular files, such as links or
    // subfolders.
    const auto files = FolderFiles(folder, &others);
    EXPECT_EQ(Names(files), Names(expected)) << c.archive;
    // Names are compared first so a mismatch is readable; this then checks the bytes of every
    // file.
    EXPECT_TRUE(files == expected) << c.archive << ": the bytes differ from bsdtar's";
    EXPECT_EQ(others, 0) << c.archive;
    uint32_t members = 0;
    // Test walks the archive without writing and reports how many members it counted, which must
    // equal the files bsdtar extracted.
    EXPECT_EQ(ArchiveExtractor::Test(amwin::FromUtf8(Dir() + "/" + c.archive), ArchiveLimits(), L"",
                                     ArchiveFormats::General, members),
              kArchiveExtracted)
        << c.archive;
    EXPECT_EQ(members, expected.size()) << c.archive;
  }
}

TEST_F(ArchiveExtractTest, CabinetMembersKeepTheirDosTimeAndOnlyTheReadOnlyAttribute) {
  MustSh(Dir(), "gcab -c -z t.cab src/a.txt src/sub/c.txt");
  archivetest::Fixture(Dir(), "cab-attributes", "t.cab");
  const std::string folder = NewFolder("t.dir");
  ASSERT_EQ(Extract("t.cab", folder), kArchiveExtracted);
  std::tm when{};
  when.tm_year = 120;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 12;
  when.tm_min = 30;
  when.tm_sec = 10;
  // With tm_isdst at -1, mktime decides daylight saving itself, reading the fields as local time
  // like the cabinet's zoneless DOS time; tm_mon is zero-based.
  when.tm_isdst = -1;
  struct stat st{};
  ASSERT_EQ(::stat((folder + "/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, std::mktime(&when));
  // The member with the read-only attribute gets 0444; the other keeps its owner write bit.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(::stat((folder + "/c.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);  // writable
}

TEST_F(ArchiveExtractTest, WhatIsNoArchiveOfTheGeneralFormatsIsNotOpened) {
  // The mtree-looking text, an empty file, a 3-byte file and a file that does not exist must all
  // fail to open and leave their folders empty.
  MustSh(Dir(), "printf '#mtree\\n./a type=file\\n' > text.txt && : > empty.bin && head -c 3 src/a.txt > short.bin");
  for (const char* file : {"text.txt", "empty.bin", "short.bin", "missing.zip"}) {
    const std::string folder = NewFolder(std::string(file) + ".dir");
    EXPECT_EQ(Extract(file, folder), kArchiveNotOpened) << file;
    EXPECT_TRUE(FolderFiles(folder).empty()) << file;
  }
}

TEST_F(ArchiveExtractTest, EncryptedMembersStopEverythingUnlessThePasswordOpensThem) {
  // p.zip holds an unencrypted a.txt followed by an encrypted c.txt.
  MustSh(Dir(), "zip -q p.zip src/a.txt && zip -q -P secret p.zip src/sub/c.txt");
  // h.7z also encrypts its headers (-mhe=on), so even its member list is hidden.
  MustSh(Dir(), "7z a -bd -bso0 -psecret p.7z src/a.txt && 7z a -bd -bso0 -psecret -mhe=on h.7z src/a.txt");
  const struct {
    const char* archive;
    const wchar_t* password;
    int result;
  } cases[] = {
      {"p.zip", L"", kArchiveEncrypted},      {"p.zip", L"wrong", kArchiveEncrypted},
      {"p.zip", L"secret", kArchiveExtracted}, {"p.7z", L"", kArchiveEncrypted},
      {"p.7z", L"secret", kArchiveEncrypted},  {"h.7z", L"", kArchiveEncrypted},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = NewFolder("p" + std::to_string(++n));
    EXPECT_EQ(Extract(c.archive, folder, c.password), c.result) << c.archive << " " << n;
    const auto files = FolderFiles(folder);
    if (c.result == kArchiveEncrypted) {
      EXPECT_TRUE(files.empty()) << c.archive << " " << n;  // not even the unencrypted member before it
    } else {
      // at() throws, failing the test, if the member is missing.
      EXPECT_EQ(files.at("c.txt"), harness::ReadTextFile(Dir() + "/src/sub/c.txt"));
      EXPECT_EQ(files.at("a.txt"), "alpha\n");
    }
  }
}

TEST_F(ArchiveExtractTest, EntryCountLimit) {
  archivetest::Fixture(Dir(), "entries", "n5.zip", "5");
  archivetest::Fixture(Dir(), "entries", "n6.zip", "6");
  ArchiveLimits limits;
  // Five members pass and a sixth is refused, leaving the folder empty rather than holding the
  // first five.
  limits.maxEntries = 5;
  const std::string pass = NewFolder("n5");
  EXPECT_EQ(Extract("n5.zip", pass, L"", limits), kArchiveExtracted);
  EXPECT_EQ(FolderFiles(pass).size(), 5u);
  const std::string over = NewFolder("n6");
  EXPECT_EQ(Extract("n6.zip", over, L"", limits), kArchiveTooManyEntries);
  EXPECT_TRUE(FolderFiles(over).empty());
}

TEST_F(ArchiveExtractTest, SizeLimitsOnDeclaredAndOnWrittenBytes) {
  const struct {
    const char* kind;
    const char* args;
    bool readOnly;  // read back without writing (512 MB on disk would slow every run)
    int result;
    size_t files;
  } cases[] = {
      {"zeros", "102400000", false, kArchiveExtracted, 1},
      {"zeros", "102400001", false, kArchiveEntryTooLarge, 0},
      {"zeros", "102400000 102400000 102400000 102400000 102400000", true, kArchiveExtracted, 0},
      {"zeros", "102400000 102400000 102400000 102400000 102400000 1", false, kArchiveTotalTooLarge, 0},
      {"lying", "", false, kArchiveEntryTooLarge, 0},  // headers claim 10 bytes, the data is 200 MB
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string archive = "z" + std::to_string(++n) + ".zip";
    archivetest::Fixture(Dir(), c.kind, archive, c.args);
    const std::string folder = NewFolder("z" + std::to_string(n));
    if (c.readOnly) {
      uint32_t members = 0;
      EXPECT_EQ(ArchiveExtractor::Test(amwin::FromUtf8(Dir() + "/" + archive), ArchiveLimits(), L"",
                                       ArchiveFormats::General, members),
                c.result)
          << n;
      // Only the read-only case has five members, so the count is checked just there.
      EXPECT_EQ(members, 5u);
    } else {
      EXPECT_EQ(Extract(archive, folder), c.result) << n;
    }
    EXPECT_EQ(FolderFiles(folder).size(), c.files) << n;
    // Each archive and its output are deleted before the next case so the large files do not pile
    // up.
    MustSh(Dir(), "rm -rf '" + folder + "' '" + archive + "'");
  }
}

TEST_F(ArchiveExtractTest, HostileMembersLandFlatInsideTheFolderAndNoneIsLost) {
  archivetest::Fixture(Dir(), "hostile-zip", "h.zip");
  archivetest::Fixture(Dir(), "hostile-tar", "h.tar");
  const struct {
    const char* archive;
    size_t files;
  } cases[] = {{"h.zip", 11}, {"h.tar", 13}};
  for (const auto& c : cases) {
    const std::string folder = NewFolder(std::string(c.archive) + ".dir");
    // Snapshot of the temporary tree apart from the target folder, compared after extraction to
    // show no member escaped.
    const auto before = archivetest::Tree(Dir(), folder);
    EXPECT_EQ(Extract(c.archive, folder), kArchiveExtracted) << c.archive;
    EXPECT_EQ(archivetest::Tree(Dir(), folder), before) << c.archive;  // nothing outside the folder changed
    int others = 0;
    const auto files = FolderFiles(folder, &others);
    EXPECT_EQ(others, 0) << c.archive;  // no link, device, FIFO or folder
    EXPECT_EQ(files.size(), c.files) << c.archive;
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : files) {
      contents.insert(bytes);
      // Every extracted path, counted in wide characters, must fit in 260.
      EXPECT_LE(folder.size() + 1 + amwin::FromUtf8(name).size(), 260u) << name;
    }
    for (int i = 0; i < 10; ++i) {
      // The hard link is a copy of the later dup.txt (member 4), as tar reads it.
      EXPECT_EQ(contents.count("member " + std::to_string(i) + "\n"), i == 4 && c.files == 13 ? 2u : 1u)
          << c.archive << " member " << i;
    }
    EXPECT_EQ(files.count("x"), 1u);
    // A second member whose flat name is taken gets "(1)" before any extension, as dup(1).txt
    // shows.
    EXPECT_EQ(files.count("x(1)"), 1u);
    EXPECT_EQ(files.count("b"), 1u);
    EXPECT_EQ(files.count("dup.txt"), 1u);
    EXPECT_EQ(files.count("dup(1).txt"), 1u);
    EXPECT_EQ(files.count("deep.txt"), 1u);
    EXPECT_EQ(files.count("d\xC3\xA9j\xC3\xA0 vu.txt"), 1u);
    EXPECT_EQ(files.count("DataFile"), 1u);
    if (c.files == 11) {
      EXPECT_EQ(files.at("caf\xC3\xA9.txt"), "cp437 name\n");
    } else {
      // A tar member written through a symbolic link lands as an ordinary file in the folder.
      EXPECT_EQ(files.at("planted.txt"), "through the link\n");
    }
  }
  // The same member must not reach the link's target outside the folder.
  EXPECT_NE(::access("/tmp/planted.txt", F_OK), 0);
}

}  // namespace
