// The address fields and the resent information read straight from a message file named by its 8-bit path:
// the path is the file system's own bytes, whatever letters it holds, and a header longer than one read block
// is read to its end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "mimeletter/CMailAddrs.h"
#include "mimeletter/ResentInfo.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {

// A header of some 150000 bytes whose address and resent fields come after the first read block; `date` tells
// one file from another.
std::string LongHeader(const std::string& date) {
  std::string header = lettertest::kEnvelope;
  for (int i = 0; header.size() < 150000; ++i) header += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
  return header + "To: a@x.test, b@x.test\r\nResent-To: r@x.test\r\nResent-Date: " + date + "\r\n"
                  "Subject: s\r\n\r\nbody\r\n";
}

TEST(HeaderFile, AddressesAndResentFieldsReadByThe8BitPath) {
  const struct {
    const char* name;
    const char* folder;
  } cases[] = {
      {"ascii", "plain"},
      {"utf-8 letters", "caf\xC3\xA9"},
      {"bytes that are not utf-8", "caf\xE9"},
  };
  harness::TempFolder top{"mimeletter-headerfile-"};
  for (const auto& c : cases) {
    const std::string folder = top.Path() + "/" + c.folder;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << c.name;
    const std::string path = folder + "/m.eml";
    harness::WriteTextFile(path, LongHeader(c.name));
    CMailAddrs addrs(path.c_str());
    EXPECT_EQ(addrs.NumBodyToRecips(), 2) << c.name;
    ResentInfo resent(path.c_str());
    const std::vector<CRecipient>& recips = resent.GetRecip();
    EXPECT_EQ(recips.size(), 1u) << c.name;
    EXPECT_EQ(recips.empty() ? std::string() : std::string(recips.front().GetAddress().GetData()), "r@x.test") << c.name;
    EXPECT_EQ(std::string(resent.GetDate().GetData()), c.name) << c.name;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
