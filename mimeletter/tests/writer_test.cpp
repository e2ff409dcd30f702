// The message writer and the operations around it: delimiters before top-level parts, placeholder boundaries,
// the processed mark, body creation, the insert setters, the subject prefix and the part-file change tracking.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "family/propstore/IDataStore.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

using lettertest::Count;
using lettertest::kEnvelope;

std::string Text(const CBufferEx<char>& buffer) { return std::string(buffer.GetData(), buffer.GetLength()); }
std::string Text(const CBufferEx<wchar_t>& buffer) {
  return amwin::ToUtf8(std::wstring(buffer.GetData(), buffer.GetLength()));
}
CBufferEx<wchar_t> Wide(const wchar_t* text) { return CBufferEx<wchar_t>(text); }

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    SetDoNotMark(true);
  }

  static void SetDoNotMark(bool on) { ASSERT_TRUE(lettertest::SetDoNotMark(on)); }

  CMimeLetter2& Open(const std::string& bytes) {
    const std::string path = m_folder.Path() + "/message" + std::to_string(++m_count) + ".eml";
    harness::WriteTextFile(path, bytes);
    const std::string work = m_folder.Path() + "/work" + std::to_string(m_count);
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                               CStringW(amwin::FromUtf8(work).c_str()), nullptr, 0, 0);
    return *m_message;
  }

  static std::string Write(CMimeLetter2& message) {
    CBufferEx<char> out;
    out << message;
    return Text(out);
  }

  static std::vector<CAttachment*> Parts(CMimeLetter2& message) {
    std::vector<CAttachment*> parts;
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      parts.push_back(static_cast<CAttachment*>(part));
    }
    return parts;
  }

  harness::TempFolder m_folder{"mimeletter-writer-"};
  std::unique_ptr<CMimeLetter2> m_message;
  int m_count = 0;
};

const std::string kSingle = kEnvelope + "Subject: Hello\r\nContent-Type: text/plain\r\n\r\nbody line\r\n";
const std::string kAttachmentsOnly = kEnvelope +
                                     "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                     "--BB\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nAAAA\r\n--BB--\r\n";

TEST_F(WriterTest, SetterTexts) {
  CMimeLetter2& message = Open(kSingle);
  const struct {
    const wchar_t* footer;
    const char* stored;
  } footers[] = {{L"Bye", "Bye\r\n"}, {L"Bye\r\n", "Bye\r\n"}, {L"", "\r\n"}, {L"Bye\n", "Bye\n\r\n"}};
  for (const auto& c : footers) {
    message.SetFooter(Wide(c.footer));
    EXPECT_EQ(Text(message.GetFooter()), c.stored);
  }
  message.SetBanner(Wide(L"Hi"));
  message.SetBanner(Wide(L"Again"));
  EXPECT_EQ(Text(message.GetBanner()), "Again");
  message.SetHTMLBanner(Wide(L"Hi"));
  EXPECT_EQ(Text(message.GetHTMLBanner()),
            "<table bgcolor=white style=\"color:black\"><tr><td>Hi</td></tr></table>");
  message.SetHTMLFooter(Wide(L"Hi"));
  EXPECT_EQ(Text(message.GetHTMLFooter()),
            "<br><br><table bgcolor=white style=\"color:black\"><tr><td>Hi</td></tr></table>");
}

TEST_F(WriterTest, ABodyIsAddedOnceWithANewBoundary) {
  CMimeLetter2& message = Open(kAttachmentsOnly);
  EXPECT_FALSE(message.HasBody());
  message.SetFooter(Wide(L"F"));
  EXPECT_TRUE(message.HasBody());
  EXPECT_EQ(Text(*message.GetContentType()), "multipart/mixed;boundary=\"NO-BOUNDARY-YET\"");
  const size_t parts = Parts(message).size();
  message.SetBanner(Wide(L"B"));
  message.SetHTMLFooter(Wide(L"H"));
  EXPECT_EQ(Parts(message).size(), parts);  // no second body
  const std::string out = Write(message);
  const std::string boundary = Text(message.GetContentType()->GetBoundaryValue());
  EXPECT_EQ(boundary.rfind("--=_NextPart_KYR_", 0), 0u) << boundary;
  EXPECT_EQ(out.find("NO-BOUNDARY-YET"), std::string::npos);
  EXPECT_EQ(out.find("TO-BE-REPLACED"), std::string::npos);
  EXPECT_EQ(Count(out, "\r\n--" + boundary + "\r\n"), 2) << out;  // the new body and the old one
  EXPECT_EQ(Count(out, "\r\n--" + boundary + "--\r\n"), 1) << out;
  // The old multipart body goes on whole under its own boundary, the attachment as it stood.
  EXPECT_NE(out.find("\r\n--BB\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nAAAA\r\n--BB--\r\n"),
            std::string::npos);
  EXPECT_EQ(Write(message), out);  // a second write settles nothing anew
}

TEST_F(WriterTest, UuencodedBlocksBecomeAttachmentsWhenABodyIsAdded) {
  const std::string uu = "begin 644 data.bin\r\n#86)C\r\n`\r\nend\r\n";
  CMimeLetter2& message = Open(kEnvelope + "Subject: uu\r\n\r\nsee the file\r\n" + uu);
  message.AddBody(nullptr);
  const std::string out = Write(message);
  EXPECT_NE(out.find("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: X-UUencode\r\n"
                     "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" + uu),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\r\n\r\nsee the file\r\n\r\n--"), std::string::npos) << out;
}

// The text a report or a signed message shows: a report's text takes the footer; signed content goes out byte for
// byte, or its signature would no longer match.
TEST_F(WriterTest, FootersInReportsButNotInSignedContent) {
  const struct {
    const char* subtype;
    bool footer;
  } cases[] = {{"report; report-type=delivery-status", true},
               {"signed; protocol=\"application/pgp-signature\"", false}};
  for (const auto& c : cases) {
    const std::string inner = "--BB\r\nContent-Type: text/plain\r\n\r\nthe text\r\n--BB\r\n"
                              "Content-Type: application/octet-stream\r\n\r\nXYZ\r\n--BB--\r\n";
    CMimeLetter2& message = Open(kEnvelope + "Subject: s\r\nContent-Type: multipart/" + c.subtype +
                                 "; boundary=\"BB\"\r\n\r\n" + inner);
    message.SetFooter(Wide(L"FOOTER"));
    const std::string out = Write(message);
    EXPECT_EQ(out.find("the text\r\nFOOTER") != std::string::npos, c.footer) << c.subtype << "\n" << out;
    // The report itself goes on as it stood; signed content whole.
    const std::string report = "\r\n--BB\r\nContent-Type: application/octet-stream\r\n\r\nXYZ\r\n--BB--\r\n";
    EXPECT_NE(out.find(c.footer ? report : inner), std::string::npos) << out;
  }
}

TEST_F(WriterTest, DelimitersBeforeTopLevelParts) {
  // Parts after the head of a message made multipart get their delimiter by their "ParseResult".
  const struct {
    int parseResult;
    const char* before;
    bool closed;
  } cases[] = {{0, "\r\n--B\r\n", true}, {3, "\r\n", false}, {4, "\r\n--B--\r\n\r\n", false}, {1, "\r\n--B\r\n", false}};
  for (const auto& c : cases) {
    CMimeLetter2& message = Open(kEnvelope + "Content-Type: multipart/mixed; boundary=B\r\n\r\n");
    IAttachment* head = message.GetAttachmentHead();
    ASSERT_NE(head, nullptr);
    message.DeleteAttachment(head->GetNextAttachment());  // the (empty) multipart body as read
    const std::string file = m_folder.Path() + "/extra" + std::to_string(m_count) + ".txt";
    harness::WriteTextFile(file, "extra");
    auto* part = new CAttachment(CStringW(amwin::FromUtf8(file).c_str()), "7bit", "text/plain", 1, &message, 0, 1);
    part->GetDataStore()->SetData(L"ParseResult", c.parseResult);
    message += *part;
    const std::string out = Write(message);
    const std::string expected = std::string(c.before) + "Content-Type: text/plain\r\n"
                                 "Content-Transfer-Encoding: 7bit\r\n\r\nextra";
    EXPECT_NE(out.find(expected), std::string::npos) << c.parseResult << "\n" << out;
    EXPECT_EQ(out.size() >= 9 && out.compare(out.size() - 9, 9, "\r\n--B--\r\n") == 0, c.closed) << c.parseResult;
  }
}

// A plug-in may delete the file it built a part from as soon as the part is appended: the message has taken the
// file, and writes the part with its content.
TEST_F(WriterTest, APartAppendedFromAFileKeepsItsContentWhenTheFileGoes) {
  const struct {
    const char* name;
    const char* type;
    std::string content;
    std::vector<std::string> written;
  } cases[] = {
      {"embedded.eml", "message/rfc822",
       "From: inner@example.org\r\nTo: one@example.test\r\nSubject: the embedded subject\r\n"
       "Content-Type: text/plain\r\n\r\nthe embedded body\r\n",
       {"Subject: the embedded subject", "the embedded body"}},
      // Not named as a message file: written from its file as it stands.
      {"embedded.txt", "message/rfc822",
       "From: inner@example.org\r\nTo: one@example.test\r\nSubject: the embedded subject\r\n\r\n"
       "the embedded body\r\n",
       {"Subject: the embedded subject", "the embedded body"}},
      {"report.dat", "application/octet-stream", "the report's bytes", {"the report's bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMimeLetter2& message = Open(kAttachmentsOnly);
    const std::string folder = m_folder.Path() + "/plugin" + std::to_string(m_count);
    fs::create_directories(folder);
    const std::string file = folder + "/" + c.name;
    harness::WriteTextFile(file, c.content);
    auto* part = new CAttachment(lettertest::Wide(file), "binary", c.type, 0, &message, 0, 0);
    message += *part;
    DeleteFileW(lettertest::Wide(file).GetString());
    ASSERT_FALSE(fs::exists(file));
    const std::string out = Write(message);
    for (const std::string& text : c.written) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
  // A part of the message's own, moved to its top level, keeps its file where it is.
  CMimeLetter2& message = Open(kAttachmentsOnly);
  CAttachment* attachment = Parts(message).back();
  const std::string file = amwin::ToUtf8(attachment->GetFullPath().GetStdString());
  attachment->DisconnectAttachment();
  message += *attachment;
  EXPECT_EQ(amwin::ToUtf8(attachment->GetFullPath().GetStdString()), file);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(WriterTest, SingleTextBodyTakesInsertsUnlessNamedOrAttached) {
  // The searches are exact: "Name=" is no name, "Attachment" no attachment.
  const struct {
    const char* fields;
    bool inserts;
  } cases[] = {
      {"Content-Type: text/plain\r\n", true},
      {"Content-Type: text/plain; name=\"a.txt\"\r\n", false},
      {"Content-Type: text/plain; Name=\"a.txt\"\r\n", true},
      {"Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", false},
      {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=\"a.txt\"\r\n", false},
  };
  for (const auto& c : cases) {
    CMimeLetter2& message = Open(kEnvelope + c.fields + "\r\nbody line\r\n");
    message.GetAttachmentHead();
    message.SetFooter(Wide(L"FOOT"));
    const std::string out = Write(message);
    // (An attached text is no body: the message gets a new body, which takes the footer.)
    EXPECT_EQ(out.find("body line\r\nFOOT") != std::string::npos, c.inserts) << c.fields << out;
  }
}

// A body inside multipart/related (alone, or as the choices of an alternative in it) carries the banner and the
// footer once, and the rest of the message stands as it was.
TEST_F(WriterTest, RelatedBodiesTakeTheInsertsOnce) {
  const std::string image = "\r\n--R\r\nContent-Type: image/png\r\nContent-ID: <i>\r\n\r\nPNGDATA\r\n--R--\r\n";
  const struct {
    const char* what;
    std::string body;
    int plain;
    int html;
  } cases[] = {
      {"html", "--R\r\nContent-Type: text/html\r\n\r\n<html><body>page</body></html>" + image, 0, 1},
      {"alternative",
       "--R\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n--A\r\nContent-Type: text/plain\r\n\r\n"
       "plain words\r\n--A\r\nContent-Type: text/html\r\n\r\n<html><body>page</body></html>\r\n--A--\r\n" + image,
       1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMimeLetter2& message =
        Open(kEnvelope + "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n" + c.body);
    ASSERT_NE(message.GetAttachmentHead(), nullptr);
    message.SetFooter(Wide(L"PLAINFOOT"));
    message.SetHTMLFooter(Wide(L"HTMLFOOT"));
    const std::string out = Write(message);
    EXPECT_EQ(Count(out, "PLAINFOOT"), c.plain) << out;
    EXPECT_EQ(Count(out, "HTMLFOOT"), c.html) << out;
    EXPECT_EQ(Count(out, "PNGDATA"), 1) << out;
    EXPECT_EQ(Count(out, "--R--"), 1) << out;
  }
}

// The usual HTML mail with an attachment has its body text below the part of the message's multipart body: the
// setters find it there (no second, empty body), and the footers go into the parts a mail program shows as the
// body (every alternative, the root of a related part, the first part of a mixed one) once each.
TEST_F(WriterTest, NestedBodiesTakeTheInsertsOnceWithoutANewBody) {
  const std::string plain = "Content-Type: text/plain\r\n\r\nplain words";
  const std::string html = "Content-Type: text/html\r\n\r\n<html><body>html words</body></html>";
  const auto multipart = [](const std::string& subtype, const std::string& boundary,
                            const std::vector<std::string>& parts) {
    std::string text = "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\r\n\r\n";
    for (const std::string& part : parts) text += "--" + boundary + "\r\n" + part + "\r\n";
    return text + "--" + boundary + "--\r\n";
  };
  const std::string pdf = "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n"
                          "\r\n%PDF";
  const std::string image = "Content-Type: image/png\r\nContent-ID: <i@x>\r\n\r\nPNG";
  const std::string alternative = multipart("alternative", "AA", {plain, html});
  const struct {
    const char* name;
    std::string body;
    int plainFooters;
    int htmlFooters;
  } cases[] = {
      {"mixed holding alternative", multipart("mixed", "MM", {alternative, pdf}), 1, 1},
      {"mixed holding related", multipart("mixed", "MM", {multipart("related", "RR", {html, image}), pdf}), 0, 1},
      {"related holding alternative", multipart("related", "RR", {alternative, image}), 1, 1},
      {"alternative in related in mixed",
       multipart("mixed", "MM", {multipart("related", "RR", {alternative, image}), pdf}), 1, 1},
      {"mixed with inline texts after its body", multipart("mixed", "MM", {plain, pdf, plain, html}), 1, 0},
  };
  for (const auto& c : cases) {
    CMimeLetter2& message = Open(kEnvelope + "Subject: nested\r\n" + c.body);
    EXPECT_TRUE(message.HasBody()) << c.name;
    const size_t parts = Parts(message).size();
    message.SetFooter(Wide(L"PLAIN-FOOT"));
    message.SetHTMLFooter(Wide(L"HTML-FOOT"));
    EXPECT_EQ(Parts(message).size(), parts) << c.name;
    const std::string out = Write(message);
    EXPECT_EQ(Count(out, "PLAIN-FOOT"), c.plainFooters) << c.name << out;
    EXPECT_EQ(Count(out, "HTML-FOOT"), c.htmlFooters) << c.name << out;
    EXPECT_EQ(out.find("NO-BOUNDARY-YET"), std::string::npos) << c.name;
  }
}

// A header that ends without its blank line still ends before the body the writer adds or writes: the footer is
// never written as a header line of its own.
TEST_F(WriterTest, AHeaderWithoutItsBlankLineEndsBeforeTheBody) {
  for (const std::string& header : {std::string("Subject: bare\r\nFrom: a@example.test"),
                                    std::string("Subject: bare\r\nFrom: a@example.test\r\n"),
                                    std::string("Subject: bare\r\nContent-Type: text/plain\r\n")}) {
    CMimeLetter2& message = Open(kEnvelope + header);
    message.GetAttachmentHead();
    message.SetFooter(Wide(L"Footer: injected"));
    message.SetHTMLFooter(Wide(L"html footer"));
    const std::string out = Write(message);
    const size_t blank = out.find("\r\n\r\n");
    const size_t footer = out.find("Footer: injected");
    ASSERT_NE(footer, std::string::npos) << out;
    EXPECT_LT(blank, footer) << out;
    EXPECT_NE(out.find("Subject: bare\r\n"), std::string::npos) << out;
  }
}

TEST_F(WriterTest, ExtendedPartsChooseTheirDelimiters) {
  const struct {
    int noDelimiter;
    int noClosing;
    bool delimited;
    bool closed;
  } cases[] = {{0, 0, true, true}, {1, 0, false, true}, {0, 1, true, false}, {1, 1, false, false}};
  for (const auto& c : cases) {
    CMimeLetter2& message = Open(kEnvelope + "Content-Type: multipart/mixed; boundary=B\r\n\r\n");
    IAttachment* head = message.GetAttachmentHead();
    ASSERT_NE(head, nullptr);
    message.DeleteAttachment(head->GetNextAttachment());
    const std::string file = m_folder.Path() + "/extra" + std::to_string(m_count) + ".txt";
    harness::WriteTextFile(file, "extra");
    CAttachment plain(CStringW(amwin::FromUtf8(file).c_str()), "7bit", "text/plain", 1, &message, 0, 1);
    auto* part = new CAttachmentEx(plain);
    part->SetNoDelimiterBefore(c.noDelimiter);
    part->SetNoClosingDelimiter(c.noClosing);
    message += *part;
    const std::string out = Write(message);
    EXPECT_EQ(out.find("\r\n--B\r\nContent-Type: text/plain") != std::string::npos, c.delimited) << out;
    EXPECT_EQ(out.find("\r\n--B--\r\n") != std::string::npos, c.closed) << out;
  }
}

TEST_F(WriterTest, ProcessedMarkOnce) {
  CMimeLetter2& message = Open(kSingle);
  SetDoNotMark(false);
  EXPECT_EQ(Write(message), kSingle);  // opened from its file: counted as marked
  message.GetDataStore()->SetData(L"ProcessMarked", 0);
  const std::string marked = Write(message);
  EXPECT_EQ(Count(marked, "X-KYR-Processed: 7_3_0_01181__"), 1);
  EXPECT_EQ(Write(message), marked);
  SetDoNotMark(true);
}

TEST_F(WriterTest, SubjectPrefix) {
  const struct {
    const char* subject;
    const char* decoded;
  } cases[] = {
      {"Subject: Hello\r\n", "[X] Hello"},
      {"Subject: =?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=\r\n", "[X] \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"", "[X] "},
  };
  for (const auto& c : cases) {
    CMimeLetter2& message = Open(kEnvelope + c.subject + "Content-Type: text/plain\r\n\r\nbody\r\n");
    message.PrependSubject(L"[X] ");
    EXPECT_EQ(Text(message.GetDecodedSubjectForDisplay()), c.decoded) << c.subject;
    EXPECT_EQ(Count(Write(message), "Subject:"), 1) << c.subject;
  }
}

TEST_F(WriterTest, InsertBodyCopiesThePartFile) {
  CMimeLetter2& message = Open(kAttachmentsOnly);
  const auto parts = Parts(message);
  CAttachment* attachment = parts.back();
  harness::WriteTextFile(amwin::ToUtf8(attachment->GetFullPath().GetStdString()), "line one\r\nline two\r\n");
  attachment->SetDeclaredName(L"../../evil.txt");
  message.InsertBody(attachment);
  auto* inserted = static_cast<CAttachment*>(message.GetHeadPart()->GetYSiblingPtr());
  ASSERT_NE(inserted, attachment);
  EXPECT_TRUE(inserted->IsType(0x100));
  const fs::path copy = amwin::ToUtf8(inserted->GetFullPath().GetStdString());
  EXPECT_EQ(copy.filename(), "evil.txt_QEL_COPY");
  EXPECT_EQ(copy.parent_path() / "", fs::path(amwin::ToUtf8(message.GetHeadPart()->GetPath().GetStdString())));
  // A second insert of the same source finds the copy there and inserts nothing.
  message.InsertBody(attachment);
  EXPECT_EQ(message.GetHeadPart()->GetYSiblingPtr(), inserted);
  // An empty source inserts nothing and leaves its copy.
  harness::WriteTextFile(amwin::ToUtf8(attachment->GetFullPath().GetStdString()), "");
  attachment->SetDeclaredName(L"empty.txt");
  message.InsertBody(attachment);
  EXPECT_EQ(message.GetHeadPart()->GetYSiblingPtr(), inserted);
  EXPECT_TRUE(fs::exists(copy.parent_path() / "empty.txt_QEL_COPY"));
}

TEST_F(WriterTest, CreateBodyAttachmentMakesItsFiles) {
  CMimeLetter2& message = Open(kSingle);
  const std::string folder = m_folder.Path() + "/body";
  fs::create_directories(folder);
  std::unique_ptr<CAttachment> body(message.CreateBodyAttachment(CStringW(amwin::FromUtf8(folder).c_str())));
  const auto file = [](IAttachment* part) { return amwin::ToUtf8(part->GetFullPath().GetStdString()); };
  EXPECT_EQ(harness::ReadTextFile(file(body->GetChildPtr())), "");
  EXPECT_EQ(harness::ReadTextFile(file(static_cast<CAttachment*>(body->GetChildPtr())->GetYSiblingPtr())),
            "<HTML><HEAD>\r\n</HEAD>\r\n<BODY> </BODY></HTML>");
  ASSERT_NE(body->GetChildPtr(), nullptr);
  EXPECT_TRUE(body->IsSubType(IAttType::alternative));
  // The container is no file: it names none (a mail program offering named parts as files would offer the body),
  // and has no transfer encoding of its own.
  EXPECT_EQ(Text(body->GetContentField()), "multipart/alternative;boundary=\"TO-BE-REPLACED\"");
  EXPECT_EQ(Text(body->GetContentEncod()), "");
  EXPECT_TRUE(static_cast<CAttachment*>(body->GetChildPtr())->GetYSiblingPtr()->IsSubType(IAttType::html));
}

TEST_F(WriterTest, PartFileStatus) {
  CMimeLetter2& message = Open(kAttachmentsOnly);
  const auto parts = Parts(message);
  message.CloseAllAttachments();
  for (CAttachment* part : parts) EXPECT_FALSE(part->IsValid());
  message.OpenAllAttachments();
  for (CAttachment* part : parts) EXPECT_TRUE(part->IsValid());
  const std::string file = amwin::ToUtf8(parts.back()->GetFullPath().GetStdString());
  harness::WriteTextFile(file, "rewritten");
  EXPECT_TRUE(GetFileAttributesW(parts.back()->GetFullPath().GetString()) & FILE_ATTRIBUTE_ARCHIVE);
  message.StoreAllAttachmentStatusData();
  EXPECT_FALSE(GetFileAttributesW(parts.back()->GetFullPath().GetString()) & FILE_ATTRIBUTE_ARCHIVE);
  // A removed file takes its part out of the tree; the walk goes on after it.
  fs::remove(file);
  message.CheckAllAttachmentsForModification();
  EXPECT_EQ(Parts(message).size(), parts.size() - 1);
  EXPECT_EQ(Write(message).find("a.bin"), std::string::npos) << Write(message);
}

}  // namespace AM_UNITY_ID
}  // namespace
