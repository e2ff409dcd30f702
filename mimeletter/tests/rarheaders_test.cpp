// RAR headers read without unpacking, on archives the tests write from the published format; bsdtar (libarchive)
// reads the same archives, which shows the fixtures are what RAR readers expect and what libarchive does not
// check itself (a stored member's checksum).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "mimeletter/RarHeaders.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace {

using mimeletter::RarHeaders;
using rarfixture::Member;

// Each test runs once per RAR format version, 4 and 5, from the instantiation at the end, and
// every fixture archive is built in that version's layout.
class RarHeadersTest : public ::testing::TestWithParam<int> {
 protected:
  // Each call writes a new numbered file (a1.rar, a2.rar, …), so archives made within one test
  // never overwrite each other.
  std::string Archive(const std::vector<Member>& members) {
    const std::string bytes = rarfixture::Rar(GetParam(), members);
    const std::string path = m_folder.Path() + "/a" + std::to_string(++m_count) + ".rar";
    harness::WriteTextFile(path, bytes);
    return path;
  }
  static std::wstring Wide(const std::string& path) { return amwin::FromUtf8(path); }
  // bsdtar's exit status and output.
  static int Bsdtar(const std::vector<std::string>& args, std::string& output) {
    // The program path is fixed and the caller's arguments follow it; the 30-second limit is
    // handed to RunProgram with the output buffer.
    harness::SpawnOptions options;
    options.argv = {"/usr/bin/bsdtar"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return harness::RunProgram(options, output, std::chrono::seconds(30));
  }

  harness::TempFolder m_folder{"mimeletter-rarheaders-"};
  int m_count = 0;
};

TEST_P(RarHeadersTest, ListsStoredMembersAsLibarchiveReadsThem) {
  const std::string big(70000, 'z');
  // Members are listed in this order, and the checks below rely on RarHeaders keeping it: index 0
  // is the directory entry, 1 is dir/a.txt and 3 is big.dat.
  const std::string path = Archive({{"dir", "", true},
                                    {"dir/a.txt", "alpha\n"},
                                    {"dir/sub/b.bin", std::string("\0\1\2\xff", 4)},
                                    {"big.dat", big},
                                    {"empty", ""}});
  RarHeaders headers;
  ASSERT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kRead);
  const auto& members = headers.Members();
  ASSERT_EQ(members.size(), 5u);
  EXPECT_TRUE(members[0].directory);
  EXPECT_EQ(members[1].name, "dir/a.txt");
  EXPECT_EQ(members[3].unpackedSize, big.size());
  for (const auto& member : members) {
    EXPECT_TRUE(member.stored) << member.name;
    EXPECT_FALSE(member.encrypted || member.continuesInNext || member.continuedFromPrevious) << member.name;
    // Every member is checked, including the directory and the empty file, so StoredDataMatches
    // must also hold for members with no data.
    EXPECT_TRUE(headers.StoredDataMatches(Wide(path), member)) << member.name;
  }
  EXPECT_FALSE(headers.AnyEncrypted());

  std::string listing;
  ASSERT_EQ(Bsdtar({"-tf", path}, listing), 0) << listing;
  // Exact equality compares both the names and their order with what bsdtar reads from the same
  // file.
  EXPECT_EQ(listing, "dir\ndir/a.txt\ndir/sub/b.bin\nbig.dat\nempty\n");
  std::string bytes;
  // -xOf sends one member to standard output, so the binary member's NUL and 0xff bytes must come
  // back unchanged.
  ASSERT_EQ(Bsdtar({"-xOf", path, "dir/sub/b.bin"}, bytes), 0);
  EXPECT_EQ(bytes, std::string("\0\1\2\xff", 4));
  ASSERT_EQ(Bsdtar({"-xOf", path, "big.dat"}, bytes), 0);
  EXPECT_EQ(bytes, big);
}

TEST_P(RarHeadersTest, AWrongChecksumIsFoundThoughLibarchiveHandsTheDataOut) {
  // Only badCrc differs from a plain member: the data stays as written, which the bsdtar
  // extraction below confirms, while StoredDataMatches must reject it.
  Member bad{"bad.txt", "corrupted?\n"};
  bad.badCrc = true;
  const std::string path = Archive({{"good.txt", "fine\n"}, bad});
  RarHeaders headers;
  ASSERT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kRead);
  ASSERT_EQ(headers.Members().size(), 2u);
  EXPECT_TRUE(headers.StoredDataMatches(Wide(path), headers.Members()[0]));
  EXPECT_FALSE(headers.StoredDataMatches(Wide(path), headers.Members()[1]));
  std::string bytes;
  // The exit status is not checked here; the test only requires that bsdtar hands out the bytes
  // unchanged.
  Bsdtar({"-xOf", path, "bad.txt"}, bytes);
  EXPECT_EQ(bytes, "corrupted?\n");
}

TEST_P(RarHeadersTest, TellsEncryptedMembersAndMembersGoingOnInTheNextVolume) {
  Member secret{"secret.txt", "0123456789abcdef"};
  secret.encrypted = true;
  // The member holds 1000 bytes, but the test expects packedSize 500, so only part of its data
  // lies in this volume.
  Member split{"split.bin", std::string(1000, 's')};
  split.continuesInNext = true;
  const std::string path = Archive({{"plain.txt", "p"}, secret, split});
  RarHeaders headers;
  ASSERT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kRead);
  ASSERT_EQ(headers.Members().size(), 3u);
  // One encrypted member among three is enough for AnyEncrypted to be true, while the plain member
  // before it stays unmarked.
  EXPECT_TRUE(headers.AnyEncrypted());
  EXPECT_FALSE(headers.Members()[0].encrypted);
  EXPECT_TRUE(headers.Members()[1].encrypted);
  EXPECT_TRUE(headers.Members()[2].continuesInNext);
  EXPECT_EQ(headers.Members()[2].packedSize, 500u);
}

TEST_P(RarHeadersTest, EncryptedHeadersListNothing) {
  const std::string path = m_folder.Path() + "/headers.rar";
  harness::WriteTextFile(path, rarfixture::EncryptedHeaders(GetParam()));
  RarHeaders headers;
  // With the headers themselves encrypted, nothing can be listed, so Read reports
  // kHeadersEncrypted and Members stays empty.
  EXPECT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kHeadersEncrypted);
  EXPECT_TRUE(headers.Members().empty());
}

TEST_P(RarHeadersTest, ShortDamagedAndForeignFilesAreNoArchives) {
  const std::string whole = rarfixture::Rar(GetParam(), {{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  struct Case {
    std::string bytes;
    RarHeaders::Result result;
    size_t members;
  } cases[] = {
      {"Rar", RarHeaders::Result::kNotRar, 0},
      {"PK\3\4 not rar at all", RarHeaders::Result::kNotRar, 0},
      {"MZ" + whole, RarHeaders::Result::kNotRar, 0},  // a self-extracting archive starts with its program
      {whole.substr(0, whole.size() - 12), RarHeaders::Result::kBroken, 1},
  };
  for (const Case& c : cases) {
    const std::string path = m_folder.Path() + "/case" + std::to_string(++m_count);
    harness::WriteTextFile(path, c.bytes);
    RarHeaders headers;
    EXPECT_EQ(headers.Read(Wide(path)), c.result) << c.bytes.size();
    EXPECT_EQ(headers.Members().size(), c.members) << c.bytes.size();
  }
  std::string damaged = whole;
  damaged[damaged.size() / 2] ^= 0x40;  // inside a header or its data: either the header or the data check fails
  const std::string path = m_folder.Path() + "/damaged";
  harness::WriteTextFile(path, damaged);
  RarHeaders headers;
  const RarHeaders::Result result = headers.Read(Wide(path));
  bool dataFails = false;
  for (const auto& member : headers.Members()) dataFails |= !headers.StoredDataMatches(Wide(path), member);
  // Either outcome passes: a failed header check or a member whose data no longer matches its
  // checksum.
  EXPECT_TRUE(result == RarHeaders::Result::kBroken || dataFails);
}

// The archive header's flags, each on its own, in both layouts (version 5 always names volumes the new way and
// marks later volumes by their number).
TEST(RarArchiveHeader, TellsTheArchivesFlags) {
  // Set flags are joined with spaces in this fixed field order rather than bit order, so version 5
  // with 0x0008 reads "newNaming recovery".
  const auto names = [](const mimeletter::RarArchiveFlags& f) {
    std::string out;
    const std::pair<bool, const char*> fields[] = {
        {f.volume, "volume"},         {f.comment, "comment"},   {f.locked, "locked"},
        {f.solid, "solid"},           {f.newNaming, "newNaming"}, {f.authenticity, "authenticity"},
        {f.recovery, "recovery"},     {f.encryptedHeaders, "encryptedHeaders"}, {f.firstVolume, "firstVolume"}};
    for (const auto& [set, name] : fields) {
      if (set) out += out.empty() ? name : std::string(" ") + name;
    }
    return out;
  };
  const struct {
    int version;
    uint32_t flags;
    std::string expected;
  } cases[] = {
      {4, 0x0000, ""},          {4, 0x0001, "volume"},       {4, 0x0002, "comment"},
      {4, 0x0004, "locked"},    {4, 0x0008, "solid"},        {4, 0x0010, "newNaming"},
      {4, 0x0020, "authenticity"}, {4, 0x0040, "recovery"},  {4, 0x0080, "encryptedHeaders"},
      {4, 0x0101, "volume firstVolume"},
      {5, 0x0000, "newNaming"}, {5, 0x0001, "volume newNaming firstVolume"}, {5, 0x0003, "volume newNaming"},
      {5, 0x0004, "solid newNaming"}, {5, 0x0008, "newNaming recovery"}, {5, 0x0010, "locked newNaming"},
  };
  harness::TempFolder folder{"mimeletter-rarflags-"};
  const std::string path = folder.Path() + "/flags.rar";
  // One RarHeaders serves all cases, so the test relies on each Read replacing the flags of the
  // case before.
  RarHeaders headers;
  for (const auto& c : cases) {
    // Each case is a minimal archive: the signature for its version, an archive header carrying
    // c.flags, and one further block.
    const std::string bytes =
        c.version == 4 ? std::string("Rar!\x1A\x07\x00", 7) + rarfixture::Rar4Block(0x73, c.flags, std::string(6, '\0')) +
                             rarfixture::Rar4Block(0x7B, 0x4000, std::string())
                       : std::string("Rar!\x1A\x07\x01\x00", 8) +
                             rarfixture::Rar5Header(1, 0, rarfixture::Vint(c.flags), std::string(), 0) +
                             rarfixture::Rar5Header(5, 0, rarfixture::Vint(0), std::string(), 0);
    harness::WriteTextFile(path, bytes);
    // Read's result is not checked; only the flags reported by Archive() are compared.
    headers.Read(amwin::FromUtf8(path));
    EXPECT_EQ(names(headers.Archive()), c.expected) << c.version << " " << c.flags;
  }
}

// Test names get the suffix Rar4 or Rar5 from the parameter.
INSTANTIATE_TEST_SUITE_P(Versions, RarHeadersTest, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Rar" + std::to_string(info.param); });

}  // namespace
