// What the file of a uuencoded block split off a plain body holds: the decoded bytes for every "begin" line that
// starts a block, whether the line gives a mode or only a name.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::kEnvelope;

std::string Content(IAttachment& part) {
  std::ifstream file(amwin::ToUtf8(part.GetFullPath().GetStdString()), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class UuencodeContentTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  harness::TempFolder m_folder{"mimeletter-uucontent-"};
};

// A block the body split off is decoded: a scanner reads the file's bytes, not its encoded lines.
TEST_F(UuencodeContentTest, ASplitOffBlockHoldsItsDecodedBytes) {
  const struct {
    const char* name;
    const char* begin;
    const char* declared;
  } cases[] = {
      {"mode and name", "begin 644 report.doc", "report.doc"},
      {"a name with an extension, no mode", "begin report.doc", "report.doc"},
      {"a tab after begin", "begin\t644 report.doc", "report.doc"},
      {"a mode without a name", "begin 644", "AM_Data"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = lettertest::OpenMessage(
        m_folder.Path(), ++number,
        kEnvelope + "From: a@example.org\r\nTo: b@example.test\r\nSubject: s\r\n\r\nhello\r\n" + c.begin +
            "\r\n#86)C\r\n`\r\nend\r\n");
    IAttachment* block = nullptr;
    for (IAttachment* part = message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      if (part->IsType(0x40) && amwin::ToUtf8(part->GetDeclaredName().GetStdString()) == c.declared) block = part;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Content(*block), "abc");
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
