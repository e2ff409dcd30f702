// The RAR decomposer on archives the tests write from the published format, in both layouts: which "Rar!" files
// it takes, what amunrar writes (flat, within the entry limit, nothing for encrypted or damaged archives, what is
// whole of a first volume), its exit codes as results, and a stand-in extractor that hangs, ended at the limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "family/qelplatform/Tracer.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CDecompRAR.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/RarExtractor.h"
#include "mimeletter/tests/ArchiveFixtures.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/TestSelection.h"

namespace {

namespace fs = std::filesystem;
using lettertest::Wide;
using mimeletter::RarExtractor;
using rarfixture::Member;

constexpr DWORD kMaxFiles = 5;

// The entry limit is read once per process: set before any test runs.
class Settings : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!harness::RunsTestsOf(__FILE__)) return;
    // Only LC_CTYPE is set, to C.UTF-8, before the registry value is written; the whole step is
    // skipped when the harness runs none of this file's tests.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    HKEY key = nullptr;
    // The key is created if absent; a failure to create it fails the environment setup, not a
    // single test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"MaxFilesToDecompress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kMaxFiles),
                   sizeof kMaxFiles);
    RegCloseKey(key);
  }
};
// Registering at static initialisation puts the environment in place before RUN_ALL_TESTS, so the
// limit is in the registry before any decomposer reads it; gtest owns the object from here.
const auto* const kSettings = ::testing::AddGlobalTestEnvironment(new Settings);

// A member flagged encrypted over sixteen bytes of data, so the decomposer must refuse it rather
// than unpack it.
Member Secret(const std::string& name) {
  Member m{name, "0123456789abcdef"};
  m.encrypted = true;
  return m;
}
// A member whose stored checksum does not match its data, so only a check of the data itself finds
// the damage.
Member BadCrc(const std::string& name) {
  Member m{name, "checksum does not match\n"};
  m.badCrc = true;
  return m;
}
// A member marked as continuing into a next volume, which makes the archive a first volume; 4000
// bytes give it a size well past the header.
Member Split(const std::string& name) {
  Member m{name, std::string(4000, 's')};
  m.continuesInNext = true;
  return m;
}

// Members f0.txt, f1.txt, … each holding its own index as text, e.g. Files(3) gives f0.txt "0",
// f1.txt "1", f2.txt "2"; a count of zero or less gives none.
std::vector<Member> Files(int count) {
  std::vector<Member> members;
  for (int i = 0; i < count; ++i) members.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i)});
  return members;
}

// Signal 0 only probes the pid; ESRCH means it is gone. Otherwise /proc/<pid>/stat is read, and
// the state letter two characters after the last ')' is taken, since the command name in
// parentheses may itself hold ')'; state Z (exited, not yet reaped) counts as ended, and an
// unreadable stat file counts as not ended.
bool ProcessHasEnded(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = harness::ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Each test runs twice, with the parameter 4 or 5 as the RAR layout that rarfixture writes.
class DecompRarTest : public ::testing::TestWithParam<int> {
 protected:
  // Parts live in work/att, while DecompressFile is given work as its working folder, so what
  // lands beside the part can be told from anything else.
  void SetUp() override { fs::create_directories(m_folder.Path() + "/work/att"); }

  // Writes the bytes as work/att/<name> and returns that path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder.Path() + "/work/att/" + name;
    harness::WriteTextFile(path, bytes);
    return path;
  }
  std::string Archive(const std::string& name, const std::vector<Member>& members) {
    return Write(name, rarfixture::Rar(GetParam(), members));
  }

  // DecompressFile on a part over the file; the folder made (without its trailing separator) in `folder`.
  int Decompress(const std::string& path, std::string& folder) {
    // The part is built over the file path with the octet-stream type; the remaining constructor
    // arguments are as the test needs them.
    CAttachment part(Wide(path), "", "application/octet-stream", 0, nullptr, 0, 1);
    CStringW extractDir;
    const int result = m_decomp.DecompressFile(part, extractDir, CStringW(), Wide(m_folder.Path() + "/work"));
    // A trailing '/' would make fs::path report an empty filename: ".../report.dir/" is cut to
    // ".../report.dir".
    folder = amwin::ToUtf8(extractDir.GetString());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return result;
  }

  harness::TempFolder m_folder{"mimeletter-decomprar-"};
  CDecompRAR m_decomp;
};

// Cases that have the signature but nothing whole to test (only a split member, no members), or no
// valid headers, are refused; bad data and encrypted members still count as found.
TEST_P(DecompRarTest, TakesRarFilesWhoseTestPassesAMemberOrFindsBadData) {
  // A complete one-member archive, used below after a prefix to show the signature must sit at
  // offset zero.
  const std::string whole = rarfixture::Rar(GetParam(), {{"a.txt", "a"}});
  const struct {
    std::string name;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"one", rarfixture::Rar(GetParam(), {{"one.txt", "1"}}), true},
      {"folders", rarfixture::Rar(GetParam(), {{"d", "", true}, {"d/s/x.txt", "x"}, {"y.txt", "y"}}), true},
      {"badcrc", rarfixture::Rar(GetParam(), {BadCrc("b.txt")}), true},
      {"secret", rarfixture::Rar(GetParam(), {{"p.txt", "p"}, Secret("s.txt")}), true},
      {"volume", rarfixture::Rar(GetParam(), {{"w.txt", "w"}, Split("s.bin")}), true},
      {"onlysplit", rarfixture::Rar(GetParam(), {Split("s.bin")}), false},
      {"empty", rarfixture::Rar(GetParam(), {}), false},
      {"three", "Rar", false},
      {"garbage", std::string("Rar!\x1A\x07\x00", 7) + " and then nothing of a RAR archive", false},
      {"sfx", "MZ\x90\x00" + whole, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_decomp.CanProcessFile(Wide(Write(c.name + ".rar", c.bytes))), c.taken) << c.name;
  }
  // A file that does not exist, and a null path, are both refused.
  EXPECT_FALSE(m_decomp.CanProcessFile(Wide(m_folder.Path() + "/missing.rar")));
  EXPECT_FALSE(m_decomp.CanProcessFile(nullptr));
}

TEST_P(DecompRarTest, UnpacksFlatIntoAFolderBesideThePart) {
  const std::string big(200000, 'B');
  // The part's name holds two dots, yet the folder is report.dir; members sit in nested and
  // parent-escaping paths, and big.dat is 200000 bytes.
  const std::string path = Archive("report.v2.rar", {{"dir", "", true},
                                                     {"dir/a.txt", "alpha\n"},
                                                     {"dir/sub/b.bin", std::string("\0\1\2", 3)},
                                                     {"other/a.txt", "second a\n"},
                                                     {"../../up.txt", "up\n"},
                                                     {"big.dat", big}});
  // A snapshot of the temporary tree, taken with the part's own folder set apart, compared once
  // the unpacking is done.
  const auto before = archivetest::Tree(m_folder.Path(), m_folder.Path() + "/work/att");
  std::string folder;
  EXPECT_EQ(Decompress(path, folder), 1);
  EXPECT_EQ(fs::path(folder).filename(), "report.dir");
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(path).parent_path());
  int others = 0;
  // Everything must come out as plain files at the top of the folder, with no other entries
  // counted in `others`.
  const auto files = archivetest::FolderFiles(folder, &others);
  EXPECT_EQ(others, 0);
  // Contents are compared as a multiset because the two a.txt members cannot both keep their name;
  // exactly one file is called a.txt.
  std::multiset<std::string> contents;
  for (const auto& [name, bytes] : files) contents.insert(bytes);
  EXPECT_EQ(contents, (std::multiset<std::string>{"alpha\n", std::string("\0\1\2", 3), "second a\n", "up\n", big}));
  EXPECT_EQ(files.count("a.txt"), 1u);
  EXPECT_EQ(files.count("b.bin"), 1u);
  EXPECT_EQ(files.count("up.txt"), 1u);
  // Nothing outside the part's own folder changed.
  EXPECT_EQ(archivetest::Tree(m_folder.Path(), m_folder.Path() + "/work/att"), before);
}

// An encrypted or damaged member refuses the whole archive, even with a good member ahead of it;
// the result is 2000 and the emptied folder is removed.
TEST_P(DecompRarTest, RefusesEncryptedAndDamagedArchivesBeforeWritingAnything) {
  const struct {
    std::string name;
    std::vector<Member> members;
  } cases[] = {
      {"secret", {{"plain.txt", "p"}, Secret("s.txt")}},
      {"badcrc", {{"good.txt", "g"}, BadCrc("b.txt")}},
  };
  for (const auto& c : cases) {
    std::string folder;
    EXPECT_EQ(Decompress(Archive(c.name + ".rar", c.members), folder), 2000) << c.name;
    EXPECT_FALSE(fs::exists(folder)) << c.name;  // removed: empty
  }
  // An archive with encrypted headers passes CanProcessFile, yet unpacking it still gives 2000 and
  // leaves no folder.
  const std::string headers = Write("headers.rar", rarfixture::EncryptedHeaders(GetParam()));
  EXPECT_TRUE(m_decomp.CanProcessFile(Wide(headers)));
  std::string folder;
  EXPECT_EQ(Decompress(headers, folder), 2000);
  EXPECT_FALSE(fs::exists(folder));
}

// The whole member is written and the split one is not; the result reports the archive as
// incomplete.
TEST_P(DecompRarTest, AFirstVolumeGivesItsWholeMembersAndAFailure) {
  std::string folder;
  const int result = Decompress(Archive("volume.rar", {{"whole.txt", "whole\n"}, Split("split.bin")}), folder);
  EXPECT_EQ(result, RarExtractor::kExitIncomplete);
  EXPECT_EQ(archivetest::FolderFiles(folder), (std::map<std::string, std::string>{{"whole.txt", "whole\n"}}));
}

// Five members (the limit) unpack with result 1; six give 1000, so the limit is exceeded only past
// kMaxFiles.
TEST_P(DecompRarTest, TheEntryLimitApplies) {
  std::string folder;
  EXPECT_EQ(Decompress(Archive("five.rar", Files(kMaxFiles)), folder), 1);
  EXPECT_EQ(archivetest::FolderFiles(folder).size(), kMaxFiles);
  EXPECT_EQ(Decompress(Archive("six.rar", Files(kMaxFiles + 1)), folder), 1000);
}

// The test reads headers only, and no further than one file member past the limit: a stored member's wrong
// checksum (data) is not seen, nor is damage behind the members that already pass the limit.
TEST_P(DecompRarTest, TheTestReadsHeadersOnlyUpToTheMemberLimit) {
  // A stored member's bad checksum lies in its data, which the header test never reads, so the
  // test still returns 1.
  EXPECT_EQ(RarExtractor::Test(amwin::FromUtf8(Archive("badcrc.rar", {BadCrc("b.txt")})), L""), 1);
  // The members, then a damaged header in the place of the end block.
  const auto damaged = [this](const std::string& name, int files) {
    std::string bytes = rarfixture::Rar(GetParam(), Files(files));
    // Cuts the closing end block, 7 bytes in layout 4 and 8 in layout 5, and puts 64 bytes of junk
    // in its place.
    bytes.resize(bytes.size() - (GetParam() == 4 ? 7 : 8));
    return amwin::FromUtf8(Write(name, bytes + std::string(64, '\x5A')));
  };
  // With six files the test stops one member past the limit, before the junk, and gives 1; with
  // four it reaches the junk and gives 2000.
  EXPECT_EQ(RarExtractor::Test(damaged("many.rar", kMaxFiles + 1), L""), 1);
  EXPECT_EQ(RarExtractor::Test(damaged("few.rar", kMaxFiles - 1), L""), 2000);
}

// The message's budget narrows the extractor's limits, and the run is charged with what it left.
TEST_P(DecompRarTest, TheExtractorRunsWithinTheMessagesBudget) {
  // After the 60000-byte member, 100000 − 60000 = 40000 bytes remain, which becomes the next run's
  // maxTotalBytes.
  mimeletter::DecompBudget budget(100000, 1000, 30000);
  m_decomp.SetBudget(&budget);
  std::string folder;
  EXPECT_EQ(Decompress(Archive("one.rar", {{"a.bin", std::string(60000, 'a')}}), folder), 1);
  EXPECT_EQ(archivetest::FolderFiles(folder).size(), 1u);
  EXPECT_FALSE(budget.Spent());
  EXPECT_EQ(budget.Limits().maxTotalBytes, 40000u);
  // Two members of 30000 bytes need 60000, over the 40000 left, so the run gives 1002, writes
  // nothing and spends the budget.
  EXPECT_EQ(Decompress(Archive("two.rar", {{"b.bin", std::string(30000, 'b')}, {"c.bin", std::string(30000, 'c')}}),
                       folder),
            1002);
  EXPECT_TRUE(archivetest::FolderFiles(folder).empty());
  EXPECT_TRUE(budget.Spent());
  // The decomposer keeps the pointer while the budget is a local of this test, so it is detached
  // before the budget goes out of scope.
  m_decomp.SetBudget(nullptr);
}

TEST_P(DecompRarTest, AShortOrForeignFileIsNotOpened) {
  std::string folder;
  // A three-byte file cannot open as an archive, and no folder is left behind.
  EXPECT_EQ(Decompress(Write("three.rar", "Rar"), folder), RarExtractor::kExitNotOpened);
  EXPECT_FALSE(fs::exists(folder));
}

// The trace log's entries written while the object lives (level raised to dump), as "LEVEL text".
class TraceCapture {
 public:
  // The log's size at construction marks where this capture's entries start; the level is raised
  // to dump so DUMP entries are written, and the destructor puts the old level back.
  TraceCapture() : m_level(m_tracer.GetLevel()), m_start(Size()) { m_tracer.SetLevel(Tracer::kLevelDump); }
  ~TraceCapture() { m_tracer.SetLevel(m_level); }
  // Copying is disabled so the saved level is restored exactly once.
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Reads the log from the start mark on and removes each line's timestamp and the two numbers
  // after it; a line that does not match is kept with a "<malformed>" mark, so the comparison
  // shows it.
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    const std::string text = harness::ReadTextFile(m_tracer.GetFilePath()).substr(m_start);
    static const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \d+:\d+ (.*)$)");
    std::istringstream lines(text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      entries.push_back(std::regex_match(line, match, kLine) ? match[1].str() : "<malformed> " + line);
    }
    return entries;
  }

 private:
  size_t Size() const {
    std::error_code error;
    const auto size = fs::file_size(m_tracer.GetFilePath(), error);
    // A missing log counts as size 0, so every entry written later is read.
    return error ? 0 : static_cast<size_t>(size);
  }

  Tracer& m_tracer = Tracer::GetInstance();
  int m_level;
  size_t m_start;
};

// An entry as the log holds it: trailing line breaks dropped, inner ones written as "\n".
std::string Logged(const std::string& level, std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // E.g. Logged("TRACE", "\nArchive x\n") gives "TRACE \\nArchive x": the trailing break is
  // dropped and the leading one is escaped.
  std::string out = level + " ";
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// The format pads the name as printf does, e.g. %-45s to 45 columns; a line past the 512-byte
// buffer is cut.
std::string Padded(const char* format, const std::string& name) {
  char line[512];
  std::snprintf(line, sizeof line, format, name.c_str());
  return Logged("TRACE", line);
}

// Bits choosing the yes/no answers in the expected description.
enum ArchiveFlag { kVolume = 1, kNewNaming = 2, kHeadersEncrypted = 4 };

// The eleven entries the test writes first for an archive that opens; "First volume" reads yes
// only together with the volume bit.
std::vector<std::string> Description(const std::string& path, int flags) {
  const auto yesNo = [flags](int flag) { return std::string((flags & flag) != 0 ? "yes" : "no"); };
  return {Logged("TRACE", "\nArchive " + path + "\n"),
          Logged("TRACE", "\nVolume:\t\t" + yesNo(kVolume)),
          Logged("TRACE", "\nComment:\tno"),
          Logged("TRACE", "\nLocked:\t\tno"),
          Logged("TRACE", "\nSolid:\t\tno"),
          Logged("TRACE", "\nNew naming:\t" + yesNo(kNewNaming)),
          Logged("TRACE", "\nAuthenticity:\tno"),
          Logged("TRACE", "\nRecovery:\tno"),
          Logged("TRACE", "\nEncr.headers:\t" + yesNo(kHeadersEncrypted)),
          Logged("TRACE", std::string("\nFirst volume:\t") + ((flags & kVolume) != 0 ? "yes" : "no or older than 3.0")),
          Logged("TRACE", "\n---------------------------\n")};
}

// The in-process test traces the archive's description, then each member by the mode until one fails, with
// the failure's text; a file that does not open as an archive is traced by why, with nothing more.
TEST_P(DecompRarTest, TheTestTracesTheArchiveAndEachMemberByTheMode) {
  // Layout 5 archives report new naming, so its bit is set for every case that opens.
  const bool v5 = GetParam() == 5;
  const int naming = v5 ? kNewNaming : 0;
  const std::string ok = Logged("TRACE", " Ok");
  const std::string crc = Logged("DUMP", "CRC error");
  const std::string volumeOpen = Logged("DUMP", "Volume open error");
  const std::string askPassword = Logged("TRACE", "\nPassword required: ");
  const auto testing = [](const std::string& name) { return Padded("\nTesting %-45s", name); };
  // The next volume's name follows the naming: split.part1.rar is followed by split.part2.rar in
  // layout 5 and by split.part1.r00 in layout 4.
  const std::string nextVolume = m_folder.Path() + "/work/att/split.part" + (v5 ? "2.rar" : "1.r00");
  // Without a password, an encrypted member first asks for one; asking for the next volume turns a
  // missing volume into result 1, while without that mode it gives 0.
  const struct {
    std::string name;
    std::string bytes;  // empty: no such file
    int mode;
    const wchar_t* password;
    int result;
    int flags;  // of the description; -1: none
    std::vector<std::string> entries;
    std::string printed;
  } cases[] = {
      {"good.rar", rarfixture::Rar(GetParam(), {{"d", "", true}, {"d/a.txt", "alpha"}}), CDecompRAR::kModeTest, L"-", 1,
       naming, {testing("d"), ok, testing("d/a.txt"), ok}, ""},
      {"badcrc.rar", rarfixture::Rar(GetParam(), {{"good.txt", "g"}, BadCrc("b.txt"), {"after.txt", "x"}}),
       CDecompRAR::kModeTest, L"-", 2000, naming, {testing("good.txt"), ok, testing("b.txt"), crc}, ""},
      {"secret.rar", rarfixture::Rar(GetParam(), {Secret("s.txt"), {"after.txt", "x"}}), CDecompRAR::kModeTest, nullptr,
       2000, naming, {testing("s.txt"), askPassword, crc}, ""},
      {"secretpw.rar", rarfixture::Rar(GetParam(), {Secret("s.txt")}), CDecompRAR::kModeTest, L"pw", 2000, naming,
       {testing("s.txt"), crc}, ""},
      {"split.part1.rar", rarfixture::Rar(GetParam(), {{"w.txt", "w"}, Split("s.bin")}),
       CDecompRAR::kModeTest | CDecompRAR::kModeAskVolume, L"-", 1, naming | kVolume,
       {testing("w.txt"), ok, testing("s.bin"),
        Logged("TRACE", "\n\nVolume " + nextVolume + " is required - probably a split volume\n"), volumeOpen},
       ""},
      {"split.rar", rarfixture::Rar(GetParam(), {Split("s.bin")}), CDecompRAR::kModeTest, L"-", 0, naming | kVolume,
       {testing("s.bin"), volumeOpen}, ""},
      {"print.rar", rarfixture::Rar(GetParam(), {{"p.txt", "printed\n"}, {"q.txt", "too\n"}}),
       CDecompRAR::kModeExtract | CDecompRAR::kModePrint, L"-", 1, naming,
       {Padded("\nExtracting %-45s", "p.txt"), Padded("\nPrinting %-45s\n", "p.txt"), ok,
        Padded("\nExtracting %-45s", "q.txt"), Padded("\nPrinting %-45s\n", "q.txt"), ok},
       "printed\ntoo\n"},
      {"headers.rar", rarfixture::EncryptedHeaders(GetParam()), CDecompRAR::kModeTest, nullptr, 2000,
       kHeadersEncrypted, {askPassword}, ""},
      {"broken.rar", std::string("Rar!\x1A\x07\x00", 7) + " and then nothing of a RAR archive", CDecompRAR::kModeTest, L"-", 0, -1,
       {Logged("ERROR", "\n" + m_folder.Path() + "/work/att/broken.rar: archive header broken")}, ""},
      {"text.rar", "plain text, no archive\n", CDecompRAR::kModeTest, L"-", 0, -1,
       {Logged("ERROR", "\n" + m_folder.Path() + "/work/att/text.rar is not RAR archive")}, ""},
      {"missing.rar", "", CDecompRAR::kModeTest, L"-", 0, -1,
       {Logged("ERROR", "\nCannot open " + m_folder.Path() + "/work/att/missing.rar")}, ""},
  };
  for (const auto& c : cases) {
    // A case with no bytes is never written, so its path names a missing file.
    const std::string path = c.bytes.empty() ? m_folder.Path() + "/work/att/" + c.name : Write(c.name, c.bytes);
    std::vector<std::string> expected;
    // Files that do not open trace no description, only the error.
    if (c.flags >= 0) expected = Description(path, c.flags);
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    // A fresh capture for each case starts at the log's current end, so entries from earlier cases
    // are left out; stdout is captured for the print mode.
    TraceCapture trace;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(m_decomp.TestArchive(amwin::FromUtf8(path).c_str(), c.mode, c.password), c.result) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(trace.Entries(), expected) << c.name;
  }
}

// Suite names carry the layout, Rar4 and Rar5.
INSTANTIATE_TEST_SUITE_P(Versions, DecompRarTest, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Rar" + std::to_string(info.param); });

// Exit 0 gives 1, 1 and 2 give 2, 10–12 give 1000 + (exit − 10), 20 and 21 give 2000; 3, 7, 137,
// 259 and −1 pass through unchanged.
TEST(RarExtractorExit, ExitCodesBecomeTheDecomposersResults) {
  const struct {
    int32_t exit;
    int32_t result;
  } cases[] = {{0, 1},        {1, 2},         {2, 2},       {3, 3},      {7, 7},  {10, 1000},
               {11, 1001},    {12, 1002},     {20, 2000},   {21, 2000},  {137, 137}, {259, 259},
               {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(RarExtractor::ResultOfExit(c.exit), c.result) << c.exit;
}

// The extractor gets "e", then -p followed by the password or "-" when it is empty, then the
// archive and the folder; an argument with blanks is quoted, and its quotes are escaped with a
// backslash.
TEST(RarExtractorExit, CommandLineQuotesWhatHasBlanks) {
  CDecompRAR decomp;
  decomp.SetExtractor(L"/opt/x/amunrar", 60);
  EXPECT_STREQ(decomp.CommandLine(L"/w/a b.rar", L"/w/a.dir/", L"").GetString(),
               L"/opt/x/amunrar e -p- \"/w/a b.rar\" /w/a.dir/");
  EXPECT_STREQ(decomp.CommandLine(L"/w/a.rar", L"/w/d", L"pass \"word\"").GetString(),
               L"/opt/x/amunrar e \"-ppass \\\"word\\\"\" /w/a.rar /w/d");
}

// A stand-in extractor (a shell script) run by DecompressFile on a one-member archive.
class DecompRarStandIn : public ::testing::Test {
 protected:
  // Runs `script` as the extractor with a limit of `waitSeconds`; the result, and the folder made in `extractDir`.
  int Run(const std::string& script, uint32_t waitSeconds, CStringW& extractDir) {
    // The script runs with /bin/sh and is made executable; per the command line, $4 is the output
    // folder.
    const std::string standIn = m_folder.Path() + "/standin.sh";
    harness::WriteTextFile(standIn, "#!/bin/sh\n" + script);
    chmod(standIn.c_str(), 0700);
    fs::create_directories(m_folder.Path() + "/work/att");
    const std::string archive = m_folder.Path() + "/work/att/slow.rar";
    // A one-member layout 5 archive, so the decomposer's header test passes and the script is
    // actually run.
    harness::WriteTextFile(archive, rarfixture::Rar5({{"a.txt", "a"}}));
    m_decomp.SetExtractor(Wide(standIn), waitSeconds);
    CAttachment part(Wide(archive), "", "application/octet-stream", 0, nullptr, 0, 1);
    return m_decomp.DecompressFile(part, extractDir, CStringW(), Wide(m_folder.Path() + "/work"));
  }

  harness::TempFolder m_folder{"mimeletter-decomprar-standin-"};
  CDecompRAR m_decomp;
};

// The budget is charged with the CPU time the extractor used, not with how long it ran: on a loaded machine a
// run waits for the processor, and a stand-in that sleeps uses none.
TEST_F(DecompRarStandIn, TheBudgetIsChargedTheExtractorsCpuTimeNotItsRunningTime) {
  mimeletter::DecompBudget budget(100000, 1000, 1000);  // a second of CPU
  m_decomp.SetBudget(&budget);
  CStringW extractDir;
  // The script writes its file, then exec makes sleep take the shell's pid: two seconds pass, yet
  // almost no CPU is used.
  EXPECT_EQ(Run("echo slow > \"$4/a.txt\"\nexec sleep 2\n", 60, extractDir), 1);
  EXPECT_FALSE(budget.Spent());
  // More than half a second of CPU remains before the deadline, because the sleep used almost
  // none.
  EXPECT_GT(budget.Limits().cpuDeadline, mimeletter::DecompBudget::ThreadCpuNanoseconds() + 500000000u);
  m_decomp.SetBudget(nullptr);
}

// The stand-in writes a file, notes its pid and hangs; it is ended at the limit (raised to ten seconds) and what
// it wrote stays for the folder walk.
TEST_F(DecompRarStandIn, AHangingExtractorIsEndedAtTheLimitAndItsFolderKept) {
  CStringW extractDir;
  // $$ is written before exec, so the pid file names the very process that sleeps and is then
  // ended; the ended run gives 259.
  EXPECT_EQ(Run("echo partial > \"$4/first.txt\"\necho $$ > " + m_folder.Path() + "/pid\nexec sleep 600\n", 1,
                extractDir),
            259);
  const pid_t pid = static_cast<pid_t>(std::atoi(harness::ReadTextFile(m_folder.Path() + "/pid").c_str()));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ProcessHasEnded(pid));
  // The partial file is kept for the folder walk after the process is ended.
  EXPECT_EQ(archivetest::FolderFiles(amwin::ToUtf8(extractDir.GetString())),
            (std::map<std::string, std::string>{{"first.txt", "partial\n"}}));
}

}  // namespace
