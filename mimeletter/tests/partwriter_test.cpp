// The part writer on parts that look unchanged but cannot go out as they were read: a child a plug-in hid, and a
// placeholder boundary; both through `operator<<` on a part and through the message writer.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::Count;
using lettertest::kEnvelope;

std::string Text(const CBufferEx<char>& buffer) { return std::string(buffer.GetData(), buffer.GetLength()); }

// An alternative of three choices x, y and z under boundary ALT.
const std::string kChoices =
    "--ALT\r\nContent-Type: text/plain\r\n\r\nchoice x\r\n"
    "--ALT\r\nContent-Type: text/plain\r\n\r\nchoice y\r\n"
    "--ALT\r\nContent-Type: text/html\r\n\r\n<p>choice z</p>\r\n--ALT--\r\n";

class PartWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(lettertest::SetDoNotMark(true));
  }

  CMimeLetter2& Open(const std::string& bytes) {
    m_message = lettertest::OpenMessage(m_folder.Path(), ++m_count, bytes);
    return *m_message;
  }

  harness::TempFolder m_folder{"mimeletter-partwriter-"};
  std::unique_ptr<CMimeLetter2> m_message;
  int m_count = 0;
};

// A hidden choice goes nowhere: its parent is rebuilt without it, whichever writer writes the parent.
TEST_F(PartWriterTest, AHiddenChildIsLeftOut) {
  const struct {
    const char* what;
    std::string message;
    bool wholeMessage;  // the message writer; else operator<< on the alternative part
  } cases[] = {
      {"alternative inside mixed, written as a part",
       kEnvelope + "Content-Type: multipart/mixed; boundary=\"MM\"\r\n\r\n--MM\r\n"
                   "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" + kChoices + "\r\n--MM--\r\n",
       false},
      {"alternative inside mixed, written with its message",
       kEnvelope + "Content-Type: multipart/mixed; boundary=\"MM\"\r\n\r\n--MM\r\n"
                   "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" + kChoices + "\r\n--MM--\r\n",
       true},
      {"the message's own alternative body",
       kEnvelope + "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" + kChoices, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMimeLetter2& message = Open(c.message);
    CAttachment* alternative = lettertest::FindType(*m_message, "multipart/alternative");
    ASSERT_NE(alternative, nullptr);
    auto* y = static_cast<CAttachment*>(alternative->GetChildPtr()->GetNextStructuredAtt());
    ASSERT_NE(y, nullptr);
    y->AddType(0x10);
    CBufferEx<char> out;
    if (c.wholeMessage) {
      out << message;
    } else {
      out << *alternative;
    }
    const std::string text = Text(out);
    EXPECT_EQ(text.find("choice y"), std::string::npos) << text;
    EXPECT_NE(text.find("choice x"), std::string::npos) << text;
    EXPECT_NE(text.find("<p>choice z</p>"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "--ALT"), 3) << text;
    EXPECT_EQ(Count(text, "--ALT--\r\n"), 1) << text;
  }
}

// A boundary still holding the placeholder is replaced in the Content-Type and on every delimiter line, though
// nothing else changed.
TEST_F(PartWriterTest, APlaceholderBoundaryIsReplaced) {
  Open(kEnvelope + "Content-Type: multipart/mixed; boundary=\"MM\"\r\n\r\n--MM\r\n"
                   "Content-Type: multipart/alternative; boundary=\"TO-BE-REPLACED\"\r\n\r\n"
                   "--TO-BE-REPLACED\r\nContent-Type: text/plain\r\n\r\nplain words\r\n"
                   "--TO-BE-REPLACED\r\nContent-Type: text/html\r\n\r\n<p>html words</p>\r\n"
                   "--TO-BE-REPLACED--\r\n\r\n--MM--\r\n");
  CAttachment* alternative = lettertest::FindType(*m_message, "multipart/alternative");
  ASSERT_NE(alternative, nullptr);
  CBufferEx<char> out;
  out << *alternative;
  const std::string text = Text(out);
  EXPECT_EQ(text.find("TO-BE-REPLACED"), std::string::npos) << text;
  const std::string::size_type at = text.find("boundary=\"");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string value = text.substr(at + 10, text.find('"', at + 10) - at - 10);
  ASSERT_FALSE(value.empty());
  EXPECT_EQ(Count(text, "\r\n--" + value + "\r\n"), 2) << text;
  EXPECT_EQ(Count(text, "\r\n--" + value + "--\r\n"), 1) << text;
  EXPECT_NE(text.find("plain words"), std::string::npos);
  EXPECT_NE(text.find("<p>html words</p>"), std::string::npos);
}

}  // namespace AM_UNITY_ID
}  // namespace
