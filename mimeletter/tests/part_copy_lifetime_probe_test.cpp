// Copies and private files of parts: what a copy writes once its message is gone, and which part files stay on
// disk after a copy, or a part moved onto a private copy of its file, is deleted.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;
using lettertest::kEnvelope;

// A text body, a binary attachment and an alternative with two texts after it (children in a folder of their own).
const std::string kMixed = kEnvelope +
                           "From: a@example.org\r\nTo: b@example.test\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                           "--BB\r\nContent-Type: text/plain\r\n\r\nbody text\r\n"
                           "--BB\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\nQUJDREVGRw==\r\n"
                           "--BB\r\nContent-Type: multipart/alternative; boundary=\"CC\"\r\n\r\n"
                           "--CC\r\nContent-Type: text/plain\r\n\r\nalt one\r\n"
                           "--CC\r\nContent-Type: text/html\r\n\r\n<p>alt two</p>\r\n--CC--\r\n"
                           "--BB--\r\n";

const std::string kSingle =
    kEnvelope + "From: a@example.org\r\nTo: b@example.test\r\nSubject: s\r\n\r\nsingle body line\r\n";

std::string PathOf(IAttachment* part) { return amwin::ToUtf8(part->GetFullPath().GetStdString()); }

class PartCopyLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(lettertest::SetDoNotMark(true));
  }

  std::unique_ptr<CMimeLetter2> Open(const std::string& bytes) {
    return lettertest::OpenMessage(m_folder.Path(), ++m_count, bytes);
  }

  static CAttachment* Named(CMimeLetter2& message, const char* name) {
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      if (amwin::ToUtf8(part->GetDeclaredName().GetStdString()) == name) return static_cast<CAttachment*>(part);
    }
    return nullptr;
  }

  harness::TempFolder m_folder{"partcopy"};
  int m_count = 0;
};

// A plug-in's copy of a part is a part of its own: it is written whole after the message it came from is gone.
TEST_F(PartCopyLifetimeTest, DISABLED_ACopyIsWrittenWholeAfterItsMessageGoes) {
  const struct {
    const char* name;
    const std::string& message;
    const char* part;  // null: the part after the header pseudo-part
    const char* written;
  } cases[] = {
      {"last text of an alternative", kMixed, "part1--B", "alt two"},
      {"body of a single-part message", kSingle, nullptr, "single body line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = Open(c.message);
    IAttachment* head = message->GetAttachmentHead();
    CAttachment* source = c.part != nullptr ? Named(*message, c.part)
                                            : static_cast<CAttachment*>(head->GetNextAttachment());
    ASSERT_NE(source, nullptr);
    auto copy = std::make_unique<CAttachmentEx>(*source);
    message.reset();
    CBufferEx<char> out;
    out << *copy;
    EXPECT_NE(std::string(out.GetData(), out.GetLength()).find(c.written), std::string::npos);
  }
}

// Deleting a copy takes every copy it made with it: the copies of the source's younger siblings neither stay in
// memory nor keep the files of those siblings on disk once the siblings themselves are deleted.
TEST_F(PartCopyLifetimeTest, DISABLED_ACopyOfAPartWithYoungerSiblingsLeavesNoFileBehind) {
  auto message = Open(kMixed);
  CAttachment* binary = Named(*message, "a.bin");
  CAttachment* alternative = lettertest::FindType(*message, "multipart/alternative");
  ASSERT_NE(binary, nullptr);
  ASSERT_NE(alternative, nullptr);
  ASSERT_NE(alternative->GetChildPtr(), nullptr);
  const std::string first = PathOf(alternative->GetChildPtr());
  const std::string second = PathOf(alternative->GetChildPtr()->GetNextStructuredAtt());
  delete new CAttachmentEx(*binary);
  message->DeleteAttachment(alternative);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

// A part moved onto a private copy of its file and then deleted leaves neither file behind, whether or not a copy
// of the part shared the former file.
TEST_F(PartCopyLifetimeTest, DISABLED_APartOnAClonedFileLeavesNoFileBehind) {
  for (const bool withCopy : {false, true}) {
    SCOPED_TRACE(withCopy ? "a copy shares the former file" : "no copy");
    auto message = Open(kMixed);
    CAttachment* part = Named(*message, "part1--B");  // no younger sibling: the copy is of this part alone
    ASSERT_NE(part, nullptr);
    std::unique_ptr<CAttachmentEx> copy;
    if (withCopy) copy = std::make_unique<CAttachmentEx>(*part);
    const std::string former = PathOf(part);
    LPCWSTR folder = L"";
    ASSERT_TRUE(part->CloneFile(folder));
    const std::string clone = PathOf(part);
    ASSERT_NE(clone, former);
    ASSERT_TRUE(fs::exists(clone));
    message->DeleteAttachment(part);
    EXPECT_FALSE(fs::exists(clone));
    copy.reset();
    EXPECT_FALSE(fs::exists(former));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
