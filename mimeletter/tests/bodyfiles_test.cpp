// The body that a banner or footer gives a message without one: its files lie beside the message's own part
// files, and whatever name a part from the mail declared, the new body takes none of theirs.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

using lettertest::Base64;
using lettertest::DecodeBase64;
using lettertest::kEnvelope;

const std::string kPayload = "attachment line one\r\nattachment line two\r\n";

std::string Path(const CStringW& path) { return amwin::ToUtf8(path.GetStdString()); }

// A message that is one attachment, declared under `name`.
std::string SingleAttachment(const std::string& name) {
  return kEnvelope + "Subject: file\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream; name=\"" +
         name + "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + Base64(kPayload) + "\r\n";
}

// The decoded body of the written part whose Content-Disposition names `name`.
std::string WrittenAttachment(const std::string& out, const std::string& name) {
  const size_t named = out.find("filename=\"" + name + "\"");
  if (named == std::string::npos) return "<not written>";
  const size_t body = out.find("\r\n\r\n", named);
  const size_t end = out.find("\r\n--", body + 4);
  return DecodeBase64(out.substr(body + 4, end == std::string::npos ? std::string::npos : end - body - 4));
}

class BodyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(lettertest::SetDoNotMark(true));
  }

  harness::TempFolder m_folder{"mimeletter-bodyfiles-"};
  int m_count = 0;
};

// The names the new body's files would take if they were free: an attachment declared with one of them keeps
// its file and its bytes, in the message written and after the body is edited through its own file.
TEST_F(BodyFilesTest, ANewBodyLeavesAnAttachmentOfTheSameNameAlone) {
  for (const char* name : {"part1_PLAIN.txt", "part2_HTML.txt", "part1_Parent.txt"}) {
    auto message = lettertest::OpenMessage(m_folder.Path(), ++m_count, SingleAttachment(name));
    CAttachment* attachment = lettertest::FindType(*message, "application/octet-stream");
    ASSERT_NE(attachment, nullptr) << name;
    const std::string file = Path(attachment->GetFullPath());
    ASSERT_EQ(harness::ReadTextFile(file), kPayload) << name;

    message->SetFooter(CBufferEx<wchar_t>(L"footer text"));
    EXPECT_EQ(harness::ReadTextFile(file), kPayload) << name;
    CAttachment* plain = lettertest::FindType(*message, "text/plain");
    CAttachment* html = lettertest::FindType(*message, "text/html");
    ASSERT_NE(plain, nullptr) << name;
    ASSERT_NE(html, nullptr) << name;
    // Each file of the new body is its own, beside the attachment's.
    EXPECT_NE(Path(plain->GetFullPath()), file) << name;
    EXPECT_NE(Path(html->GetFullPath()), file) << name;
    EXPECT_EQ(fs::path(Path(plain->GetFullPath())).parent_path(), fs::path(file).parent_path()) << name;
    EXPECT_EQ(harness::ReadTextFile(Path(html->GetFullPath())), "<HTML><HEAD>\r\n</HEAD>\r\n<BODY> </BODY></HTML>");

    CBufferEx<char> first;
    first << *message;
    const std::string out(first.GetData(), first.GetLength());
    EXPECT_EQ(WrittenAttachment(out, name), kPayload) << name << "\n" << out;
    EXPECT_NE(out.find("footer text"), std::string::npos) << name;

    // A rule that rewrites the body through its file changes the body only.
    harness::WriteTextFile(Path(plain->GetFullPath()), "edited body\r\n");
    plain->GetHandler()->SetModifiedOnDisk(1);
    CBufferEx<char> second;
    second << *message;
    const std::string edited(second.GetData(), second.GetLength());
    EXPECT_EQ(WrittenAttachment(edited, name), kPayload) << name << "\n" << edited;
    EXPECT_NE(edited.find("edited body"), std::string::npos) << name << "\n" << edited;
    EXPECT_EQ(harness::ReadTextFile(file), kPayload) << name;
  }
}

// A folder that already holds files of those names (an earlier body, a part) keeps them: the new body's files
// are new, the plain text empty and the HTML text the skeleton.
TEST_F(BodyFilesTest, CreateBodyAttachmentMakesFilesOfItsOwn) {
  auto message = lettertest::OpenMessage(m_folder.Path(), ++m_count, kEnvelope + "Subject: s\r\n\r\nbody\r\n");
  const std::string folder = m_folder.Path() + "/body";
  fs::create_directories(folder);
  harness::WriteTextFile(folder + "/part1_PLAIN.txt", "old text");
  harness::WriteTextFile(folder + "/part2_HTML.txt", "old html");
  harness::WriteTextFile(folder + "/part1_Parent.txt", "old parent");
  std::unique_ptr<CAttachment> body(message->CreateBodyAttachment(lettertest::Wide(folder)));
  auto* plain = static_cast<CAttachment*>(body->GetChildPtr());
  ASSERT_NE(plain, nullptr);
  CAttachment* html = plain->GetYSiblingPtr();
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(harness::ReadTextFile(folder + "/part1_PLAIN.txt"), "old text");
  EXPECT_EQ(harness::ReadTextFile(folder + "/part2_HTML.txt"), "old html");
  EXPECT_EQ(harness::ReadTextFile(folder + "/part1_Parent.txt"), "old parent");
  EXPECT_EQ(harness::ReadTextFile(Path(plain->GetFullPath())), "");
  EXPECT_EQ(harness::ReadTextFile(Path(html->GetFullPath())), "<HTML><HEAD>\r\n</HEAD>\r\n<BODY> </BODY></HTML>");
  EXPECT_EQ(harness::ReadTextFile(Path(body->GetFullPath())), "");
  for (const CAttachment* part : std::initializer_list<const CAttachment*>{body.get(), plain, html}) {
    EXPECT_EQ(fs::path(Path(part->GetFullPath())).parent_path(), fs::path(folder));
  }
  // In an empty folder the names are the usual ones.
  const std::string empty = m_folder.Path() + "/empty";
  fs::create_directories(empty);
  std::unique_ptr<CAttachment> fresh(message->CreateBodyAttachment(lettertest::Wide(empty)));
  EXPECT_EQ(fs::path(Path(fresh->GetFullPath())).filename(), "part1_Parent.txt");
  EXPECT_EQ(fs::path(Path(static_cast<CAttachment*>(fresh->GetChildPtr())->GetFullPath())).filename(),
            "part1_PLAIN.txt");
}

}  // namespace AM_UNITY_ID
}  // namespace
