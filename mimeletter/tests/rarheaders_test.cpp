// RAR headers read without unpacking, on archives the tests write from the published format; bsdtar (libarchive)
// reads the same archives, which shows the fixtures are what RAR readers expect and what libarchive does not
// check itself (a stored member's checksum).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mimeletter/RarHeaders.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace {

using mimeletter::RarHeaders;
using rarfixture::Member;

class RarHeadersTest : public ::testing::TestWithParam<int> {
 protected:
  std::string Archive(const std::vector<Member>& members) {
    const std::string bytes = rarfixture::Rar(GetParam(), members);
    const std::string path = m_folder.Path() + "/a" + std::to_string(++m_count) + ".rar";
    harness::WriteTextFile(path, bytes);
    return path;
  }
  static std::wstring Wide(const std::string& path) { return amwin::FromUtf8(path); }
  // bsdtar's exit status and output.
  static int Bsdtar(const std::vector<std::string>& args, std::string& output) {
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
    EXPECT_TRUE(headers.StoredDataMatches(Wide(path), member)) << member.name;
  }
  EXPECT_FALSE(headers.AnyEncrypted());

  std::string listing;
  ASSERT_EQ(Bsdtar({"-tf", path}, listing), 0) << listing;
  EXPECT_EQ(listing, "dir\ndir/a.txt\ndir/sub/b.bin\nbig.dat\nempty\n");
  std::string bytes;
  ASSERT_EQ(Bsdtar({"-xOf", path, "dir/sub/b.bin"}, bytes), 0);
  EXPECT_EQ(bytes, std::string("\0\1\2\xff", 4));
  ASSERT_EQ(Bsdtar({"-xOf", path, "big.dat"}, bytes), 0);
  EXPECT_EQ(bytes, big);
}

TEST_P(RarHeadersTest, AWrongChecksumIsFoundThoughLibarchiveHandsTheDataOut) {
  Member bad{"bad.txt", "corrupted?\n"};
  bad.badCrc = true;
  const std::string path = Archive({{"good.txt", "fine\n"}, bad});
  RarHeaders headers;
  ASSERT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kRead);
  ASSERT_EQ(headers.Members().size(), 2u);
  EXPECT_TRUE(headers.StoredDataMatches(Wide(path), headers.Members()[0]));
  EXPECT_FALSE(headers.StoredDataMatches(Wide(path), headers.Members()[1]));
  std::string bytes;
  Bsdtar({"-xOf", path, "bad.txt"}, bytes);
  EXPECT_EQ(bytes, "corrupted?\n");
}

TEST_P(RarHeadersTest, TellsEncryptedMembersAndMembersGoingOnInTheNextVolume) {
  Member secret{"secret.txt", "0123456789abcdef"};
  secret.encrypted = true;
  Member split{"split.bin", std::string(1000, 's')};
  split.continuesInNext = true;
  const std::string path = Archive({{"plain.txt", "p"}, secret, split});
  RarHeaders headers;
  ASSERT_EQ(headers.Read(Wide(path)), RarHeaders::Result::kRead);
  ASSERT_EQ(headers.Members().size(), 3u);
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
  EXPECT_TRUE(result == RarHeaders::Result::kBroken || dataFails);
}

INSTANTIATE_TEST_SUITE_P(Versions, RarHeadersTest, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Rar" + std::to_string(info.param); });

}  // namespace
