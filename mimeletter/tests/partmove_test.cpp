// Parts moved, linked, copied or appended within a message and between messages: what the message then writes
// (read back by the model itself) and which files the operation leaves where.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/afx/AfxColl.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

using lettertest::kEnvelope;
using lettertest::Wide;

// mixed: alternative (plain, html), s.bin ("secret bytes" in base64).
const std::string kMixed = kEnvelope + "Subject: source\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"MM\"\r\n\r\n"
                           "--MM\r\nContent-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n"
                           "--AA\r\nContent-Type: text/plain\r\n\r\nthe plain alternative\r\n"
                           "--AA\r\nContent-Type: text/html\r\n\r\n<p>the html alternative</p>\r\n--AA--\r\n"
                           "--MM\r\nContent-Type: application/octet-stream; name=\"s.bin\"\r\n"
                           "Content-Disposition: attachment; filename=\"s.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\nc2VjcmV0IGJ5dGVz\r\n--MM--\r\n";
const std::string kSingle = kEnvelope + "Subject: single\r\nContent-Type: text/plain\r\n\r\n"
                                        "the single body text, long enough to reach past the target's\r\n";
const std::string kTarget = kEnvelope + "Subject: target\r\nMIME-Version: 1.0\r\n"
                                        "Content-Type: multipart/mixed; boundary=\"TT\"\r\n\r\n"
                                        "--TT\r\nContent-Type: text/plain\r\n\r\ntarget text\r\n--TT--\r\n";

std::string PathOf(const IAttachment& part) { return amwin::ToUtf8(part.GetFullPath().GetStdString()); }

class PartMoveTest : public ::testing::Test {
 public:  // the cases reach the fixture's helpers
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(lettertest::SetDoNotMark(true));
  }

  std::unique_ptr<CMimeLetter2> Open(const std::string& bytes) {
    return lettertest::OpenMessage(m_folder.Path(), ++m_count, bytes);
  }

  // A file of the caller's, in `folder` (made when missing).
  std::string CallerFile(const std::string& folder, const std::string& name, const std::string& content) {
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    harness::WriteTextFile(path, content);
    return path;
  }

  // `parts` moved by the message under a new multipart part of a plug-in's.
  void MoveUnderNewParent(CMimeLetter2& message, std::initializer_list<CAttachment*> parts) {
    const std::string path = CallerFile(m_folder.Path() + "/plugin", "parent.txt", "");
    auto* parent =
        new CAttachment(Wide(path), "", "multipart/mixed;boundary=\"TO-BE-REPLACED\"", 0, &message, 0, 1);
    CPtrArray moved;
    for (CAttachment* part : parts) moved.Add(static_cast<IAttachment*>(part));
    message.MoveAttachments(parent, moved);
  }

  // The message as written, read back: the content of every leaf part the model finds in it.
  std::vector<std::string> Leaves(CMimeLetter2& message) {
    CBufferEx<char> out;
    out << message;
    m_written = std::string(out.GetData(), out.GetLength());
    auto reread = Open(m_written);
    std::vector<std::string> leaves;
    for (IAttachment* part = reread->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      if (part->IsType(attflag::kNotWrittenOut) || part->GetChildPtr() != nullptr) continue;
      leaves.push_back(harness::ReadTextFile(PathOf(*part)));
    }
    return leaves;
  }

  harness::TempFolder m_folder{"mimeletter-move-"};
  int m_count = 0;
  std::string m_written;
};

CAttachment* Find(CMimeLetter2& message, const char* type) {
  CAttachment* part = lettertest::FindType(message, type);
  EXPECT_NE(part, nullptr) << type;
  return part;
}

// Whether one leaf holds `text`.
bool HasLeaf(const std::vector<std::string>& leaves, const std::string& text) {
  for (const std::string& leaf : leaves) {
    if (leaf.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every part file of the message lies in its part folder or below it.
void ExpectFilesAtHome(CMimeLetter2& message) {
  const std::string home = amwin::ToUtf8(std::wstring(message.GetAttachDir()));
  for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    const std::string path = PathOf(*part);
    EXPECT_EQ(path.rfind(home, 0), 0U) << path << " outside " << home;
    EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// Each operation moves or links parts, possibly out of a message that is then deleted; the target is written and
// read back, and must hold every listed content in a part of its own.
TEST_F(PartMoveTest, MovedPartsAreWrittenWithTheirOwnContent) {
  const struct {
    const char* name;
    const std::string* target;  // the message changed
    // Changes `target` (parts may come from `source`, which is deleted afterwards).
    std::function<void(PartMoveTest&, CMimeLetter2& target, CMimeLetter2& source)> change;
    std::vector<std::string> contents;
  } cases[] = {
      {"a text part taken out of an alternative and inserted after the attachment", &kMixed,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2&) {
         CAttachment* plain = Find(t, "text/plain");
         plain->DisconnectAttachment();
         Find(t, "application/octet-stream")->InsertAttachment(plain);
       },
       {"the plain alternative", "<p>the html alternative</p>", "secret bytes"}},
      {"the attachment moved under the alternative", &kMixed,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2&) {
         CAttachment* file = Find(t, "application/octet-stream");
         file->DisconnectAttachment();
         Find(t, "text/html")->InsertAttachment(file);
       },
       {"the plain alternative", "<p>the html alternative</p>", "secret bytes"}},
      {"the attachment and a text moved under a new parent", &kMixed,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2&) {
         f.MoveUnderNewParent(t, {Find(t, "application/octet-stream"), Find(t, "text/plain")});
       },
       {"the plain alternative", "<p>the html alternative</p>", "secret bytes"}},
      {"another message's attachment added after the target's last part", &kTarget,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2& s) {
         CAttachment* file = Find(s, "application/octet-stream");
         file->DisconnectAttachment();
         static_cast<CAttachment*>(t.GetAttachmentHead())->AddAttachment(file);
       },
       {"target text", "secret bytes"}},
      {"another message's alternative inserted with its children", &kTarget,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2& s) {
         CAttachment* alternative = Find(s, "multipart/alternative");
         alternative->DisconnectAttachment();
         Find(t, "text/plain")->InsertAttachment(alternative);
       },
       {"target text", "the plain alternative", "<p>the html alternative</p>"}},
      {"another message's parts moved under a new parent", &kTarget,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2& s) {
         f.MoveUnderNewParent(t, {Find(s, "application/octet-stream"), Find(s, "text/html")});
       },
       {"target text", "secret bytes", "<p>the html alternative</p>"}},
      {"a copy of a single-part body appended", &kTarget,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2&) {
         auto single = f.Open(kSingle);
         auto* body = static_cast<CAttachment*>(single->GetAttachmentHead()->GetNextAttachment());
         t += *new CAttachment(*body);
       },
       {"target text", "the single body text, long enough"}},
      {"a single-part body assigned to the target's text", &kTarget,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2&) {
         auto single = f.Open(kSingle);
         auto* body = static_cast<CAttachment*>(single->GetAttachmentHead()->GetNextAttachment());
         *Find(t, "text/plain") = *body;
       },
       {"the single body text, long enough"}},
      {"a text part made over a file of the caller's and inserted", &kTarget,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2&) {
         const std::string path = f.CallerFile(f.m_folder.Path() + "/plugin", "note.txt", "the inserted note\r\n");
         Find(t, "text/plain")->InsertAttachment(new CAttachment(Wide(path), "", "text/plain", 1, &t, 0, 0));
       },
       {"target text", "the inserted note"}},
      {"a file written into the part folder, appended and deleted", &kTarget,
       [](PartMoveTest& f, CMimeLetter2& t, CMimeLetter2&) {
         t.GetAttachmentHead();
         const std::string folder = amwin::ToUtf8(std::wstring(t.GetAttachDir()));
         const std::string path = f.CallerFile(folder, "report.dat", "the report's bytes");
         t += *new CAttachment(Wide(path), "binary", "application/octet-stream", 0, &t, 0, 0);
         DeleteFileW(Wide(path).GetString());
       },
       {"target text", "the report's bytes"}},
      // A part still linked where it stands is moved, not linked twice.
      {"a part of the target's body appended as it stands", &kMixed,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2&) { t += *Find(t, "application/octet-stream"); },
       {"the plain alternative", "<p>the html alternative</p>", "secret bytes"}},
      {"the only part of the target's body appended to it", &kTarget,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2&) { t += *Find(t, "text/plain"); },
       {"target text"}},
      {"another message's part appended as it stands", &kTarget,
       [](PartMoveTest&, CMimeLetter2& t, CMimeLetter2& s) { t += *Find(s, "text/html"); },
       {"target text", "<p>the html alternative</p>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = Open(*c.target);
    auto source = Open(kMixed);
    ASSERT_NE(target->GetAttachmentHead(), nullptr);
    ASSERT_NE(source->GetAttachmentHead(), nullptr);
    c.change(*this, *target, *source);
    source.reset();
    const std::vector<std::string> leaves = Leaves(*target);
    for (const std::string& content : c.contents) EXPECT_TRUE(HasLeaf(leaves, content)) << content << "\n" << m_written;
    ExpectFilesAtHome(*target);
  }
}

// An attached message file of the caller's: the part takes it and the parts demimed from it into its part folder.
TEST_F(PartMoveTest, AnAppendedMessageFileLeavesNothingInTheCallersFolder) {
  auto target = Open(kTarget);
  ASSERT_NE(target->GetAttachmentHead(), nullptr);
  const std::string folder = m_folder.Path() + "/rule";
  const std::string path = CallerFile(folder, "signed.eml", kMixed.substr(kEnvelope.size()));
  *target += *new CAttachment(Wide(path), "binary", "message/rfc822", 0, target.get(), 0, 0);
  DeleteFileW(Wide(path).GetString());
  EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
  const std::vector<std::string> leaves = Leaves(*target);
  for (const char* content : {"target text", "the plain alternative", "secret bytes"}) {
    EXPECT_TRUE(HasLeaf(leaves, content)) << content << "\n" << m_written;
  }
  ExpectFilesAtHome(*target);
}

// A part appended to a message whose body is its own multipart part goes out inside that multipart, before the
// closing delimiter line, where mail programs look for it.
TEST_F(PartMoveTest, AnAppendedPartIsWrittenBeforeTheClosingDelimiter) {
  const struct {
    const char* name;
    std::string message;
    const char* closing;
  } cases[] = {
      {"mixed", kTarget, "\r\n--TT--\r\n"},
      {"mixed with an epilogue", kTarget + "the epilogue\r\n", "\r\n--TT--\r\n"},
      {"nested", kMixed, "\r\n--MM--\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = Open(c.message);
    ASSERT_NE(message->GetAttachmentHead(), nullptr);
    const std::string path = CallerFile(m_folder.Path() + "/plugin", "added.dat", "the added bytes");
    *message += *new CAttachment(Wide(path), "binary", "application/octet-stream", 0, message.get(), 0, 0);
    const std::vector<std::string> leaves = Leaves(*message);
    const size_t added = m_written.find("added.dat");
    ASSERT_NE(added, std::string::npos) << m_written;
    EXPECT_LT(added, m_written.find(c.closing)) << m_written;
    EXPECT_EQ(lettertest::Count(m_written, c.closing), 1) << m_written;
    EXPECT_TRUE(HasLeaf(leaves, "the added bytes")) << m_written;
  }
}


// One line a part of a message file, in pre-order: its simple content type, then (for a leaf) its decoded content
// in hex, text as UTF-8 with CR LF read as LF.
const char kPythonParts[] = R"(
import email, email.policy, sys
data = open(sys.argv[1], 'rb').read()
if data.startswith(b'From '):
    data = data.split(b'\r\n', 1)[1]
for part in email.message_from_bytes(data, policy=email.policy.compat32).walk():
    content = '-'
    if not part.is_multipart():
        payload = part.get_payload(decode=True) or b''
        if part.get_content_maintype() == 'text':
            payload = payload.decode(part.get_content_charset('us-ascii')).encode('utf-8')
            payload = payload.replace(b'\r\n', b'\n')
        content = payload.hex()
    print(part.get_content_type(), content)
)";

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  return hex;
}

// The same lines as the model reads the message back.
std::string ModelParts(CMimeLetter2& message) {
  std::string lines;
  for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    int parseResult = 0;
    ReadDataStoreInt(part->GetDataStore(), L"ParseResult", parseResult, 0);
    if (part->IsType(attflag::kNotWrittenOut) || parseResult == 4) continue;  // an epilogue
    CBufferEx<char> type;
    static_cast<CAttachment*>(part)->GetContentField().GetSimpleContentType(type);
    std::string content = "-";
    if (!part->IsCType(IAttType::multipart)) {
      std::string bytes = harness::ReadTextFile(PathOf(*part));
      if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
      if (part->IsCType(IAttType::text)) {
        for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at)) bytes.erase(at, 1);
      }
      content = Hex(bytes);
    }
    lines += std::string(type.GetData(), type.GetLength()) + " " + content + "\n";
  }
  return lines;
}

// A file appended to a message whose body is not a mixed multipart: the message becomes multipart/mixed, its old
// body (a signed or alternative multipart as it stood) the first part, the file the second; mail readers (the
// model and Python's email package alike) find both.
TEST_F(PartMoveTest, AnAppendedPartMakesASinglePartOrAlternativeOrSignedMessageMixed) {
  const std::string signedBody =
      "--SS\r\nContent-Type: text/plain\r\n\r\nsigned text\r\n"
      "--SS\r\nContent-Type: application/pgp-signature\r\n\r\nSIG\r\n--SS--\r\n";
  const std::string alternativeBody = "--AA\r\nContent-Type: text/plain\r\n\r\nthe plain one\r\n"
                                      "--AA\r\nContent-Type: text/html\r\n\r\n<p>the html one</p>\r\n--AA--\r\n";
  const std::string file("\x00\x01\xFFthe appended file\r\n\x80", 23);
  const std::string added = "application/octet-stream " + Hex(file) + "\n";
  const struct {
    const char* name;
    std::string message;
    std::string parts;  // as both readers give them
    std::string kept;   // bytes of the old body the written message holds unchanged
  } cases[] = {
      {"no MIME header", kEnvelope + "Subject: plain\r\n\r\nthe old body\r\n",
       "multipart/mixed -\ntext/plain " + Hex("the old body\n") + "\n" + added, ""},
      {"text/plain in quoted-printable",
       kEnvelope + "Subject: mime\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9 au lait\r\n",
       "multipart/mixed -\ntext/plain " + Hex("caf\xC3\xA9 au lait\n") + "\n" + added, ""},
      {"alternative",
       kEnvelope + "Subject: alt\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n" +
           alternativeBody,
       "multipart/mixed -\nmultipart/alternative -\ntext/plain " + Hex("the plain one") + "\ntext/html " +
           Hex("<p>the html one</p>") + "\n" + added,
       "Content-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n" + alternativeBody},
      {"signed",
       kEnvelope + "Subject: signed\r\nMIME-Version: 1.0\r\nContent-Type: multipart/signed; "
                   "protocol=\"application/pgp-signature\"; micalg=pgp-sha256; boundary=\"SS\"\r\n\r\n" +
           signedBody,
       "multipart/mixed -\nmultipart/signed -\ntext/plain " + Hex("signed text") + "\napplication/pgp-signature " +
           Hex("SIG") + "\n" + added,
       "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha256; "
       "boundary=\"SS\"\r\n\r\n" + signedBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = Open(c.message);
    ASSERT_NE(message->GetAttachmentHead(), nullptr);
    const std::string folder = m_folder.Path() + "/caller" + std::to_string(m_count);
    const std::string path = CallerFile(folder, "added.bin", file);
    *message += *new CAttachment(Wide(path), "base64", "application/octet-stream", 0, message.get(), 0, 0);
    DeleteFileW(Wide(path).GetString());
    EXPECT_TRUE(fs::is_empty(folder));
    Leaves(*message);
    const std::string written = m_folder.Path() + "/written" + std::to_string(m_count) + ".eml";
    harness::WriteTextFile(written, m_written);
    EXPECT_EQ(ModelParts(*Open(m_written)), c.parts) << m_written;
    std::string python;
    ASSERT_EQ(harness::RunProgram({{"/usr/bin/python3", "-c", kPythonParts, written}, {}, {}}, python,
                                  std::chrono::seconds(60)),
              0)
        << python;
    EXPECT_EQ(python, c.parts) << m_written;
    EXPECT_NE(m_written.find(c.kept), std::string::npos) << m_written;
    EXPECT_EQ(lettertest::Count(m_written, "MIME-Version:"), 1) << m_written;
  }
}

// The source's first part of type `moved`, taken out and inserted after the target's first part of type `after`.
std::function<void(CMimeLetter2& target, CMimeLetter2& source)> MovedAfter(const char* moved, const char* after) {
  return [moved, after](CMimeLetter2& t, CMimeLetter2& s) {
    CAttachment* part = Find(s, moved);
    part->DisconnectAttachment();
    Find(t, after)->InsertAttachment(part);
  };
}

// A multipart part placed inside a container that uses the same boundary, at once or further up: the two must be
// written with different delimiters, or no reader can tell where the inner one ends. Where no boundary repeats, the
// moved part keeps its own.
TEST_F(PartMoveTest, AMultipartPartInsideAContainerOfTheSameBoundaryIsDelimitedApart) {
  // mixed "AA": related "RR" (alternative "MM" (plain, html)), d.bin: kMixed's boundaries the other way round.
  const std::string deep = kEnvelope + "Subject: deep\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/mixed; boundary=\"AA\"\r\n\r\n"
                                       "--AA\r\nContent-Type: multipart/related; boundary=\"RR\"\r\n\r\n"
                                       "--RR\r\nContent-Type: multipart/alternative; boundary=\"MM\"\r\n\r\n"
                                       "--MM\r\nContent-Type: text/plain\r\n\r\nthe deep plain\r\n"
                                       "--MM\r\nContent-Type: text/html\r\n\r\n<p>the deep html</p>\r\n--MM--\r\n"
                                       "--RR--\r\n"
                                       "--AA\r\nContent-Type: application/octet-stream; name=\"d.bin\"\r\n\r\n"
                                       "deep bytes\r\n--AA--\r\n";
  const std::string plain = "text/plain " + Hex("the plain alternative") + "\n";
  const std::string html = "text/html " + Hex("<p>the html alternative</p>") + "\n";
  const std::string file = "application/octet-stream " + Hex("secret bytes") + "\n";
  const std::string deepAlternative = "multipart/alternative -\ntext/plain " + Hex("the deep plain") +
                                      "\ntext/html " + Hex("<p>the deep html</p>") + "\n";
  const std::string deepFile = "application/octet-stream " + Hex("deep bytes") + "\n";
  const struct {
    const char* name;
    const std::string* target;
    const std::string* source;
    std::function<void(CMimeLetter2& target, CMimeLetter2& source)> change;
    std::string parts;  // as Python's email package reads the written message
    std::string kept;   // bytes the written message holds as they were read
  } cases[] = {
      {"another message's alternative inserted into the target's alternative of the same boundary", &kMixed, &kMixed,
       MovedAfter("multipart/alternative", "text/plain"),
       "multipart/mixed -\nmultipart/alternative -\n" + plain + "multipart/alternative -\n" + plain + html + html +
           file,
       ""},
      {"a text part assigned from its own parent", &kMixed, &kMixed,
       [](CMimeLetter2& t, CMimeLetter2&) { *Find(t, "text/plain") = *Find(t, "multipart/alternative"); },
       "multipart/mixed -\nmultipart/alternative -\nmultipart/alternative -\n" + plain + html + file + html + file,
       ""},
      {"an alternative inserted three levels below the container of its boundary", &deep, &kMixed,
       MovedAfter("multipart/alternative", "text/plain"),
       "multipart/mixed -\nmultipart/related -\nmultipart/alternative -\ntext/plain " + Hex("the deep plain") +
           "\nmultipart/alternative -\n" + plain + html + "text/html " + Hex("<p>the deep html</p>") + "\n" +
           deepFile,
       ""},
      {"a related part whose alternative repeats the target's outer boundary", &kMixed, &deep,
       MovedAfter("multipart/related", "application/octet-stream"),
       "multipart/mixed -\nmultipart/alternative -\n" + plain + html + file + "multipart/related -\n" +
           deepAlternative,
       ""},
      {"an alternative moved where no container shares its boundary", &kTarget, &kMixed,
       MovedAfter("multipart/alternative", "text/plain"),
       "multipart/mixed -\ntext/plain " + Hex("target text") + "\nmultipart/alternative -\n" + plain + html,
       "Content-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n--AA\r\nContent-Type: text/plain\r\n\r\n"
       "the plain alternative\r\n--AA\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = Open(*c.target);
    auto source = Open(*c.source);
    ASSERT_NE(target->GetAttachmentHead(), nullptr);
    ASSERT_NE(source->GetAttachmentHead(), nullptr);
    c.change(*target, *source);
    source.reset();
    Leaves(*target);
    const std::string written = m_folder.Path() + "/written" + std::to_string(m_count) + ".eml";
    harness::WriteTextFile(written, m_written);
    std::string python;
    ASSERT_EQ(harness::RunProgram({{"/usr/bin/python3", "-c", kPythonParts, written}, {}, {}}, python,
                                  std::chrono::seconds(60)),
              0)
        << python;
    EXPECT_EQ(python, c.parts) << m_written;
    EXPECT_EQ(ModelParts(*Open(m_written)), c.parts) << m_written;
    EXPECT_NE(m_written.find(c.kept), std::string::npos) << m_written;
    // Written twice, the message goes out the same: the new boundary is no stored one.
    CBufferEx<char> again;
    again << *target;
    EXPECT_EQ(std::string(again.GetData(), again.GetLength()), m_written);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
