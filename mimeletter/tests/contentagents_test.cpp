// The content agents' write side: bodies re-encoded with banners and footers in a charset that holds them, the
// charset parameter rewritten, the HTML placement and last-line rules, and bodies changed on disk by a plug-in.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "family/textcodec/Base64.h"
#include "family/textcodec/QuotPrint.h"
#include "mimeletter/CAppOctetStream.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMIMEContentAgentWrapper.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CTextHTML.h"
#include "mimeletter/CTextMimeContent.h"
#include "mimeletter/CTextPlain.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::kEnvelope;
using lettertest::Wide;

const wchar_t kEuroBanner[] = L"Banner \u20AC\r\n";
const wchar_t kHebrewFooter[] = L"\u05E9\u05DC\u05D5\u05DD footer";

// Copies exactly GetLength() bytes rather than stopping at a NUL, so embedded zero bytes and high
// bytes survive the comparison, as in the 21-byte binary payload below.
std::string Str(const CBufferEx<char>& buffer) { return std::string(buffer.GetData(), buffer.GetLength()); }

// Decodes the whole input in a single TransferDecode call that starts from a zero state; a fresh
// codec per call keeps one test's leftover state out of the next.
std::string Decode(CMIMECode& codec, const std::string& encoded) {
  CBufferEx<char> in(encoded.data(), static_cast<int>(encoded.size()));
  CBufferEx<char> out;
  LONG state = 0;
  codec.TransferDecode(in, out, state, 0);
  return Str(out);
}

std::string DecodeQP(const std::string& encoded) {
  CQuotPrint codec;
  return Decode(codec, encoded);
}

std::string DecodeBase64(const std::string& encoded) {
  CBase64 codec;
  return Decode(codec, encoded);
}

class ContentAgentTest : public ::testing::Test {
 protected:
  // Sets LC_CTYPE to UTF-8 so that any locale-dependent conversion between wide and narrow text
  // reads and writes UTF-8 bytes.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // Demimes the message and returns its n-th part after the header pseudo-part, in pre-order (a multipart
  // message's own body comes first).
  CAttachment* Part(const std::string& bytes, int n = 1) {
    // Each call writes a new numbered file, so a later message never overwrites the one an earlier
    // call parsed.
    const std::string path = m_folder.Path() + "/message" + std::to_string(++m_count) + ".eml";
    harness::WriteTextFile(path, bytes);
    // Assigning m_message destroys the previous letter, so a part pointer returned by an earlier
    // Part call must not be used after the next one.
    m_message = std::make_unique<CMimeLetter2>(Wide(path), Wide(m_folder.Path() + "/work"), nullptr, 0, 0);
    IAttachment* part = m_message->GetAttachmentHead();
    // With n = 1 the walk stops on the first part after the header pseudo-part; a list shorter
    // than n yields null, which each test asserts against.
    for (int i = 0; i < n && part != nullptr; ++i) part = part->GetNextAttachment();
    return static_cast<CAttachment*>(part);
  }

  static std::string Encode(CAttachment* part, const wchar_t* banner, const wchar_t* footer) {
    CBufferEx<char> out;
    // Banner and footer are wrapped in wide buffers; the agent decides from its own charset how
    // they become bytes.
    part->GetHandler()->EncodeBody(0, out, CBufferEx<wchar_t>(banner), CBufferEx<wchar_t>(footer));
    return Str(out);
  }

  harness::TempFolder m_folder{"mimeletter-agents-"};
  std::unique_ptr<CMimeLetter2> m_message;
  int m_count = 0;
};

// Plug-ins call an agent through its table: the operations keep their slots (the framework base's Serialize is
// slot 2; the destructor takes two entries of the table here, so slots are counted from Serialize).
TEST(ContentAgentRules, SlotOrder) {
  // Every slot is compared relative to Serialize, so the absolute offset of the table start
  // cancels out.
  const auto slot = [](auto member) { return lettertest::VirtualSlot(member); };
  const int serialize = slot(&CObject::Serialize);
  // Table positions 5 to 8 minus Serialize's position 2: operator= at 5, EncodeBody 6, DecodeBody
  // 7, PrepareInsertCharset 8.
  EXPECT_EQ(slot(&CMIMEContentAgent::operator=) - serialize, 5 - 2);
  EXPECT_EQ(slot(&CMIMEContentAgent::EncodeBody) - serialize, 6 - 2);
  EXPECT_EQ(slot(&CMIMEContentAgent::DecodeBody) - serialize, 7 - 2);
  EXPECT_EQ(slot(&CMIMEContentAgent::PrepareInsertCharset) - serialize, 8 - 2);
  // The text agents fill the same slots.
  EXPECT_EQ(slot(&CTextPlain::EncodeBody), slot(&CMIMEContentAgent::EncodeBody));
  EXPECT_EQ(slot(&CTextHTML::PrepareInsertCharset), slot(&CMIMEContentAgent::PrepareInsertCharset));
}

// Only text after the last CR or LF counts, and spaces and tabs alone are not text, so "line\n\r"
// ends on an empty line while "line\rlast" does not.
TEST(ContentAgentRules, LastLineHasText) {
  const struct {
    const char* text;
    BOOL expected;
  } cases[] = {
      {"", FALSE},
      {"  \t ", FALSE},
      {"word", TRUE},
      {"line\r\n", FALSE},
      {"line\r\n  \t", FALSE},
      {"line\r\nlast", TRUE},
      {"line\nlast  ", TRUE},
      {"line\rlast", TRUE},
      {"line\n\r", FALSE},
  };
  for (const auto& c : cases) {
    const CBufferEx<char> text(c.text);
    EXPECT_EQ(CTextPlain::LastLineHasText(&text), c.expected) << '"' << c.text << '"';
  }
  // A null buffer is reported as having text.
  EXPECT_TRUE(CTextPlain::LastLineHasText(nullptr));
}

// The banner goes after the opening body tag, or after </head>, or after the html tag, matched in
// any case; the footer goes before </body>, then before </html>, and is otherwise appended.
TEST(ContentAgentRules, HtmlBannerAndFooterPlaces) {
  const struct {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<html><BODY class=x>text</Body></html>", "<html><BODY class=x>[B]text[F]</Body></html>"},
      {"<html><head></head>text</html>", "<html><head></head>[B]text[F]</html>"},
      {"<HTML>text", "<HTML>[B]text[F]"},
      {"<HTML><HEAD></HEAD>x</HTML>", "<HTML><HEAD></HEAD>[B]x[F]</HTML>"},
      {"<b>bold</b><BoDy>x</bODY >", "<b>bold</b><BoDy>[B]x[F]</bODY >"},
      {"a < b <bod", "a < b <bod[F]"},
      {"<p>no structure</p>", "<p>no structure</p>[F]"},
      {"<body never closed", "<body never closed[F]"},
      {"", "[F]"},
  };
  for (const auto& c : cases) {
    CBufferEx<char> text(c.html);
    CTextHTML::InsertHtmlBannerFooter(text, CBufferEx<char>("[B]"), CBufferEx<char>("[F]"));
    EXPECT_EQ(Str(text), c.expected) << c.html;
  }
  // An empty banner buffer inserts nothing, while the footer still lands before </body>.
  CBufferEx<char> text("<body>x</body>");
  CTextHTML::InsertHtmlBannerFooter(text, CBufferEx<char>(), CBufferEx<char>("[F]"));
  EXPECT_EQ(Str(text), "<body>x[F]</body>");
}

// An existing charset parameter is replaced in place, quoted or not, in any case, with spaces
// around '=', and any parameters after it are kept.
TEST(ContentAgentRules, CharsetParameterRewritten) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"text/plain", "text/plain;charset=utf-8"},
      {"text/plain;", "text/plain;charset=utf-8"},
      {"text/plain; charset=\"iso-8859-1\"", "text/plain; charset=utf-8"},
      {"text/plain; Charset=iso-8859-1", "text/plain; charset=utf-8"},
      {"Text/Plain; CHARSET = us-ascii; format=flowed", "Text/Plain; charset=utf-8; format=flowed"},
      {"text/plain; charset=\"a;b\"; delsp=yes", "text/plain; charset=utf-8; delsp=yes"},
      {"text/plain; name=\"charset.txt\"", "text/plain; name=\"charset.txt\";charset=utf-8"},
      {"", "text/plain;charset=utf-8"},
      {"application/octet-stream", "application/octet-stream;text/plain;charset=utf-8"},
  };
  for (const auto& c : cases) {
    CBufferEx<char> value(c.value);
    RewriteCharsetParameter(value, CBufferEx<char>("utf-8"), "text", "text/plain;charset=");
    EXPECT_EQ(Str(value), c.expected) << c.value;
  }
  CBufferEx<char> html("multipart/alternative");
  // The same append rule holds with "text/html" as the major type and its fallback.
  RewriteCharsetParameter(html, CBufferEx<char>("utf-8"), "text/html", "text/html;charset=");
  EXPECT_EQ(Str(html), "multipart/alternative;text/html;charset=utf-8");
}

TEST_F(ContentAgentTest, PlainBodyKeepsItsCharsetWhenTheInsertsFit) {
  CAttachment* part = Part(kEnvelope + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                       "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\nlast line");
  ASSERT_NE(part, nullptr);
  CBufferEx<char> type("text/plain; charset=iso-8859-1");
  // "Top" and "Bottom" fit in ISO-8859-1, so neither the type nor the quoted-printable encoding
  // changes.
  part->GetHandler()->PrepareInsertCharset(L"Top\r\n", L"Bottom", &type);
  EXPECT_EQ(Str(type), "text/plain; charset=iso-8859-1");
  // The body's last line "last line" has text, so CRLF is put between it and the footer.
  EXPECT_EQ(DecodeQP(Encode(part, L"Top\r\n", L"Bottom")), "Top\r\ncaf\xE9\r\nlast line\r\nBottom");
  // Without inserts the body goes out as it came.
  EXPECT_EQ(DecodeQP(Encode(part, L"", L"")), "caf\xE9\r\nlast line");
}

TEST_F(ContentAgentTest, PlainBodySwitchesToUtf8ForInsertsItsCharsetCannotHold) {
  CAttachment* part = Part(kEnvelope + "Content-Type: text/plain; Charset=iso-8859-1\r\n"
                                       "Content-Transfer-Encoding: base64\r\n\r\nY2Fm6Q0K\r\n");  // "caf\xE9\r\n"
  ASSERT_NE(part, nullptr);
  CBufferEx<char> type("text/plain; Charset=iso-8859-1");
  // The euro sign and the Hebrew letters are outside ISO-8859-1, so the body moves to UTF-8 and
  // the parameter is rewritten in lower case as "charset=utf-8".
  part->GetHandler()->PrepareInsertCharset(kEuroBanner, kHebrewFooter, &type);
  EXPECT_EQ(Str(type), "text/plain; charset=utf-8");
  EXPECT_EQ(Str(part->GetHandler()->GetCharset()), "utf-8");
  // The base64 transfer encoding already carries any byte, so it stays.
  EXPECT_EQ(Str(part->GetHandler()->GetEncoding()), "base64");
  // The body ends with a line break, so the footer needs none of its own.
  EXPECT_EQ(DecodeBase64(Encode(part, kEuroBanner, kHebrewFooter)),
            "Banner \xE2\x82\xAC\r\ncaf\xC3\xA9\r\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D footer");
}

TEST_F(ContentAgentTest, SevenBitBodySwitchedToUtf8GoesOutQuotedPrintable) {
  // Runs twice: once with an explicit 7bit field and once with no field at all, and both must end
  // up the same.
  for (const char* encodingField : {"Content-Transfer-Encoding: 7bit\r\n", ""}) {
    CAttachment* part = Part(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                                         "Content-Type: text/plain; charset=us-ascii\r\n" +
                             encodingField + "\r\nplain words\r\n--BB--\r\n",
                             2);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->IsType(0x100)) << encodingField;
    // Even with a null type buffer, the part's own header fields are updated: UTF-8 bytes cannot
    // go out as 7bit, so the encoding becomes quoted-printable.
    part->GetHandler()->PrepareInsertCharset(kEuroBanner, L"", nullptr);
    EXPECT_EQ(Str(part->GetHandler()->GetEncoding()), "quoted-printable") << encodingField;
    EXPECT_EQ(Str(part->GetContentEncod()), "quoted-printable") << encodingField;
    EXPECT_EQ(Str(part->GetContentField()), "text/plain; charset=utf-8") << encodingField;
    const std::string encoded = Encode(part, kEuroBanner, L"");
    EXPECT_EQ(encoded.find_first_of(std::string("\x80\xFF", 2)), std::string::npos);
    // The CRLF before "--BB--" belongs to the delimiter, so the body ends in "plain words" with no
    // line break.
    EXPECT_EQ(DecodeQP(encoded), "Banner \xE2\x82\xAC\r\nplain words") << encodingField;
  }
}

TEST_F(ContentAgentTest, FooterLineBreakFollowsTheLastLineOfAUtf8Body) {
  const struct {
    const char* body;
    const char* expected;
  } cases[] = {
      {"one\r\ntwo", "one\r\ntwo\r\nF"},
      {"one\r\n \t", "one\r\n \tF"},
      {"one\r\n", "one\r\nF"},
      {"one\r\n\xC3\xA9", "one\r\n\xC3\xA9\r\nF"},
      {"one\r\n\xE9 ", "one\r\n\xE9 \r\nF"},  // not UTF-8: decoded, the byte is still text
  };
  for (const auto& c : cases) {
    CAttachment* part = Part(kEnvelope + "Content-Type: text/plain; charset=utf-8\r\n"
                                         "Content-Transfer-Encoding: 8bit\r\n\r\n" + c.body);
    ASSERT_NE(part, nullptr) << c.body;
    CBufferEx<char> type("text/plain; charset=utf-8");
    part->GetHandler()->PrepareInsertCharset(L"", L"F", &type);
    // An 8bit UTF-8 body goes out raw, so the encoded bytes are compared without decoding.
    EXPECT_EQ(Encode(part, L"", L"F"), c.expected) << c.body;
  }
}

TEST_F(ContentAgentTest, HtmlBodyGetsTheInsertsInsideItsBody) {
  CAttachment* part = Part(kEnvelope + "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                       "<html><body>\xC3\xA9t\xC3\xA9</body></html>\r\n");
  ASSERT_NE(part, nullptr);
  CBufferEx<char> type("text/html; charset=utf-8");
  // Already UTF-8, so the type stays; the banner goes after <body>, the footer before </body>, and
  // the CRLF after </html> is kept.
  part->GetHandler()->PrepareInsertCharset(L"<p>\u20AC</p>", L"<p>end</p>", &type);
  EXPECT_EQ(Str(type), "text/html; charset=utf-8");
  // No byte-order mark: the decoded file has one, the body never had.
  EXPECT_EQ(Encode(part, L"<p>\u20AC</p>", L"<p>end</p>"),
            "<html><body><p>\xE2\x82\xAC</p>\xC3\xA9t\xC3\xA9<p>end</p></body></html>\r\n");
}

TEST_F(ContentAgentTest, BodyChangedOnDiskGoesOutFromTheFile) {
  CAttachment* part = Part(kEnvelope + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                       "Content-Transfer-Encoding: 8bit\r\n\r\nold text\r\n");
  ASSERT_NE(part, nullptr);
  // The part's decoded file is overwritten with a byte-order mark and UTF-8 text;
  // SetModifiedOnDisk then makes the agent read the body from that file instead of its own copy.
  harness::WriteTextFile(amwin::ToUtf8(part->GetFullPath().GetStdString()), "\xEF\xBB\xBFnew \xC3\xA9 text");
  part->GetHandler()->SetModifiedOnDisk(1);
  CBufferEx<char> type("text/plain; charset=iso-8859-1");
  part->GetHandler()->PrepareInsertCharset(L"", L"", &type);
  // The file's text is UTF-8, so the type is switched to utf-8 even with no inserts, and the mark
  // is not written out.
  EXPECT_EQ(Str(type), "text/plain; charset=utf-8");
  EXPECT_EQ(Encode(part, L"", L""), "new \xC3\xA9 text");
  // The file's own last line decides about the footer's line break.
  EXPECT_EQ(Encode(part, L"", L"foot"), "new \xC3\xA9 text\r\nfoot");
}

TEST_F(ContentAgentTest, AttachmentsGoOutFromTheirFiles) {
  // The explicit length of 21 keeps the leading NUL byte and everything after it.
  const std::string data("\x00\x01\xFF binary \r\n payload", 21);
  CAttachment* part =
      Part(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain\r\n\r\n"
                       "body\r\n--BB\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\nAAH/IGJpbmFyeSANCiBwYXlsb2Fk\r\n--BB--\r\n",
           3);
  ASSERT_NE(part, nullptr);
  // A non-text attachment ignores the banner and footer and goes out as its file's bytes,
  // re-encoded in base64.
  EXPECT_EQ(DecodeBase64(Encode(part, kEuroBanner, kHebrewFooter)), data);
  // A text attachment with a charset keeps its file as UTF-8, but goes out in its declared charset.
  part = Part(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain\r\n"
                          "\r\nbody\r\n--BB\r\nContent-Type: text/plain; charset=iso-8859-1; name=\"a.txt\"\r\n"
                          "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\ncaf\xE9\r\n--BB--\r\n",
              3);
  ASSERT_NE(part, nullptr);
  // Index 3 is the attachment after the multipart body and the inline text; its é comes back as
  // the single ISO-8859-1 byte.
  EXPECT_EQ(Encode(part, L"", L""), "caf\xE9");
}

// A copied part (and a wrapper made from its agent) keeps the agent's charset: the copy re-encodes the text in
// the charset its header declares, not in UTF-8.
TEST_F(ContentAgentTest, CopiedAgentsKeepTheirCharset) {
  CAttachment* part = Part(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\n"
                                       "Content-Type: text/plain\r\n\r\nbody\r\n--BB\r\n"
                                       "Content-Type: text/plain; charset=iso-8859-1; name=\"a.txt\"\r\n"
                                       "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\ncaf\xE9\r\n--BB--\r\n",
                           3);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(Str(part->GetHandler()->GetCharset()), "iso-8859-1");
  // The copy, the wrapper and the assigned agent each must report the source agent's charset.
  CAttachment copy(*part);
  ASSERT_NE(copy.GetHandler(), nullptr);
  EXPECT_EQ(Str(copy.GetHandler()->GetCharset()), "iso-8859-1");
  EXPECT_EQ(Encode(&copy, L"", L""), "caf\xE9");
  CMIMEContentAgentWrapper wrapper(part->GetHandler());
  EXPECT_EQ(Str(wrapper.GetCharset()), "iso-8859-1");
  // Starts from an agent with no owner, so its charset can only come from the assignment.
  CTextPlain assigned(nullptr, 72);
  assigned = *part->GetHandler();
  EXPECT_EQ(Str(assigned.GetCharset()), "iso-8859-1");
}

TEST_F(ContentAgentTest, UndecodableRestGoesOutAsItStands) {
  const std::string rest = "--CC\r\nno delimiter \xE9 here\r\n";
  // The declared boundary "BB" never occurs, so the rest after the header cannot be split into
  // parts.
  CAttachment* part = Part(kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n" + rest);
  ASSERT_NE(part, nullptr);
  ASSERT_TRUE(part->IsType(0x20));
  // It goes out byte for byte, including the lone 0xE9 byte.
  EXPECT_EQ(Encode(part, L"", L""), rest);
}

}  // namespace AM_UNITY_ID
}  // namespace

// Only a body decoded byte for byte may be written without its agent: the others would reach the part file
// still encoded.
TEST(ContentAgentRules, OnlyBytesKeptAsTheyArePassThrough) {
  const struct {
    const char* encoding;
    const char* charset;
    bool passes;
  } cases[] = {
      {"7bit", "", true},           {"8bit", "", true},        {"binary", "", true},
      {"x-unknown", "none", true},  {"8bit", "utf-8", false},  {"base64", "", false},
      {"quoted-printable", "", false}, {"x-uuencode", "", false}, {"uuencoded", "", false},
  };
  // The body holds "=20", a base64-looking line and a raw 0xE9 byte, so any quoted-printable,
  // base64 or charset decoding would change it, and only a true pass-through returns it unchanged.
  const std::string body = "line one=20\r\nbGluZQ==\r\n\xe9\r\n";
  for (const auto& c : cases) {
    CAppOctetStream agent;
    agent.SetEncoding(CBufferEx<char>(c.encoding));
    agent.SetCharset(CBufferEx<char>(c.charset));
    EXPECT_EQ(agent.PassesBytesThrough(), c.passes) << c.encoding << " " << c.charset;
    if (!agent.PassesBytesThrough()) continue;
    CBufferEx<char> in(body.data(), static_cast<int>(body.size()));
    CBufferEx<char> out;
    LONG state = 0;
    // Only agents that claim pass-through are decoded, and their output must equal the input
    // exactly.
    agent.DecodeBody(in, out, state, 0);
    EXPECT_EQ(Str(out), body) << c.encoding;
  }
  // An agent with no encoding or charset set is not a pass-through.
  CAppOctetStream none;
  EXPECT_FALSE(none.PassesBytesThrough());
}
