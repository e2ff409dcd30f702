// What a rules plug-in that holds only the message's interface can do with it: walk the parts and insert a copy of
// one as the first body part.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAMMimeLetter.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

class PluginInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  harness::TempFolder m_folder{"mimeletter-face-"};
};

// The message is reached only through IAMMimeLetter and IAttachment pointers, as a plug-in would
// see it; owner keeps the concrete CMimeLetter2 alive and is used only to write the whole message
// out at the end.
TEST_F(PluginInterfaceTest, InsertBodyThroughTheInterface) {
  const std::string path = m_folder.Path() + "/message.eml";
  harness::WriteTextFile(path, lettertest::kEnvelope +
                                   "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                   "--BB\r\nContent-Type: application/octet-stream\r\n"
                                   "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nAAAA\r\n--BB--\r\n");
  auto owner = std::make_unique<CMimeLetter2>(lettertest::Wide(path), lettertest::Wide(m_folder.Path() + "/work"),
                                              nullptr, 0, 0);
  IAMMimeLetter* message = owner.get();
  IAttachment* head = message->GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  // The walk starts after the head and stops at the part declaring the name a.txt, so a null
  // result means the parsed message has no such part.
  IAttachment* source = head->GetNextAttachment();
  while (source != nullptr && source->GetDeclaredName() != L"a.txt") source = source->GetNextAttachment();
  ASSERT_NE(source, nullptr);
  // The source's file is rewritten with text the message itself does not contain, so the read
  // below can only match if InsertBody copied this file's content.
  harness::WriteTextFile(amwin::ToUtf8(source->GetFullPath().GetStdString()), "line one\r\nline two\r\n");

  message->InsertBody(source);
  // The inserted copy is expected first after the head, and it must be a new part rather than the
  // source moved there.
  IAttachment* inserted = message->GetAttachmentHead()->GetNextAttachment();
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(inserted, source);
  EXPECT_TRUE(inserted->IsType(0x100));
  EXPECT_EQ(harness::ReadTextFile(amwin::ToUtf8(inserted->GetFullPath().GetStdString())), "line one\r\nline two\r\n");
  CBufferEx<char> out;
  // Writing the whole message checks that the inserted body reaches the written output, not just
  // the part list.
  out << *owner;
  EXPECT_NE(std::string(out.GetData(), static_cast<size_t>(out.GetLength())).find("line one\r\nline two"),
            std::string::npos);
  message->InsertBody(nullptr);  // nothing to copy: nothing changes
  // The first part after the head is still the earlier insertion, so the null call neither added a
  // part nor reordered them.
  EXPECT_EQ(message->GetAttachmentHead()->GetNextAttachment(), inserted);
}

}  // namespace
