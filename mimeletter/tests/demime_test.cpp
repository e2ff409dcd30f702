// Demiming message files into part trees: delimiters at block ends, preamble and epilogue, broken multiparts,
// the depth limit, hostile names, uuencoded blocks, body text and the part-list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "family/qelplatform/RegistryKey.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CMimeLetterData.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/ILog.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/TrimText.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

#include "generated/MimeLetter_messages.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

const std::string kEnvelope =
    lettertest::kEnvelope +
    "Received: from client [127.0.0.2] by gateway - Corvane QEL ; Sat, 12 Dec 2026 10:00:00 +0000\r\n";

struct Logged {
  DWORD id;
  int first;
  int second;
  UINT category;
};

class CapturingLog : public ILog {
 public:
  void LogMessage(HMODULE, UINT category, UINT, DWORD messageId, va_list args) override {
    va_list copy;
    va_copy(copy, args);
    const int first = va_arg(copy, int);
    const int second = messageId == mimeletter::MSG_MAX_DEPTH_REACHED ? va_arg(copy, int) : 0;
    va_end(copy);
    records.push_back({messageId, first, second, category});
  }
  std::vector<Logged> records;
};

struct Part {
  std::string type;
  std::string name;
  std::string content;
  DWORD flags;
  int parseResult;
  std::string path;
  std::string extension;
};

class DemimeTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  std::string Write(const std::string& bytes) {
    const std::string path = m_folder.Path() + "/message.eml";
    harness::WriteTextFile(path, bytes);
    return path;
  }
  CStringW Work() const { return CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()); }

  // Demimes and lists the parts after the header pseudo-part, in pre-order.
  std::vector<Part> Demime(const std::string& bytes, int basicDepth = 0, ILog* log = nullptr) {
    const std::string path = Write(bytes);
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()), Work(), log, 0, basicDepth);
    std::vector<Part> parts;
    IAttachment* head = m_message->GetAttachmentHead();
    if (head == nullptr) return parts;
    for (IAttachment* part = head->GetNextAttachment(); part != nullptr; part = part->GetNextAttachment()) {
      auto* att = static_cast<CAttachment*>(part);
      CBufferEx<char> type;
      att->GetContentField().GetSimpleContentType(type);
      int parseResult = 0;
      ReadDataStoreInt(part->GetDataStore(), L"ParseResult", parseResult, 0);
      const std::string file = amwin::ToUtf8(part->GetFullPath().GetStdString());
      parts.push_back({type.GetData(), amwin::ToUtf8(part->GetDeclaredName().GetStdString()),
                       harness::ReadTextFile(file), part->GetType(), parseResult, file,
                       amwin::ToUtf8(part->GetDeclaredExt().GetStdString())});
    }
    return parts;
  }

  harness::TempFolder m_folder{"mimeletter-demime-"};
  std::unique_ptr<CMimeLetter2> m_message;
};

std::string Multipart(const std::string& preamble, const std::vector<std::string>& bodies, const std::string& epilogue) {
  std::string text = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n" + preamble;
  for (const std::string& body : bodies) text += "\r\n--BB\r\nContent-Type: text/plain\r\n\r\n" + body;
  return text + "\r\n--BB--\r\n" + epilogue;
}

TEST_F(DemimeTest, SinglePartBodyIsTheBodyText) {
  const auto parts = Demime(kEnvelope + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                        "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\n");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type, "text/plain");
  EXPECT_TRUE(parts[0].flags & 0x100);
  EXPECT_EQ(parts[0].content, "\xEF\xBB\xBF" "caf\xC3\xA9\r\n");
}

// A single-part message's body takes the message's first transfer encoding and disposition into its own header:
// a value up to a zero byte in it, none for an empty value.
TEST_F(DemimeTest, SinglePartBodyTakesTheMessageContentFields) {
  const struct {
    std::string fields;
    const char* encoding;     // null: no such field in the part's header
    const char* disposition;
  } cases[] = {
      {"Content-Transfer-Encoding: 8bit\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n", "8bit",
       "attachment; filename=\"a.txt\""},
      {"Content-Disposition: inline\r\nContent-Disposition: attachment\r\n", nullptr, "inline"},
      {std::string("Content-Transfer-Encoding: 7bit\0junk\r\n", 38), "7bit", nullptr},
      {"Content-Transfer-Encoding:\r\nContent-Disposition: \r\n", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Demime(kEnvelope + "Content-Type: text/plain\r\n" + c.fields + "\r\nbody\r\n");
    ASSERT_NE(m_message->GetAttachmentHead(), nullptr) << c.fields;
    auto* body = static_cast<CAttachment*>(m_message->GetAttachmentHead()->GetNextAttachment());
    ASSERT_NE(body, nullptr) << c.fields;
    CKYRHeaderParser& header = body->GetHeaderParser();
    const std::pair<const char*, const char*> wanted[] = {{"Content-Transfer-Encoding", c.encoding},
                                                          {"Content-Disposition", c.disposition}};
    for (const auto& [name, value] : wanted) {
      std::string_view text;
      const bool found = header.FindText(name, false, text);
      EXPECT_EQ(found, value != nullptr) << c.fields << name;
      if (found && value != nullptr) {
        EXPECT_EQ(std::string(text), value) << c.fields << name;
      }
      EXPECT_EQ(header.CountFields(name), value != nullptr ? 1 : 0) << c.fields << name;
    }
    m_message.reset();
  }
}

// The part folder is named after the message file without its extension; a file whose name has none (a dot
// only in a folder's name or at the name's start does not count) gets the fixed name.
TEST_F(DemimeTest, PartFolderIsNamedAfterTheMessageFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"message.eml", "message.dir"},        {"two.dots.eml", "two.dots.dir"}, {"plain", "AM_Message.dir"},
      {".hidden", "AM_Message.dir"},         {"in.folder/plain", "AM_Message.dir"},
      {"in.folder/msg.txt", "msg.dir"},
  };
  fs::create_directory(m_folder.Path() + "/in.folder");
  int round = 0;
  for (const auto& [file, folder] : cases) {
    const std::string path = m_folder.Path() + "/" + file;
    harness::WriteTextFile(path, kEnvelope + "Content-Type: text/plain\r\n\r\nbody\r\n");
    const std::string work = m_folder.Path() + "/work-" + std::to_string(++round);
    CMimeLetter2 message(CStringW(amwin::FromUtf8(path).c_str()), CStringW(amwin::FromUtf8(work).c_str()), nullptr, 0,
                         0);
    ASSERT_NE(message.GetAttachmentHead(), nullptr) << file;
    EXPECT_EQ(amwin::ToUtf8(message.GetAttachDir()), work + "/" + folder + "/") << file;
    EXPECT_TRUE(fs::is_directory(work + "/" + folder)) << file;
  }
}

// Unnamed parts of a digest are numbered in the order they come, past nine too; those of any other multipart
// part take their parent's number, and those of an alternative body a letter as well.
TEST_F(DemimeTest, UnnamedPartsAreNumbered) {
  std::string digest = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                       "--BB\r\nContent-Type: multipart/digest; boundary=\"DD\"\r\n\r\n";
  for (int i = 0; i < 11; ++i) digest += "--DD\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  digest += "--DD--\r\n\r\n--BB\r\nContent-Type: multipart/alternative; boundary=\"CC\"\r\n\r\n";
  for (const char* type : {"text/plain", "text/html"}) digest += "--CC\r\nContent-Type: " + std::string(type) + "\r\n\r\nx\r\n";
  digest += "--CC--\r\n\r\n--BB--\r\n";
  std::vector<std::string> names;
  for (const Part& part : Demime(digest)) names.push_back(part.name);
  const std::vector<std::string> expected = {"part1", "part1", "part1", "part2", "part3",  "part4",
                                             "part5", "part6", "part7", "part8", "part9",  "part10",
                                             "part11", "part1", "part1--A", "part1--B"};
  EXPECT_EQ(names, expected);
}

TEST_F(DemimeTest, BodyTextMarks) {
  const struct {
    const char* header;
    const char* body;
    const char* file;
  } cases[] = {
      {"Content-Type: text/plain\r\n", "plain ascii\r\n", "plain ascii\r\n"},
      {"Content-Type: text/html\r\n", "<p>x</p>", "\xEF\xBB\xBF<p>x</p>"},
      {"Content-Type: text/plain; charset=utf-8\r\n", "\xEF\xBB\xBFmarked", "\xEF\xBB\xBFmarked"},
      {"Content-Type: text/plain; charset=koi8-r\r\n", "\xF0\xD2\xC9", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8"},
      {"Content-Type: text/plain; charset=utf-8\r\n", "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9"},
      {"Content-Type: text/html; charset=utf-8\r\n", "\xEF\xBB\xBF<p>x</p>", "\xEF\xBB\xBF<p>x</p>"},
      // Decoded HTML text goes to its file behind the mark held before it, or alone when it brings its own.
      {"Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n", "<p>caf=C3=A9</p>",
       "\xEF\xBB\xBF<p>caf\xC3\xA9</p>"},
      {"Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "=EF=BB=BF<p>x</p>", "\xEF\xBB\xBF<p>x</p>"},
  };
  for (const auto& c : cases) {
    const auto parts = Demime(kEnvelope + c.header + "\r\n" + c.body);
    ASSERT_EQ(parts.size(), 1u) << c.header;
    EXPECT_EQ(parts[0].content, c.file) << c.header;
  }
}

// A text body whose transfer decoding fails keeps what was decoded, then its bytes as they stand.
TEST_F(DemimeTest, UndecodableTextBodyKeepsItsBytes) {
  const std::string broken = "begin 644 x\r\n%8V%FPZD \r\n#8a)C\r\nend";
  const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                            "--BB\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n" +
                            broken + "\r\n--BB\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n" +
                            broken + "\r\n--BB--\r\n");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].content, "\xEF\xBB\xBF" "caf\xC3\xA9" + broken);
  EXPECT_EQ(parts[2].content, "\xEF\xBB\xBF" "caf\xC3\xA9" + broken);
}

TEST_F(DemimeTest, PreambleWithADelimiterAcrossTheChunkEnd) {
  // The first delimiter "\r\n--BB" starts 3 bytes before the preamble reader's 102400-byte chunk ends.
  const std::string preamble(102400 - 3, 'p');
  const auto parts = Demime(Multipart(preamble, {"first", "second"}, ""));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].content, "first");
  EXPECT_EQ(parts[2].content, "second");
  EXPECT_EQ(m_message->GetAttachComments().GetLength(), static_cast<int>(preamble.size()));
}

TEST_F(DemimeTest, DelimiterAcrossTwoDecodingBlocks) {
  for (size_t length : {102400u - 4, 102400u - 3, 102400u - 1, 102400u, 102400u + 1, 3 * 102400u + 7}) {
    std::string body(length, 'b');
    for (size_t i = 0; i < length; i += 77) body[i] = '\n';
    const auto parts = Demime(Multipart("", {body, "tail"}, ""));
    ASSERT_EQ(parts.size(), 3u) << length;
    EXPECT_EQ(parts[1].content, body) << length;
    EXPECT_EQ(parts[2].content, "tail") << length;
  }
}

// Only a whole delimiter line ends a part or the preamble: a line that merely begins like one ("--BBx" for the
// boundary "BB", or the closing "--BB--" with words after it) is text, also right behind a part's header.
TEST_F(DemimeTest, ALineThatOnlyBeginsLikeADelimiterIsText) {
  for (const std::string body : {"--BBx starts the body\r\nsecond line", "--BB-x", "--BB  and words", "--BBB",
                                 "--BB-- and words\r\nsecond line", "--BB--x", "--BB-- \t words"}) {
    auto parts = Demime(Multipart("", {body, "tail"}, ""));
    ASSERT_EQ(parts.size(), 3u) << body;
    EXPECT_EQ(parts[1].content, body);
    EXPECT_EQ(parts[2].content, "tail") << body;
    parts = Demime(Multipart(body, {"one"}, ""));
    ASSERT_EQ(parts.size(), 2u) << body;
    EXPECT_EQ(parts[1].content, "one") << body;
    EXPECT_EQ(std::string(m_message->GetAttachComments().View()), body);
  }
}

// A closing-like line with words after it stays in the part wherever it stands against the 102400-byte blocks
// a body is decoded in, also when the block's look-ahead ends right behind its "--"; a true closing line there
// still ends the part.
TEST_F(DemimeTest, ClosingLikeLineAtEveryBlockEdge) {
  for (int delta = -12; delta <= 4; ++delta) {
    const size_t length = static_cast<size_t>(102400 + delta);
    std::string text(length, 'b');
    for (size_t i = 0; i < length; i += 77) text[i] = '\n';
    const std::string body = text + "\r\n--BB-- hidden words\r\nlast line";
    auto parts = Demime(Multipart("", {body, "tail"}, ""));
    ASSERT_EQ(parts.size(), 3u) << delta;
    EXPECT_TRUE(parts[1].content == body) << delta << ": " << parts[1].content.size();
    EXPECT_EQ(parts[2].content, "tail") << delta;
    parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                   "Content-Type: text/plain\r\n\r\n" + text + "\r\n--BB--  \r\nepilogue\r\n");
    ASSERT_EQ(parts.size(), 3u) << delta;
    EXPECT_TRUE(parts[1].content == text) << delta << ": " << parts[1].content.size();
    EXPECT_EQ(parts[2].parseResult, 4) << delta;
  }
}

// A "begin" line is found wherever it stands against the 102400-byte blocks a body is decoded in: across a
// block's end, right at its start, or with its mode or name in the next block.
TEST_F(DemimeTest, UuencodedBlockAtEveryBlockEdge) {
  const std::string block = "begin 644 edge.bin\r\n#86)C\r\n`\r\nend\r\n";
  for (int edge : {102400, 2 * 102400}) {
    for (int delta = -24; delta <= 3; ++delta) {
      const int offset = edge + delta;
      std::string text(static_cast<size_t>(offset), 't');
      for (int i = 60; i < offset; i += 62) text.replace(static_cast<size_t>(i), 2, "\r\n");
      text.replace(static_cast<size_t>(offset) - 2, 2, "\r\n");
      const auto parts = Demime(kEnvelope + "Content-Type: text/plain\r\n\r\n" + text + block + "after\r\n");
      ASSERT_EQ(parts.size(), 3u) << offset;
      EXPECT_EQ(parts[0].content, text) << offset;
      EXPECT_EQ(parts[1].name, "edge.bin") << offset;
      EXPECT_EQ(parts[1].content, "abc") << offset;
      EXPECT_EQ(parts[2].content, "after\r\n") << offset;
    }
  }
}

TEST_F(DemimeTest, LargeBase64PartDecodesWhole) {
  std::string data;
  for (unsigned i = 0; i < 3u * 1024 * 1024; ++i) data += static_cast<char>((i * 7919u) >> 3);
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (size_t i = 0; i < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    for (int k = 18; k >= 0; k -= 6) encoded += kAlphabet[(v >> k) & 63];
    if ((i / 3) % 19 == 18) encoded += "\r\n";
  }
  const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                              "Content-Type: text/plain\r\n\r\nhi\r\n--BB\r\nContent-Type: application/octet-stream; "
                              "name=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + encoded + "\r\n--BB--\r\n";
  const auto parts = Demime(message);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].name, "big.bin");
  EXPECT_TRUE(parts[2].content == data) << parts[2].content.size();
}

TEST_F(DemimeTest, APartWithoutHeaderOrBodyAddsNothingToTheHeaderPart) {
  // The middle part is a delimiter line, a blank line and straight away the next delimiter.
  const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                              "--BB\r\nContent-Type: text/plain\r\n\r\none\r\n--BB\r\n\r\n"
                              "--BB\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--BB--\r\n";
  Demime(message);
  const std::string header =
      harness::ReadTextFile(amwin::ToUtf8(m_message->GetAttachmentHead()->GetFullPath().GetStdString()));
  size_t lines = 0;
  for (size_t at = header.find("--BB\r\n"); at != std::string::npos; at = header.find("--BB\r\n", at + 1)) ++lines;
  // The first and the last part's delimiter lines; the empty part adds none, so no line stands there twice.
  EXPECT_EQ(lines, 2u) << header;
  CBufferEx<char> out;
  out << *m_message;
  EXPECT_EQ(std::string(out.GetData(), out.GetLength()), message);
}

TEST_F(DemimeTest, ParseResults) {
  // 4: text after the closing delimiter becomes a part of its own.
  auto parts = Demime(Multipart("", {"one"}, "epilogue text\r\n"));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].parseResult, 4);
  EXPECT_EQ(parts[2].content, "epilogue text\r\n");
  // A multipart whose delimiter never appears (3), and one whose first part header is cut off by the end of the
  // data (1), get no part inside: the multipart part keeps the text whole, and it is written back as it stands.
  const struct {
    std::string body;
  } broken[] = {{"--CC\r\nno delimiter here\r\n"}, {"--BB\r\nContent-Type: text/html"}};
  for (const auto& c : broken) {
    const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n" + c.body;
    parts = Demime(message);
    ASSERT_EQ(parts.size(), 1u) << c.body;
    EXPECT_EQ(parts[0].type, "multipart/mixed");
    EXPECT_TRUE(parts[0].flags & 0x20);
    EXPECT_EQ(m_message->GetAttachmentHead()->GetNextAttachment()->GetChildPtr(), nullptr);
    CBufferEx<char> out;
    out << *m_message;
    EXPECT_EQ(std::string(out.GetData(), out.GetLength()), message) << c.body;
  }
  // 1 for the message's own body: a body without MIME structure that is not there at all.
  parts = Demime(kEnvelope + "Content-Type: text/plain\r\n\r\n");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].parseResult, 1);
  EXPECT_EQ(parts[0].flags & 0x120, 0x120u);
  EXPECT_EQ(parts[0].content, "");
}

// A multipart/alternative body ends at its closing delimiter: what follows that is a part of the message of its
// own, next to the alternative body, and the message is written back as it came.
TEST_F(DemimeTest, AlternativeBodyEndsAtItsClosingDelimiter) {
  const std::string message = kEnvelope + "Content-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n"
                              "--AA\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                              "--AA\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--AA--\r\nepilogue text\r\n";
  const auto parts = Demime(message);
  ASSERT_EQ(parts.size(), 4u);
  auto* alternative = static_cast<CAttachment*>(m_message->GetAttachmentHead()->GetNextAttachment());
  EXPECT_TRUE(alternative->IsType(0x400));
  EXPECT_TRUE(parts[0].content.ends_with("<p>html</p>")) << parts[0].content;
  EXPECT_EQ(parts[1].content, "plain");
  EXPECT_EQ(parts[2].type, "text/html");
  auto* epilogue = alternative->GetYSiblingPtr();
  ASSERT_NE(epilogue, nullptr);
  EXPECT_EQ(epilogue->GetParentPtr(), nullptr);
  // An extended copy, written with no header and no delimiter lines of its own.
  auto* extended = dynamic_cast<CAttachmentEx*>(epilogue);
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->GetWriteHeader(), 0);
  EXPECT_EQ(extended->GetNoDelimiterBefore(), 1);
  EXPECT_EQ(extended->GetNoClosingDelimiter(), 1);
  EXPECT_EQ(parts[3].parseResult, 4);
  EXPECT_EQ(parts[3].content, "epilogue text\r\n");
  CBufferEx<char> out;
  out << *m_message;
  EXPECT_EQ(std::string(out.GetData(), out.GetLength()), message);
}

// The alternative body takes its Content-Type from the message, not its transfer encoding (a multipart body is
// not encoded; its parts are) nor its disposition.
TEST_F(DemimeTest, AlternativeBodyIgnoresTheMessageEncoding) {
  const std::string message = kEnvelope + "Content-Type: multipart/alternative; boundary=\"AA\"\r\n"
                              "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment\r\n\r\n"
                              "--AA\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                              "--AA\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--AA--\r\n";
  const auto parts = Demime(message);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].flags & 0x420, 0x400u);
  EXPECT_EQ(parts[1].content, "plain");
  EXPECT_EQ(parts[2].type, "text/html");
  auto* alternative = static_cast<CAttachment*>(m_message->GetAttachmentHead()->GetNextAttachment());
  EXPECT_TRUE(alternative->GetContentEncod().IsEmpty());
  EXPECT_TRUE(alternative->GetContentDisp().IsEmpty());
  CBufferEx<char> out;
  out << *m_message;
  EXPECT_EQ(std::string(out.GetData(), out.GetLength()), message);
}

// Moving the content fields of a single-part message's header into its body part (when the message is made
// multipart): the part gets them, the description included, and the message header keeps none of them but its
// Content-Type.
TEST_F(DemimeTest, TransferConfig2AttachMovesTheBodyFieldsIntoThePart) {
  Demime(kEnvelope + "Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n"
                     "Content-Disposition: inline\r\nContent-Description: the notes\r\nSubject: kept\r\n\r\nbody\r\n");
  CAttachment part(m_message.get());
  part.TransferConfig2Attach(*m_message);
  CKYRHeaderParser* message = m_message->GetHeaderParser();
  CKYRHeaderParser& own = part.GetHeaderParser();
  const std::pair<const char*, const char*> moved[] = {{"Content-Transfer-Encoding", "8bit"},
                                                       {"Content-Disposition", "inline"},
                                                       {"Content-Description", "the notes"}};
  for (const auto& [name, value] : moved) {
    std::string_view text;
    EXPECT_TRUE(own.FindText(name, true, text)) << name;
    EXPECT_EQ(mimeletter::Trim(text), value) << name;
    EXPECT_EQ(message->CountFields(name), 0) << name;
  }
  EXPECT_EQ(std::string(part.GetContentField().View()), "text/plain");
  EXPECT_EQ(message->CountFields("Content-Type"), 1);
  EXPECT_EQ(message->CountFields("Subject"), 1);
}

// A declared name with characters a file name may not hold is replaced by a free generated one ("$TM" and hex
// digits) that keeps the extension; the name as the header gave it stays the actual name. Letters of any script
// are kept.
TEST_F(DemimeTest, IllegalDeclaredNamesAreReplaced) {
  const struct {
    const char* given;
    const char* extension;
    const char* kept;  // null: replaced
  } cases[] = {{"a|b.pdf", "pdf", nullptr},
               {"what?.txt", "txt", nullptr},
               {"odd<name>", "", nullptr},
               {"report (1).pdf", "pdf", "report (1).pdf"},
               {"plain_name-2.TXT", "txt", "plain_name-2.TXT"},
               {"=?utf-8?B?0L7RgtGH0ZHRgi5kb2M=?=", "doc", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.doc"}};
  std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  for (const auto& c : cases) {
    message += std::string("--BB\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: attachment; filename=\"") + c.given + "\"\r\n\r\n" + c.given + "\r\n";
  }
  message += "--BB--\r\n";
  Demime(message);
  IAttachment* part = m_message->GetAttachmentHead()->GetNextAttachment()->GetChildPtr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_NE(part, nullptr);
    auto* attachment = static_cast<CAttachment*>(part);
    const std::string declared = amwin::ToUtf8(part->GetDeclaredName().GetStdString());
    EXPECT_EQ(amwin::ToUtf8(attachment->GetActualName().GetStdString()), c.given);
    EXPECT_EQ(amwin::ToUtf8(part->GetDeclaredExt().GetStdString()), c.extension);
    if (c.kept == nullptr) {
      const std::string pattern = *c.extension != '\0' ? std::string("\\$TM[0-9A-F]+\\.") + c.extension : "\\$TM[0-9A-F]+";
      EXPECT_TRUE(std::regex_match(declared, std::regex(pattern))) << declared;
    } else {
      EXPECT_EQ(declared, c.kept);
    }
    EXPECT_EQ(harness::ReadTextFile(amwin::ToUtf8(part->GetFullPath().GetStdString())), c.given);
    part = part->GetNextStructuredAtt();
  }
}

// Body decoding of a part whose body is not there at all: a part whose header was read gets a file that holds the
// line break standing for the header's blank line; one without a header read (and not named part1) is empty.
TEST_F(DemimeTest, ABodyTheDataEndsBeforeDependsOnTheHeaderRead) {
  class DecodingPart : public CAttachment {
   public:
    DecodingPart(const CFileFind& entry, int& depth) : CAttachment(entry, depth, nullptr, 0) {}
    using CAttachment::DecodeBody;
    void ReadHeader(std::string_view text) { m_HeaderParser->Read(text.data(), static_cast<int>(text.size())); }
  };
  for (const bool withHeader : {false, true}) {
    SCOPED_TRACE(withHeader);
    const std::string seed = m_folder.Path() + "/seed.txt";
    const std::string ended = m_folder.Path() + "/ended.txt";
    harness::WriteTextFile(seed, "seed");
    harness::WriteTextFile(ended, "");
    CFileFind entry;
    ASSERT_TRUE(entry.FindFile(CStringW(amwin::FromUtf8(seed).c_str()).GetString()));
    entry.FindNextFile();
    int depth = 1;
    DecodingPart part(entry, depth);
    part.SetDeclaredName(L"part2");
    if (withHeader) part.ReadHeader("X-Note: one\r\n\r\n");
    CFileMsg source;
    ASSERT_TRUE(source.Open(CStringW(amwin::FromUtf8(ended).c_str()).GetString(), CFile::modeRead));
    const int decoded = part.DecodeBody(CBufferEx<char>(), source, 0, CStringW());
    EXPECT_EQ(decoded, withHeader ? 1 : 0);
    EXPECT_EQ(part.IsEmpty() != FALSE, !withHeader);
    if (withHeader) {
      EXPECT_NE(part.GetFullPath(), CStringW(amwin::FromUtf8(seed).c_str()));
      EXPECT_EQ(harness::ReadTextFile(amwin::ToUtf8(part.GetFullPath().GetStdString())), "\r\n");
    }
  }
}

TEST_F(DemimeTest, DelimiterRules) {
  const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                              "--BB\r\nContent-Type: text/plain\r\n\r\nline\r\n--BBX not a delimiter\r\n--BB  stray\r\n"
                              "\n--BB\r\nContent-Type: text/plain\r\n\r\nafter lone LF\r\n--BB--\r\n";
  CapturingLog log;
  const auto parts = Demime(message, 0, &log);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].content, "line\r\n--BBX not a delimiter\r\n--BB  stray\r\n");
  EXPECT_EQ(parts[2].content, "after lone LF");
  bool logged = false;
  for (const Logged& record : log.records) logged |= record.id == mimeletter::MSG_BOUNDARY_CORRUPTED;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(static_cast<CAttachment*>(m_message->GetAttachmentHead())->IsType(0x8000));
}

// Only the parameter named "boundary" splits the body: split on another one, the parts a mail program shows would
// never be seen.
TEST_F(DemimeTest, OnlyTheBoundaryParameterSplitsTheBody) {
  const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; x-boundary=\"ZZ\"; boundary=\"BB\"\r\n\r\n"
                            "--ZZ\r\nContent-Type: text/plain\r\n\r\ndecoy\r\n"
                            "--BB\r\nContent-Type: text/plain\r\n\r\none\r\n"
                            "--BB\r\nContent-Type: application/octet-stream\r\n\r\ntwo\r\n--BB--\r\n");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].content, "one");
  EXPECT_EQ(parts[2].type, "application/octet-stream");
  EXPECT_EQ(parts[2].content, "two");
}

// A part at the depth limit stays whole, marked so that a rule can tell, and logs the limit once.
TEST_F(DemimeTest, DepthLimitStopsSplittingAndLogs) {
  const struct {
    const char* what;
    std::string message;
    int basicDepth;
  } cases[] = {
      // The body stands at depth 10, the default limit: its children would stand past it.
      {"multipart", Multipart("", {"a", "b"}, ""), 9},
      // An attached message is opened while its parts stay within the limit.
      {"attached message", kEnvelope + "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ntext\r\n", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingLog log;
    const auto parts = Demime(c.message, c.basicDepth, &log);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].flags & 0x1005u, 0x1005u);
    int keptWhole = 0;
    EXPECT_TRUE(ReadDataStoreInt(m_message->GetAttachmentHead()->GetNextAttachment()->GetDataStore(), L"KeptWhole",
                                 keptWhole, 0));
    EXPECT_EQ(keptWhole, 1);
    std::vector<Logged> limits;
    for (const Logged& record : log.records) {
      if (record.id == mimeletter::MSG_MAX_DEPTH_REACHED) limits.push_back(record);
    }
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].first, 1);
    EXPECT_EQ(limits[0].second, 10);
  }
}

// Attached messages nest down to the depth limit whatever their names: child folders are named short, so a
// long name costs no depth. Each message or multipart part is either opened or, at the limit, marked as not
// looked into, and every path stays within the limit of 256 characters.
TEST_F(DemimeTest, AttachedMessagesNestToTheDepthLimitWhateverTheirNames) {
  const std::string longName = std::string(170, 'n') + ".eml";
  const auto bare = [](int levels) {
    std::string inner = "Subject: innermost\r\nContent-Type: text/plain\r\n\r\nthe innermost words\r\n";
    for (int i = levels; i > 0; --i) inner = "Subject: level\r\nContent-Type: message/rfc822\r\n\r\n" + inner;
    return kEnvelope + inner;
  };
  const auto attached = [&longName](int levels) {
    std::string inner = "Subject: innermost\r\nContent-Type: multipart/mixed; boundary=\"IN\"\r\n\r\n--IN\r\n"
                        "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                        "filename=\"invoice.exe\"\r\n\r\nMZ\r\n--IN--\r\n";
    for (int i = levels; i > 0; --i) {
      const std::string b = "L" + std::to_string(i);
      inner = "Subject: level\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
              "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"" + longName +
              "\"\r\n\r\n" + inner + "\r\n--" + b + "--\r\n";
    }
    return kEnvelope + inner;
  };
  const struct {
    const char* what;
    std::string message;
    bool pastLimit;
    const char* innermost;  // the name of a part that must be reached, if any
  } cases[] = {
      {"bare chain past the limit", bare(14), true, ""},
      {"bare chain within the limit", bare(8), false, ""},
      {"long names", attached(3), false, "invoice.exe"},
      {"long names past the limit", attached(9), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Demime(c.message);
    int deepest = 0;
    bool reached = false;
    bool cut = false;
    for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      auto* att = static_cast<CAttachment*>(part);
      deepest = std::max(deepest, att->GetLevelDepth());
      EXPECT_LT(part->GetFullPath().GetLength(), 256) << amwin::ToUtf8(part->GetFullPath().GetStdString());
      reached |= amwin::ToUtf8(part->GetDeclaredName().GetStdString()) == c.innermost;
      CBufferEx<char> type;
      att->GetContentField().GetSimpleContentType(type);
      const std::string simple = type.GetData();
      const bool container = simple == "message/rfc822" || simple.rfind("multipart/", 0) == 0;
      if (!container || part->GetChildPtr() != nullptr) continue;
      int keptWhole = 0;
      ReadDataStoreInt(part->GetDataStore(), L"KeptWhole", keptWhole, 0);
      EXPECT_EQ(keptWhole, 1) << att->GetLevelDepth();
      EXPECT_EQ(part->GetType() & 0x1005u, 0x1005u) << att->GetLevelDepth();
      cut = true;
    }
    if (*c.innermost != 0) {
      EXPECT_TRUE(reached);
    }
    // A chain is cut by the depth limit alone: past it, parts reach the maximum depth.
    EXPECT_EQ(cut, c.pastLimit);
    if (c.pastLimit) {
      EXPECT_GE(deepest, 10);
    }
  }
}

// Parts named like the short child folders ("1.dir", "2.dir") share their folder with them: each keeps its own
// file, and each multipart its own folder.
TEST_F(DemimeTest, PartsNamedLikeChildFoldersKeepTheirFiles) {
  std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  for (const char* name : {"1.dir", "2.dir"}) {
    message += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
               std::string(name) + "\"\r\n\r\ndata of " + name + "\r\n";
    message += "--BB\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n--A\r\n"
               "Content-Type: text/plain\r\n\r\ninner of " + std::string(name) + "\r\n--A--\r\n";
  }
  const auto parts = Demime(message + "--BB--\r\n");
  std::vector<std::string> contents;
  for (const Part& part : parts) {
    if (part.type == "application/octet-stream" || part.type == "text/plain") contents.push_back(part.content);
    EXPECT_TRUE(part.type.rfind("multipart/", 0) == 0 || fs::is_regular_file(part.path)) << part.path;
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"data of 1.dir", "inner of 1.dir", "data of 2.dir", "inner of 2.dir"}));
}

// The information records carry their table ids (severity bits included) under the information category.
TEST_F(DemimeTest, MadePartsAreLoggedAsInformation) {
  CapturingLog log;
  const auto parts = Demime(Multipart("", {"a", "b"}, ""), 0, &log);
  ASSERT_EQ(parts.size(), 3u);
  int headers = 0, attachments = 0;
  for (const Logged& record : log.records) {
    headers += record.id == mimeletter::MSG_HEADER_CREATED;
    attachments += record.id == mimeletter::MSG_ATTACHMENT_CREATED;
    const bool information = (record.id >> 30) == 1;
    EXPECT_EQ(record.category, information ? ILog::kInfoCategory : ILog::kErrorCategory) << std::hex << record.id;
  }
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(attachments, 3);
}

TEST_F(DemimeTest, NamesFromMailStayInThePartFolder) {
  const std::vector<std::string> names = {"../../x", "..\\x", "/etc/x", std::string(300, 'n') + ".txt", "..", "a/"};
  std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  for (const std::string& name : names) {
    message += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
               name + "\"\r\n\r\ndata\r\n";
  }
  message += "--BB--\r\n";
  const auto parts = Demime(message);
  ASSERT_EQ(parts.size(), names.size() + 1);
  std::string partFolder = amwin::ToUtf8(m_message->GetAttachDir());
  if (partFolder.ends_with("/")) partFolder.pop_back();
  for (size_t i = 1; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].path.rfind(partFolder + "/", 0), 0u) << parts[i].path;
    EXPECT_EQ(parts[i].content, "data") << parts[i].path;
  }
  for (const auto& entry : fs::recursive_directory_iterator(m_folder.Path())) {
    const std::string path = entry.path().string();
    EXPECT_TRUE(path.rfind(m_folder.Path() + "/work/", 0) == 0 || path == m_folder.Path() + "/message.eml" ||
                path == m_folder.Path() + "/work")
        << path;
  }
  EXPECT_EQ(parts[1].name, "x");
}

TEST_F(DemimeTest, UuencodedBlocksInATextBodyBecomeParts) {
  const auto parts = Demime(kEnvelope + "Content-Type: text/plain\r\n\r\nHere it is:\r\n"
                                        "begin 644 ../abc.bin\r\n#86)C\r\n`\r\nend\r\nmore text\r\n");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].content, "Here it is:\r\n");
  EXPECT_TRUE(parts[0].flags & 0x100);
  EXPECT_EQ(parts[1].name, "abc.bin");
  EXPECT_TRUE(parts[1].flags & 0x40);
  EXPECT_EQ(parts[1].content, "abc");
  EXPECT_EQ(parts[2].content, "more text\r\n");
}

// Only a line that starts with "begin" opens a uuencoded block, as uudecode reads it: the word inside a sentence
// leaves the text whole, however much of a "begin" line follows it.
TEST_F(DemimeTest, ABeginInsideALineIsText) {
  const std::string text = "Tomorrow we begin 100 tests\r\n#86)C\r\n`\r\nend\r\n";
  const auto parts = Demime(kEnvelope + "Content-Type: text/plain\r\n\r\n" + text);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].content, text);
  EXPECT_FALSE(parts[0].flags & 0x40);
}

// A Content-Location that is no legal name gives none: the choices of an alternative are then named as unnamed
// choices are, by the one number and their letters.
TEST_F(DemimeTest, AnIllegalLocationInAnAlternativeNamesTheChoiceByItsLetter) {
  const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                        "--BB\r\nContent-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n"
                                        "--AA\r\nContent-Type: text/plain\r\n"
                                        "Content-Location: \"http://example.test/page?a.txt\"\r\n\r\nplain\r\n"
                                        "--AA\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--AA--\r\n"
                                        "--BB--\r\n");
  std::vector<std::string> names;
  for (const Part& part : parts) {
    if (part.type == "text/plain" || part.type == "text/html") names.push_back(part.name);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].substr(names[0].size() - 3), "--A") << names[0];
  EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 1) + "B");
}

// A uuencoded block that starts right where a decoding block starts (102400 bytes into the body) is split off
// like any other.
TEST_F(DemimeTest, UuencodedBlockAtADecodingBlockStartBecomesAPart) {
  std::string text;
  while (text.size() < 102300) text += std::string(98, 'x') + "\r\n";
  text += std::string(98, 'y') + "\r\n";
  ASSERT_EQ(text.size(), 102400u);
  const auto parts =
      Demime(kEnvelope + "Content-Type: text/plain\r\n\r\n" + text + "begin 644 abc.bin\r\n#86)C\r\n`\r\nend\r\n");
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0].content, text);
  EXPECT_TRUE(parts[0].flags & 0x100);
  EXPECT_EQ(parts[1].name, "abc.bin");
  EXPECT_TRUE(parts[1].flags & 0x40);
  EXPECT_EQ(parts[1].content, "abc");
}

// The white space behind an "end" line, blank lines included, goes with its block: it makes no text part of its
// own, and it is written back where it stood.
TEST_F(DemimeTest, WhiteSpaceAfterAnEndLineBelongsToTheBlock) {
  const struct {
    std::string between;
    std::vector<std::string> contents;
  } cases[] = {
      {"", {"intro\r\n", "abc", "abc"}},
      {"\r\n", {"intro\r\n", "abc", "abc"}},
      {"\r\n \t\r\n\v\f\n", {"intro\r\n", "abc", "abc"}},
      {"\r\nbetween\r\n", {"intro\r\n", "abc", "between\r\n", "abc"}},
  };
  const std::string block = "#86)C\r\n`\r\nend\r\n";
  for (const auto& c : cases) {
    const std::string message = kEnvelope + "Content-Type: text/plain\r\n\r\nintro\r\nbegin 644 a.bin\r\n" + block +
                                c.between + "begin 644 b.bin\r\n" + block;
    const auto parts = Demime(message);
    std::vector<std::string> contents;
    for (const Part& part : parts) {
      if (!part.content.empty()) contents.push_back(part.content);
    }
    EXPECT_EQ(contents, c.contents) << testing::PrintToString(c.between);
    CBufferEx<char> out;
    out << *m_message;
    EXPECT_EQ(std::string(out.GetData(), out.GetLength()), message) << testing::PrintToString(c.between);
  }
}

// RFC 2231 names ("filename*=", "name*=", continued, in a charset) are the attachment's name and extension, and
// go before the plain parameter of the same field.
TEST_F(DemimeTest, ExtendedParameterNames) {
  const struct {
    const char* fields;
    const char* name;
  } cases[] = {
      {"Content-Disposition: attachment; filename*=UTF-8''invoice.exe", "invoice.exe"},
      {"Content-Disposition: attachment; filename*=iso-8859-1'en'r%E9sum%E9.EXE", "r\xC3\xA9sum\xC3\xA9.EXE"},
      {"Content-Disposition: attachment;\r\n filename*0*=UTF-8''in%76; filename*1=oice; filename*2=\".exe\"",
       "invoice.exe"},
      {"Content-Disposition: attachment; filename*1=\".exe\"; filename*0=\"invoice\"", "invoice.exe"},
      {"Content-Disposition: attachment; filename=\"plain.txt\"; filename*=UTF-8''wide.exe", "wide.exe"},
      {"Content-Type: application/octet-stream; name*=UTF-8''n%C3%A4me.exe", "n\xC3\xA4me.exe"},
      {"Content-Type: application/octet-stream; name*0=\"invoice\"; name*1=\".exe\"", "invoice.exe"},
      {"Content-Type: application/octet-stream; name=\"type.bin\"\r\n"
       "Content-Disposition: attachment; filename*=UTF-8''disp.exe", "disp.exe"},
      {"Content-Disposition: attachment; filename*=UTF-8''..%2F..%2Fevil.exe", "evil.exe"},
  };
  for (const auto& c : cases) {
    const std::string part = std::string(c.fields) +
                             (std::string(c.fields).find("Content-Type") == std::string::npos
                                  ? "\r\nContent-Type: application/octet-stream"
                                  : "") +
                             "\r\n\r\nMZ";
    const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                              "Content-Type: text/plain\r\n\r\nbody\r\n--BB\r\n" + part + "\r\n--BB--\r\n");
    ASSERT_EQ(parts.size(), 3u) << c.fields;
    EXPECT_EQ(parts[2].name, c.name) << c.fields;
    EXPECT_EQ(parts[2].extension, "exe") << c.fields;
    EXPECT_EQ(parts[2].content, "MZ") << c.fields;
  }
}

// Each multipart part has a child folder of its own: two unnamed multipart siblings once shared one, and deleting
// the last child of one of them took the other's part files with the folder.
TEST_F(DemimeTest, UnnamedMultipartSiblingsHaveTheirOwnChildFolders) {
  const std::string alternative = "Content-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n"
                                  "--AA\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                                  "--AA\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--AA--\r\n";
  ASSERT_EQ(Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n" + alternative +
                   "\r\n--BB\r\n" + alternative + "\r\n--BB--\r\n")
                .size(),
            7u);
  std::vector<CAttachment*> containers;
  for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    if (part->IsCType(IAttType::multipart) && part->IsSubType(IAttType::alternative)) {
      containers.push_back(static_cast<CAttachment*>(part));
    }
  }
  ASSERT_EQ(containers.size(), 2u);
  std::vector<std::string> kept;
  for (IAttachment* child = containers[1]->GetChildPtr(); child != nullptr; child = child->GetNextStructuredAtt()) {
    kept.push_back(amwin::ToUtf8(child->GetFullPath().GetStdString()));
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(fs::path(kept[0]).parent_path(),
            fs::path(amwin::ToUtf8(containers[0]->GetChildPtr()->GetFullPath().GetStdString())).parent_path());
  while (IAttachment* child = containers[0]->GetChildPtr()) m_message->DeleteAttachment(child);
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  // Nothing of the sibling counts as removed by a plug-in.
  m_message->CheckAllAttachmentsForModification();
  EXPECT_NE(containers[1]->GetChildPtr(), nullptr);
}

TEST_F(DemimeTest, AMultipartWithoutChildrenLeavesNoFolder) {
  // Multiparts whose children all fail (only a closing delimiter, an empty part, a child that declares its
  // parent's boundary): the parts stay, but no empty child folder is left in the part folder.
  const struct {
    const char* body;
    std::vector<std::string> types;
  } cases[] = {
      {"--BB--\r\n", {"multipart/mixed"}},
      {"--BB\r\nContent-Type: multipart/alternative; boundary=\"BB\"\r\n\r\n"
       "--BB\r\nContent-Type: text/plain\r\n\r\nhello\r\n--BB--\r\n",
       {"multipart/mixed", "multipart/alternative", "text/plain"}},
      {"--BB\r\nContent-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n--AA--\r\n--BB--\r\n",
       {"multipart/mixed", "multipart/alternative"}},
      {"--BB\r\nContent-Type: multipart/alternative; boundary=\"AA\"\r\n\r\n--AA\r\n--AA--\r\n--BB--\r\n",
       {"multipart/mixed", "multipart/alternative"}},
  };
  for (const auto& c : cases) {
    const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n" + c.body);
    std::vector<std::string> types;
    for (const Part& part : parts) types.push_back(part.type);
    EXPECT_EQ(types, c.types) << c.body;
    for (const auto& entry : fs::recursive_directory_iterator(amwin::ToUtf8(Work().GetStdString()))) {
      EXPECT_FALSE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path() << " " << c.body;
    }
    m_message.reset();
    fs::remove_all(amwin::ToUtf8(Work().GetStdString()));
  }
}

TEST_F(DemimeTest, TheMessageEndEndsThePartList) {
  // A body named "part1" by its header was once made again and again until the names ran out; a body that is
  // only a uuencoded block still gets its (empty) body text part behind the block.
  const struct {
    const char* header;
    const char* body;
    std::vector<std::string> names;
  } cases[] = {
      {"Content-Type: text/plain; name=\"part1\"\r\n", "hello\r\n", {"part1"}},
      {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=part1\r\n", "hello\r\n", {"part1"}},
      {"Content-Type: text/plain; name=\"part1\"\r\n", "", {"part1"}},
      {"Content-Type: text/plain\r\n", "begin 644 abc.bin\r\n#86)C\r\n`\r\nend\r\n", {"abc.bin", "part1"}},
  };
  for (const auto& c : cases) {
    const auto parts = Demime(kEnvelope + c.header + "\r\n" + c.body);
    std::vector<std::string> names;
    for (const Part& part : parts) names.push_back(part.name);
    EXPECT_EQ(names, c.names) << c.header << c.body;
  }
}

// A text body stays the body text unless its Content-Disposition says "attachment" without starting with
// "inline" (case and surrounding white space ignored); its name comes from the first "name=" parameter there.
TEST_F(DemimeTest, DispositionDecidesBodyTextAndName) {
  const struct {
    const char* disposition;  // null: no such field
    bool bodyText;
    const char* name;
  } cases[] = {
      {nullptr, true, "part1"},
      {"inline", true, "part1"},
      {" \t INLINE; filename=attachment.txt", true, "attachment.txt"},
      {"inline-attachment", true, "part1"},
      {"form-data; name=\"field\"", true, "field"},
      {"attachment; filename=\"r.txt\"", false, "r.txt"},
      {"\t ATTACHMENT \t", false, "part1"},
      {"x-Attachment-kind", false, "part1"},
      {"attachment; FileName= spaced.txt ; size=3", false, "spaced.txt"},
      {"attachment; filename=\"open.txt", false, "open.txt"},
      {"attachment; filename=", false, "part1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposition != nullptr ? c.disposition : "(none)");
    std::string header = "Content-Type: text/plain\r\n";
    if (c.disposition != nullptr) header += std::string("Content-Disposition: ") + c.disposition + "\r\n";
    const auto parts = Demime(kEnvelope + header + "\r\nhello\r\n");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ((parts[0].flags & 0x100) != 0, c.bodyText);
    EXPECT_EQ(parts[0].name, c.name);
  }
}

TEST_F(DemimeTest, PartialMessageMarksTheHeaderPart) {
  const struct {
    const char* type;
    bool partial;
  } cases[] = {{"Message/Partial; id=\"a\"; number=1", true}, {"message/partial", false}, {"text/plain", false}};
  for (const auto& c : cases) {
    Demime(kEnvelope + "Content-Type: " + c.type + "\r\n\r\nbody\r\n");
    IAttachment* head = m_message->GetAttachmentHead();
    ASSERT_NE(head, nullptr) << c.type;
    EXPECT_EQ((head->GetType() & 0x80000) != 0, c.partial) << c.type;
  }
}

TEST_F(DemimeTest, RemovingPartsAndTheMessage) {
  const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                              "--BB\r\nContent-Type: text/plain\r\n\r\none\r\n"
                              "--BB\r\nContent-Type: multipart/alternative; boundary=\"CC\"\r\n\r\n"
                              "--CC\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--CC\r\nContent-Type: text/html\r\n\r\n"
                              "<b>three</b>\r\n--CC--\r\n--BB\r\nContent-Type: text/plain\r\n\r\nfour\r\n--BB--\r\n";
  const auto parts = Demime(message);
  ASSERT_EQ(parts.size(), 6u);  // mixed, one, alternative, two, three, four
  IAttachment* head = m_message->GetAttachmentHead();
  IAttachment* mixed = head->GetNextAttachment();
  IAttachment* one = mixed->GetNextAttachment();
  IAttachment* alternative = one->GetNextAttachment();
  IAttachment* two = alternative->GetNextAttachment();
  IAttachment* three = two->GetNextAttachment();
  IAttachment* four = three->GetNextAttachment();
  // The part before the removed one in pre-order: the last of the elder sibling's subtree, else the parent.
  const std::string fourFile = amwin::ToUtf8(four->GetFullPath().GetStdString());
  EXPECT_EQ(m_message->DeleteAttachment(four), three);
  EXPECT_FALSE(fs::exists(fourFile));
  EXPECT_EQ(three->GetNextAttachment(), nullptr);
  EXPECT_EQ(m_message->DeleteAttachment(one), mixed);
  EXPECT_EQ(mixed->GetNextAttachment(), alternative);
  EXPECT_EQ(m_message->DeleteAttachment(nullptr), nullptr);
  // A plug-in removes a file: the check drops its part and the walk goes on.
  fs::remove(amwin::ToUtf8(two->GetFullPath().GetStdString()));
  m_message->CheckAllAttachmentsForModification();
  EXPECT_EQ(alternative->GetChildPtr(), three);
  // The message goes; its part files stay.
  const std::string threeFile = amwin::ToUtf8(three->GetFullPath().GetStdString());
  m_message.reset();
  EXPECT_TRUE(fs::exists(threeFile));
}

TEST_F(DemimeTest, GraftKeepsTheTargetsChildren) {
  const auto parts = Demime(Multipart("", {"a", "b"}, ""));
  ASSERT_EQ(parts.size(), 3u);
  auto* target = static_cast<CAttachment*>(m_message->GetAttachmentHead()->GetNextAttachment());
  IAttachment* lastChild = target->GetChildPtr()->GetNextStructuredAtt();
  const std::string other = m_folder.Path() + "/other.eml";
  harness::WriteTextFile(other, kEnvelope + "Content-Type: text/plain\r\n\r\ngrafted\r\n");
  CMimeLetter2 graft(CStringW(amwin::FromUtf8(other).c_str()), Work(), nullptr, 0, 0);
  IAttachment* graftHead = graft.GetAttachmentHead();
  ASSERT_NE(graftHead, nullptr);
  graft.GraftAttachments(*target);
  EXPECT_EQ(lastChild->GetNextStructuredAtt(), graftHead);
  EXPECT_TRUE(graftHead->IsType(0x10000));
  IAttachment* body = graftHead->GetNextAttachment();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->IsType(0x100));
  EXPECT_TRUE(body->IsType(0x2));
  EXPECT_EQ(graft.GetAttachmentHead() == graftHead, false);
}

TEST_F(DemimeTest, AttachedMessagesAreNested) {
  const std::string inner = "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"II\"\r\n\r\n"
                            "--II\r\nContent-Type: text/plain\r\n\r\ninside\r\n--II--\r\n";
  const std::string message = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                              "--BB\r\nContent-Type: text/plain\r\n\r\nouter\r\n"
                              "--BB\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "\r\n--BB--\r\n";
  const auto parts = Demime(message);
  std::vector<std::string> types;
  for (const Part& part : parts) {
    if (!(part.flags & 0x10)) types.push_back(part.type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"multipart/mixed", "text/plain", "message/rfc822", "multipart/mixed",
                                             "text/plain"}));
  EXPECT_EQ(parts.back().content, "inside");
}

// Demiming keeps part files in memory while it reads them back; afterwards every handle reads the files as
// they are on disk, as a plug-in may have rewritten them, and each part's file starts with ARCHIVE cleared.
TEST_F(DemimeTest, PartHandlesReadTheFilesAsTheyAreAfterDemiming) {
  const std::string inner = "Subject: inner\r\nContent-Type: text/plain\r\n\r\ninside\r\n";
  const auto parts = Demime(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                            "--BB\r\nContent-Type: text/plain\r\n\r\nbody text\r\n"
                            "--BB\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"
                            "--BB\r\nContent-Type: message/rfc822; name=\"m.eml\"\r\n\r\n" + inner + "\r\n--BB--\r\n");
  ASSERT_GE(parts.size(), 5u);  // the nested message's parts as well
  EXPECT_FALSE(m_message->IsMirrored());
  std::vector<CAttachment*> all;
  for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    all.push_back(static_cast<CAttachment*>(part));
  }
  ASSERT_EQ(all.size(), parts.size() + 1);
  for (CAttachment* part : all) {
    SCOPED_TRACE(amwin::ToUtf8(part->GetFullPath().GetStdString()));
    EXPECT_FALSE(part->IsMirrored());
    if (!part->IsType(0x10)) {
      EXPECT_EQ(GetFileAttributesW(part->GetFullPath().GetString()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
    }
    const std::string file = amwin::ToUtf8(part->GetFullPath().GetStdString());
    const std::string rewritten = "rewritten by a plug-in, longer than before: " + file;
    harness::WriteTextFile(file, rewritten);
    EXPECT_EQ(part->GetLength(), rewritten.size());
    EXPECT_EQ(part->SeekToEnd(), rewritten.size());
    CBufferEx<char> read;
    part->ReadAt(0, read, 4096);
    EXPECT_EQ(std::string(read.GetData(), read.GetLength()), rewritten);
  }
}

TEST_F(DemimeTest, SubjectCharsetGivesAnUndeclaredTextASecondCopy) {
  RegistryKey views(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server\\EncodingViews");
  ASSERT_TRUE(views.open(KEY_READ | KEY_WRITE, true));
  ASSERT_TRUE(views.setDWORDValue(L"koi8-r", 1));
  const auto parts = Demime(kEnvelope + "Subject: =?koi8-r?B?8NLJ?=\r\nContent-Type: text/plain\r\n\r\n\xF0\xD2\xC9");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].flags & 0x100016u, 0x100016u);
  EXPECT_EQ(parts[0].content, "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8");  // "При" after the byte-order mark
  EXPECT_TRUE(parts[1].flags & 0x100000);
  EXPECT_TRUE(parts[1].flags & 0x100);
  EXPECT_EQ(parts[1].content, "\xEF\xBB\xBF\xC3\xB0\xC3\x92\xC3\x89");  // the bytes read as Windows-1252
  CString charset;
  EXPECT_TRUE(ReadDataStoreString(m_message->GetDataStore(), L"SubjectCharset", charset, L""));
  EXPECT_EQ(charset, CString(L"koi8-r"));
  // A part that declares its charset gets no copy.
  const auto declared = Demime(kEnvelope + "Subject: =?koi8-r?B?8NLJ?=\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\nx");
  EXPECT_EQ(declared.size(), 1u);
}

// Every record names the thread that processes the message, the made part files and the subject charset copy too.
TEST_F(DemimeTest, RecordsCarryTheMessagesThreadId) {
  RegistryKey views(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server\\EncodingViews");
  ASSERT_TRUE(views.open(KEY_READ | KEY_WRITE, true));
  ASSERT_TRUE(views.setDWORDValue(L"koi8-r", 1));
  const std::string path =
      Write(kEnvelope + "Subject: =?koi8-r?B?8NLJ?=\r\nContent-Type: text/plain\r\n\r\n\xF0\xD2\xC9");
  CapturingLog log;
  const CMimeLetterData data(CStringW(amwin::FromUtf8(path).c_str()), Work(), 7, &log, 0, L"",
                             CMimeLetterData::Normal);
  m_message = std::make_unique<CMimeLetter2>(data);
  ASSERT_NE(m_message->GetAttachmentHead(), nullptr);
  int attachments = 0;
  for (const Logged& record : log.records) {
    attachments += record.id == mimeletter::MSG_ATTACHMENT_CREATED;
    EXPECT_EQ(record.first, 7) << std::hex << record.id;
  }
  EXPECT_EQ(attachments, 2);  // the part file and its copy
}

// Parts made from files a plug-in wrote are examined as received parts are: a mail message (.eml or .msg with a
// From and a To line, the first line counting too) is opened as a nested message; anything else stays a leaf.
TEST_F(DemimeTest, PartsFromExistingFilesAreExaminedLikeReceivedOnes) {
  const std::string inner = "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"II\"\r\n\r\n"
                            "--II\r\nContent-Type: text/plain\r\n\r\ninside\r\n--II\r\n"
                            "Content-Type: application/octet-stream; name=\"data.bin\"\r\n\r\nDATA\r\n--II--\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool nested;
  } cases[] = {
      {"embedded.eml", "Received: by x\r\nFrom: a@example.org\r\nTo: b@example.test\r\n" + inner, true},
      {"first.eml", "From: a@example.org\r\nTO: b@example.test\r\n" + inner, true},
      {"outlook.MSG", "Received: by x\r\nfrom: a@example.org\r\nto: b@example.test\r\n" + inner, true},
      {"nofrom.eml", "Received: by x\r\nTo: b@example.test\r\n" + inner, false},
      {"mail.txt", "Received: by x\r\nFrom: a@example.org\r\nTo: b@example.test\r\n" + inner, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Demime(kEnvelope + "Content-Type: text/plain\r\n\r\nouter body\r\n");
    const std::string file = m_folder.Path() + "/" + c.name;
    harness::WriteTextFile(file, c.bytes);
    auto* part = new CAttachment(CStringW(amwin::FromUtf8(file).c_str()), "binary", "message/rfc822", 0,
                                 m_message.get(), 0, 0);
    *m_message += *part;
    ASSERT_TRUE(part->IsValid());
    EXPECT_EQ(std::string(part->GetContentField().View()), std::string("message/rfc822;name=\"") + c.name + "\"");
    EXPECT_EQ(part->IsMessageType() != FALSE, c.nested);
    std::vector<std::string> below;
    for (IAttachment* p = part->GetChildPtr(); p != nullptr && p != part->GetNextStructuredAtt();
         p = p->GetNextAttachment()) {
      below.push_back(amwin::ToUtf8(p->GetDeclaredName().GetStdString()));
    }
    EXPECT_EQ(std::find(below.begin(), below.end(), "data.bin") != below.end(), c.nested);
    // Written out, the attached file stands as it was, once.
    CBufferEx<char> out;
    out < *m_message;
    const std::string written(out.GetData(), out.GetLength());
    EXPECT_NE(written.find(c.bytes), std::string::npos) << written;
  }
}

// The file constructors' choices: the agent by its kind, the name parameter, the uuencoded mark, a missing
// Content-Type, a path without a folder; and the short form, which decodes its file in place.
TEST_F(DemimeTest, ExistingFilePartsTakeTheirSettings) {
  const std::string file = m_folder.Path() + "/note.txt";
  const CStringW path(amwin::FromUtf8(file).c_str());
  const struct {
    const char* type;
    const char* encoding;
    int kind;
    int noName;
    const char* handler;
    const char* field;
    DWORD flags;
  } cases[] = {
      {"text/plain", "7bit", 0, 1, "CAppOctetStream", "text/plain", 0},
      {"text/plain", "7bit", 1, 0, "CTextPlain", "text/plain;name=\"note.txt\"", 0},
      {"text/html;", "", 2, 0, "CTextHTML", "text/html;name=\"note.txt\"", 0},
      {"application/octet-stream", "uuencoded", 0, 1, "CAppOctetStream", "application/octet-stream", 0x60},
      {"", "", 0, 0, "CAppOctetStream", "", 0x80000000u},
      {"application/pdf", "base64", 0, 1, "CAppOctetStream", "application/pdf", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.encoding);
    harness::WriteTextFile(file, "some text\r\n");  // the part owns its file: it goes with the part
    CAttachment part(path, c.encoding, c.type, c.kind, nullptr, 0x100, c.noName);
    ASSERT_TRUE(part.IsValid());
    EXPECT_STREQ(part.GetHandler()->GetRuntimeClass()->m_lpszClassName, c.handler);
    EXPECT_EQ(std::string(part.GetContentField().View()), c.field);
    EXPECT_EQ(part.GetDeclaredName(), CStringW(L"note.txt"));
    EXPECT_EQ(part.GetDeclaredExt(), CStringW(L"txt"));
    EXPECT_TRUE(part.IsType(0x100));
    if (c.flags == 0x60) {
      EXPECT_TRUE(part.IsType(0x20) && part.IsType(0x40));
      EXPECT_TRUE(part.GetContentEncod().IsEmpty());
    }
    if (c.flags == 0x80000000u) {
      EXPECT_TRUE(part.GetHeaderType() & 0x80);
    }
    if (*c.encoding != '\0' && c.flags != 0x60) {
      EXPECT_EQ(std::string(part.GetContentEncod().View()), c.encoding);
    }
  }
  {
    CAttachment bare(CStringW(L"loose.txt"), "", "text/plain", 0, nullptr, 0, 1);
    EXPECT_EQ(bare.GetPath(), CStringW(L"loose.txt/"));
    EXPECT_TRUE(bare.GetDeclaredName().IsEmpty());
  }
  // The short form: the file holds the body in its transfer encoding and is decoded where it lies.
  const std::string encoded = m_folder.Path() + "/photo.bin";
  harness::WriteTextFile(encoded, "AAH/IGJpbmFyeSANCiBwYXlsb2Fk\r\n");
  CAttachment decoded(CStringW(amwin::FromUtf8(encoded).c_str()), 0x4, "base64", "application/octet-stream",
                      nullptr);
  ASSERT_TRUE(decoded.IsValid());
  EXPECT_EQ(harness::ReadTextFile(encoded), std::string("\x00\x01\xFF binary \r\n payload", 21));
  EXPECT_EQ(std::string(decoded.GetContentField().View()), "application/octet-stream;name=\"photo.bin\"");
  EXPECT_EQ(decoded.GetType(), 0x4u);
  CBufferEx<char> out;
  out << decoded;
  EXPECT_NE(std::string(out.GetData(), out.GetLength()).find("AAH/IGJpbmFyeSANCiBwYXlsb2Fk"), std::string::npos);
  // A file that holds nothing decodes to nothing and stays.
  const std::string empty = m_folder.Path() + "/empty.bin";
  harness::WriteTextFile(empty, "");
  CAttachment none(CStringW(amwin::FromUtf8(empty).c_str()), 0, "base64", "application/octet-stream", nullptr);
  EXPECT_TRUE(none.IsValid());
  EXPECT_EQ(harness::ReadTextFile(empty), "");
}

}  // namespace AM_UNITY_ID
}  // namespace
