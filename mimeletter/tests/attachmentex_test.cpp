// Copies of parts and the extended part: a copy shares its original's files without losing them when the
// original goes, the alternative body is demimed once, and the extended part's serialiser writes what its
// settings ask for.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kEnvelope =
    "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "X-Envelope-To: <one@example.test>\r\n";

std::string Path(const IAttachment* part) { return amwin::ToUtf8(part->GetFullPath().GetStdString()); }

std::string Str(const CBufferEx<char>& buffer) { return std::string(buffer.GetData(), buffer.GetLength()); }

class AttachmentExTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // Demimes and returns the first part after the header pseudo-part.
  CAttachment* Body(const std::string& bytes) {
    const std::string path = m_folder.Path() + "/message.eml";
    harness::WriteTextFile(path, bytes);
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                               CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()), nullptr,
                                               0, 0);
    IAttachment* head = m_message->GetAttachmentHead();
    return head != nullptr ? static_cast<CAttachment*>(head->GetNextAttachment()) : nullptr;
  }

  harness::TempFolder m_folder{"mimeletter-attex-"};
  std::unique_ptr<CMimeLetter2> m_message;
};

const std::string kMixed = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                       "--BB\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n"
                                       "--BB\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--BB--\r\n";

TEST_F(AttachmentExTest, CopyKeepsTheFilesItSharesWhenTheOriginalGoes) {
  CAttachment* body = Body(kMixed);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->GetChildPtr(), nullptr);
  const std::string bodyFile = Path(body);
  const std::string textFile = Path(body->GetChildPtr());
  const std::string binaryFile = Path(body->GetChildPtr()->GetNextStructuredAtt());
  const fs::path childFolder = fs::path(textFile).parent_path();

  auto copy = std::make_unique<CAttachmentEx>(*body);
  ASSERT_TRUE(copy->IsValid());
  ASSERT_NE(copy->GetChildPtr(), nullptr);
  EXPECT_EQ(Path(copy->GetChildPtr()), textFile);
  EXPECT_EQ(copy->GetChildPtr()->FindImmediateParent(), copy.get());
  EXPECT_EQ(copy->GetNextStructuredAtt(), nullptr);  // the body had no younger sibling to copy

  m_message->DeleteAttachment(body);  // the original and its children go
  for (const std::string& file : {bodyFile, textFile, binaryFile}) EXPECT_TRUE(fs::exists(file)) << file;
  char bytes[16] = {};
  CFile* child = copy->GetChildPtr()->GetNextStructuredAtt()->GetCFile();
  child->SeekToBegin();
  EXPECT_EQ(child->Read(bytes, sizeof bytes), 3u);  // the copy reads through a handle of its own
  EXPECT_EQ(std::string(bytes, 3), std::string("\x00\x01\x02", 3));

  copy.reset();  // the last holder removes the files and the child folder
  for (const std::string& file : {bodyFile, textFile, binaryFile}) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(childFolder));
}

TEST_F(AttachmentExTest, OriginalOutlivingItsCopyKeepsItsFiles) {
  CAttachment* body = Body(kMixed);
  ASSERT_NE(body, nullptr);
  const std::string textFile = Path(body->GetChildPtr());
  { CAttachment copy(*body); }
  EXPECT_TRUE(fs::exists(textFile));
  EXPECT_TRUE(fs::exists(Path(body)));
}

std::string Content(IAttachment* part) {
  char bytes[64] = {};
  CFile* file = part->GetCFile();
  file->SeekToBegin();
  return std::string(bytes, file->Read(bytes, sizeof bytes));
}

// Assignment makes the part a copy of another and keeps it where it stands; the files it gives up go, the ones it
// shares stay until their last holder goes.
TEST_F(AttachmentExTest, AssignmentCopiesInPlace) {
  CAttachment* body = Body(kMixed);
  ASSERT_NE(body, nullptr);
  auto* text = static_cast<CAttachment*>(body->GetChildPtr());
  auto* binary = static_cast<CAttachment*>(text->GetNextStructuredAtt());
  const std::string textFile = Path(text);
  const std::string binaryFile = Path(binary);

  *text = *binary;  // a linked part: parent and siblings stay
  EXPECT_EQ(text->FindImmediateParent(), body);
  EXPECT_EQ(body->GetChildPtr(), text);
  EXPECT_EQ(text->GetNextStructuredAtt(), binary);
  EXPECT_EQ(Path(text), binaryFile);
  EXPECT_FALSE(fs::exists(textFile));  // given up, and held by nobody
  m_message->DeleteAttachment(binary);
  EXPECT_TRUE(fs::exists(binaryFile));  // still the assigned part's
  EXPECT_EQ(Content(text), std::string("\x00\x01\x02", 3));

  // A standalone part takes the whole subtree; the source may then go.
  CAttachment whole(nullptr);
  whole = *body;
  ASSERT_NE(whole.GetChildPtr(), nullptr);
  EXPECT_EQ(whole.GetChildPtr()->FindImmediateParent(), &whole);
  EXPECT_EQ(whole.GetNextStructuredAtt(), nullptr);
  m_message->DeleteAttachment(body);
  EXPECT_TRUE(fs::exists(binaryFile));
  EXPECT_EQ(Content(whole.GetChildPtr()), std::string("\x00\x01\x02", 3));
}

// A part taken from another message, by assignment or as an appended copy, is its own message's from then on:
// that message is written after the other one is gone.
TEST_F(AttachmentExTest, APartTakenFromAnotherMessageBelongsToItsOwn) {
  const std::string other = kEnvelope + "Content-Type: multipart/mixed; boundary=\"CC\"\r\n\r\n"
                                        "--CC\r\nContent-Type: application/x-other\r\n"
                                        "Content-Disposition: attachment; filename=\"theirs.bin\"\r\n\r\n"
                                        "from the other message\r\n--CC--\r\n";
  int number = 0;
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended ? "an appended copy" : "assignment");
    auto mine = lettertest::OpenMessage(m_folder.Path(), ++number, kMixed);
    auto theirs = lettertest::OpenMessage(m_folder.Path(), ++number, other);
    CAttachment* binary = lettertest::FindType(*mine, "application/octet-stream");
    CAttachment* source = lettertest::FindType(*theirs, "application/x-other");
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(source, nullptr);
    CAttachment* taken = binary;
    if (appended) {
      taken = new CAttachment(*source);
      *mine += *taken;
    } else {
      *binary = *source;
    }
    theirs.reset();
    EXPECT_EQ(taken->GetMimeLetterPtr(), mine.get());
    EXPECT_EQ(taken->GetMimeLetterInterface(), static_cast<IAMMimeLetter*>(mine.get()));
    CBufferEx<char> out;
    out << *mine;
    EXPECT_NE(Str(out).find("from the other message"), std::string::npos) << Str(out);
  }
}

// A part assigned from its own child: the copy is made before the children are given up.
TEST_F(AttachmentExTest, AssignmentFromOwnChild) {
  CAttachment* body = Body(kMixed);
  ASSERT_NE(body, nullptr);
  auto* text = static_cast<CAttachment*>(body->GetChildPtr());
  const std::string textFile = Path(text);
  *body = *text;
  EXPECT_EQ(Path(body), textFile);
  EXPECT_EQ(body->GetChildPtr(), nullptr);
  EXPECT_TRUE(body->IsCType(IAttType::text));
  EXPECT_EQ(Content(body), "first body");
}

TEST_F(AttachmentExTest, AlternativeBodyIsDemimedOnce) {
  const struct {
    const char* type;
    bool alternative;
  } cases[] = {
      {"multipart/alternative; boundary=\"BB\"", true},
      {"Multipart/Alternative;boundary=BB", true},
      {"multipart/mixed; boundary=\"BB\"", false},
  };
  for (const auto& c : cases) {
    CAttachment* body = Body(kEnvelope + "Content-Type: " + c.type + "\r\n\r\n--BB\r\nContent-Type: text/plain\r\n\r\n"
                                                                      "plain\r\n--BB\r\nContent-Type: text/html\r\n\r\n"
                                                                      "<p>html</p>\r\n--BB--\r\n");
    ASSERT_NE(body, nullptr) << c.type;
    // The alternative body is marked as such only; the message's own multipart body as written as read.
    EXPECT_EQ(body->IsType(0x400) != FALSE, c.alternative) << c.type;
    EXPECT_EQ(body->IsType(0x20) != FALSE, !c.alternative) << c.type;
    EXPECT_EQ(body->GetNextStructuredAtt(), nullptr) << c.type;  // no second body beside it
    int children = 0;
    for (IAttachment* child = body->GetChildPtr(); child != nullptr; child = child->GetNextStructuredAtt()) ++children;
    EXPECT_EQ(children, 2) << c.type;
  }
}

TEST_F(AttachmentExTest, SerialiserWritesWhatItsSettingsAskFor) {
  CAttachment* body = Body(kEnvelope + "Content-Type: multipart/alternative; boundary=\"BB\"\r\n\r\n"
                                       "--BB\r\nContent-Type: text/plain\r\n\r\nplain words\r\n"
                                       "--BB\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--BB--\r\n");
  ASSERT_NE(body, nullptr);
  CAttachmentEx copy(*body);
  EXPECT_EQ(copy.GetWriteHeader(), 1);
  EXPECT_EQ(copy.GetNoDelimiterBefore(), 0);
  EXPECT_EQ(copy.GetNoClosingDelimiter(), 0);
  EXPECT_TRUE(copy.SetWriteHeader(0));
  EXPECT_TRUE(copy.SetNoDelimiterBefore(1));
  EXPECT_TRUE(copy.SetNoClosingDelimiter(1));
  EXPECT_EQ(copy.GetNoDelimiterBefore(), 1);
  // The message's own alternative body: no header, its children between the message's boundary lines.
  CBufferEx<char> out;
  copy.WritePart(out);
  const std::string text = Str(out);
  EXPECT_EQ(text.rfind("\r\n--BB\r\nContent-Type: text/plain\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("plain words"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n--BB\r\nContent-Type: text/html\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 10), "\r\n--BB--\r\n") << text;
}

TEST_F(AttachmentExTest, SerialiserWritesALeafWithItsHeader) {
  // A leaf with its header asked for: the Content-Type line, the other fields, the blank line, the body.
  CAttachment* body = Body(kMixed);
  ASSERT_NE(body, nullptr);
  CAttachmentEx leaf(*static_cast<CAttachment*>(body->GetChildPtr()->GetNextStructuredAtt()));
  CBufferEx<char> out;
  leaf.WritePart(out);
  EXPECT_EQ(Str(out),
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n");
  // Not written at all when flagged so.
  leaf.AddType(0x10);
  out.SetLength(0);
  leaf.WritePart(out);
  EXPECT_TRUE(out.IsEmpty());
}

// A multipart copy still holding the placeholder boundary counts as changed, so it goes out under a new boundary
// in its Content-Type and on every delimiter line.
TEST_F(AttachmentExTest, SerialiserReplacesAPlaceholderBoundary) {
  for (const char* type : {"multipart/alternative", "multipart/related", "multipart/mixed"}) {
    CAttachment* body = Body(kEnvelope + "Content-Type: multipart/mixed; boundary=\"MM\"\r\n\r\n--MM\r\n"
                             "Content-Type: " + type + "; boundary=\"TO-BE-REPLACED\"\r\n\r\n"
                             "--TO-BE-REPLACED\r\nContent-Type: text/plain\r\n\r\nplain words\r\n"
                             "--TO-BE-REPLACED\r\nContent-Type: text/html\r\n\r\n<p>html words</p>\r\n"
                             "--TO-BE-REPLACED--\r\n\r\n--MM--\r\n");
    ASSERT_NE(body, nullptr) << type;
    ASSERT_NE(body->GetChildPtr(), nullptr) << type;
    CAttachmentEx copy(*static_cast<CAttachment*>(body->GetChildPtr()));
    CBufferEx<char> out;
    copy.WritePart(out);
    const std::string text = Str(out);
    EXPECT_EQ(text.find("TO-BE-REPLACED"), std::string::npos) << type << "\n" << text;
    EXPECT_EQ(text.rfind(std::string("Content-Type: ") + type + "; boundary=\"", 0), 0u) << type << "\n" << text;
    const std::string::size_type at = text.find("boundary=\"");
    ASSERT_NE(at, std::string::npos) << type << "\n" << text;
    const std::string value = text.substr(at + 10, text.find('"', at + 10) - at - 10);
    ASSERT_FALSE(value.empty()) << type;
    EXPECT_EQ(lettertest::Count(text, "\r\n--" + value + "\r\n"), 2) << type << "\n" << text;
    EXPECT_EQ(lettertest::Count(text, "\r\n--" + value + "--\r\n"), 1) << type << "\n" << text;
    EXPECT_NE(text.find("plain words"), std::string::npos) << type;
    EXPECT_NE(text.find("<p>html words</p>"), std::string::npos) << type;
  }
}

}  // namespace
