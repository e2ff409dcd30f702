// Content-Type parsing (type codes, charset, boundary), signed-content detection, safe names and bidi runs.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "mimeletter/BidiRuns.h"
#include "mimeletter/CAttHeader.h"
#include "mimeletter/CAttType.h"
#include "mimeletter/CContField.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/DigitalSignatureFunctions.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "family/textcodec/CharsetConvert.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

// One Content-Type value with the codes, lowered charset and default-charset flag it must give.
struct TypeCase {
  const char* value;
  IAttType::type type;
  IAttType::subType subType;
  const char* charset;
  BOOL defaultCharset;
};

TEST(PartTypes, ContentTypeValuesGiveTypeSubtypeAndCharset) {
  // Subtype codes are read apart from the type, so "image/html" gives html; without a ';'
  // ("text/plain charset=koi8-r") no charset is found, and an empty charset value is passed over
  // for a later non-empty one.
  const TypeCase cases[] = {
      {"Text/HTML; Charset=\"UTF-8\"", IAttType::text, IAttType::html, "utf-8", FALSE},
      {"text", IAttType::text, IAttType::plain, "none", TRUE},
      {"text;", IAttType::text, IAttType::plain, "none", TRUE},
      {"text/", IAttType::text, IAttType::plain, "none", TRUE},
      {"text/;", IAttType::text, IAttType::plain, "none", TRUE},
      {"image/jpg", IAttType::image, IAttType::other_sub, "none", TRUE},
      {"image/svg+xml", IAttType::image, IAttType::other_sub, "none", TRUE},
      {"image/html", IAttType::image, IAttType::html, "none", TRUE},
      {"application/octet_stream", IAttType::application, IAttType::octet_stream, "none", TRUE},
      {"multipart/mixed; boundary=\"b\"; charset=koi8-r", IAttType::multipart, IAttType::mixed, "koi8-r", FALSE},
      {"text/plain charset=koi8-r", IAttType::text, IAttType::plain, "none", TRUE},
      {"x-custom/plain", IAttType::other, IAttType::plain, "none", TRUE},
      {"message/rfc822", IAttType::message, IAttType::rfc822, "none", TRUE},
      {"message/delivery-status", IAttType::message, IAttType::delivery_status, "none", TRUE},
      {"text/plain; charset=\"\"; charset=iso-8859-2", IAttType::text, IAttType::plain, "iso-8859-2", FALSE},
      {"text/plain; format=flowed; CHARSET = \"Windows-1252\"", IAttType::text, IAttType::plain, "windows-1252", FALSE},
      {"text/plain; charset", IAttType::text, IAttType::plain, "none", TRUE},
      // Only the parameter named "charset" counts, not one whose name ends so nor a quoted value.
      {"text/plain; x-charset=a; charset=b", IAttType::text, IAttType::plain, "b", FALSE},
      {"text/plain; charsetx=a; charset=b", IAttType::text, IAttType::plain, "b", FALSE},
      {"text/plain; name=\"charset=a\"; charset=b", IAttType::text, IAttType::plain, "b", FALSE},
      {"text/plain; xcharset=a", IAttType::text, IAttType::plain, "none", TRUE},
      {"text/charset=utf-8; q=1", IAttType::text, IAttType::other_sub, "none", TRUE},
      {"text/plain; charset=; charset=;charset=utf-7", IAttType::text, IAttType::plain, "utf-7", FALSE},
  };
  // Each case gets a new CAttType, since a second parse on the same object changes nothing (see
  // TypeIsParsedOnce).
  for (const TypeCase& c : cases) {
    CAttType type;
    type.ParseTypeInfo(CBufferEx<char>(c.value));
    EXPECT_EQ(type.GetCType(), c.type) << c.value;
    EXPECT_EQ(type.GetSubType(), c.subType) << c.value;
    EXPECT_EQ(std::string(type.GetCharset().GetData()), c.charset) << c.value;
    // In this table the flag is TRUE exactly where the charset reads "none".
    EXPECT_EQ(type.IsUsingDefaultCharset(), c.defaultCharset) << c.value;
  }
}

// Only ASCII capitals become small, wherever they stand in the value (it is lowered in blocks of sixteen bytes);
// the bytes around 'A' to 'Z' and 8-bit bytes stay as they are.
TEST(PartTypes, CharsetIsLoweredAsciiOnlyAtAnyPosition) {
  // Pads 0 to 33 shift the charset value through every position within a sixteen-byte block more
  // than twice; with pad 0 the value starts at byte 18.
  for (size_t pad = 0; pad <= 33; ++pad) {
    // The value holds the bytes just outside 'A' to 'Z' on both sides, two 8-bit bytes, and the
    // pad number, so each case's value is distinct.
    const std::string value = "TEXT/HTML;" + std::string(pad, ' ') + "CHARSET=X@[Z]`{AZ\xC4\xE9-" + std::to_string(pad);
    CAttType type;
    type.ParseTypeInfo(value);
    EXPECT_EQ(type.GetCType(), IAttType::text) << pad;
    EXPECT_EQ(type.GetSubType(), IAttType::html) << pad;
    EXPECT_EQ(std::string(type.GetCharset().View()), "x@[z]`{az\xC4\xE9-" + std::to_string(pad)) << pad;
  }
}

TEST(PartTypes, TypeIsParsedOnce) {
  CAttType type;
  type.ParseTypeInfo(CBufferEx<char>("image/png"));
  // This second parse must be ignored: the type stays image/png and the charset stays "none".
  type.ParseTypeInfo(CBufferEx<char>("text/html; charset=utf-8"));
  EXPECT_TRUE(type.IsCType(IAttType::image));
  EXPECT_TRUE(type.IsSubType(IAttType::png));
  EXPECT_EQ(std::string(type.GetCharset().GetData()), "none");
}

// Setting the charset rewrites the charset parameter of the Content-Type text, not a parameter whose name ends in
// "charset" nor a quoted value that holds the word.
TEST(PartTypes, SetCharsetRewritesTheCharsetParameter) {
  // A test-only subclass that exposes the stored Content-Type text for comparison.
  struct Header : CAttHeader {
    std::string ContentType() const { return std::string(m_ContentType.View()); }
  };
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"text/plain; charset=koi8-r", "text/plain; charset=utf-8"},
      {"text/plain; x-charset=a; charset=b", "text/plain; x-charset=a; charset=utf-8"},
      {"text/plain; name=\"charset=a\"", "text/plain; name=\"charset=a\";charset=utf-8"},
      {"text/plain", "text/plain;charset=utf-8"},
  };
  for (const auto& c : cases) {
    Header header;
    header.SetContentType(c.value);
    header.SetCharset("utf-8");
    // Where no charset parameter exists, ";charset=utf-8" is appended with no space after the
    // semicolon.
    EXPECT_EQ(header.ContentType(), c.expected) << c.value;
  }
}

// The charset is "none" until one is parsed or set; one set empty stays empty, and copies keep what was set.
TEST(PartTypes, CharsetDefaultAndSetValues) {
  CAttHeader header(nullptr);
  EXPECT_EQ(std::string(header.GetCharset().View()), "none");
  EXPECT_TRUE(header.IsUsingDefaultCharset());
  // A copy made before any charset is set reads "none" as well.
  EXPECT_EQ(std::string(CAttHeader(header).GetCharset().View()), "none");
  for (const char* set : {"", "koi8-r", "none"}) {
    header.SetCharset(set);
    EXPECT_EQ(std::string(header.GetCharset().View()), set);
    // Setting "" or even "none" still clears the default flag, so the flag is kept apart from the
    // charset text.
    EXPECT_FALSE(header.IsUsingDefaultCharset());
    const CAttHeader copy(header);
    EXPECT_EQ(std::string(copy.GetCharset().View()), set);
    EXPECT_FALSE(copy.IsUsingDefaultCharset());
  }
}

// One Content-Type value and the delimiter GetBoundary must return for it.
struct BoundaryCase {
  const char* value;
  const char* delimiter;  // empty: no boundary
};

TEST(PartTypes, BoundaryParameterGivesTheDelimiter) {
  // Delimiters are "\r\n--" plus the value; an extended "boundary*=" value is percent-decoded, a
  // quoted value holding ';' and a numbered "boundary*0*" give none, and a non-multipart type
  // gives none.
  const BoundaryCase cases[] = {
      {"multipart/mixed; boundary=\"abc def\"", "\r\n--abc def"},
      {"multipart/mixed; boundary=AbC;charset=x", "\r\n--AbC"},
      {"Multipart/Mixed; BOUNDARY = \"q\"", "\r\n--q"},
      {"multipart/mixed; boundary=  tail   ", "\r\n--tail"},
      {"multipart/mixed; boundary", ""},
      {"multipart/mixed; boundary=", ""},
      {"multipart/mixed; boundary=\"a;b\"", ""},
      // A quote left open runs to the end of the text, as mail readers take it.
      {"multipart/mixed; boundary=\"open", "\r\n--open"},
      {"multipart/mixed; boundary=\"open \t", "\r\n--open"},
      {"multipart/mixed; boundary=\"", ""},
      {"multipart/mixed; boundary*=us-ascii''a%2Db", "\r\n--a-b"},
      {"text/plain; boundary=x", ""},
      {"multipart/mixed; boundary=x\"y", ""},
      {"multipart/mixed; bob=1; Boundary=\"z\"", "\r\n--z"},
      {"multipart/mixed boundary=x", "\r\n--x"},
      // Only the parameter named "boundary" counts: a mail program splits the body on that one.
      {"multipart/b; xboundary=inner", ""},
      {"multipart/mixed; x-boundary=\"a\"; boundary=\"b\"", "\r\n--b"},
      {"multipart/mixed; boundaryx=a; boundary=b", "\r\n--b"},
      {"multipart/mixed; name=\"boundary=a\"; boundary=b", "\r\n--b"},
      {"multipart/mixed; title=\"q \\\" boundary=a\"; boundary=b", "\r\n--b"},
      {"multipart/mixed; boundary*0*=a", ""},
      {"multipart/mixed; b", ""},
  };
  for (const BoundaryCase& c : cases) {
    CContField field(c.value);
    EXPECT_EQ(std::string(field.GetBoundary().GetData()), c.delimiter) << c.value;
    // A boundary offset of -1 marks that no boundary was found; it is non-negative exactly where a
    // delimiter is expected.
    EXPECT_EQ(field.GetBoundOffset() >= 0, c.delimiter[0] != 0) << c.value;
  }
}

// Where the boundary value stands, as SetBoundary uses it to replace the value in place.
TEST(PartTypes, BoundaryPlacesInTheValue) {
  // Worked for the first row: "multipart/mixed; " is 17 bytes, so 'b' is at 17 and the offset is
  // 18; the quote is at 26 and the closing quote at 30, so the length is 31 - 18 = 13.
  const struct {
    const char* value;
    int offset;        // just past the parameter name's 'b'
    int valueOffset;   // the value's first byte (its quote)
    int valueLength;   // from `offset` to the end of the value
    const char* boundaryValue;
  } cases[] = {
      {"multipart/mixed; boundary=\"abc\"", 18, 26, 13, "abc"},
      {"multipart/mixed; boundary=tail  ;x", 18, 26, 14, "tail"},
      {"multipart/mixed; boundary=tail  ", 18, 26, 14, "tail"},
      {"multipart/mixed; boundary=\"open  ", 18, 26, 15, "open"},
      {"multipart/mixed; boundary*=us-ascii''a%2Db", 18, 27, 24, "a-b"},
      {"multipart/mixed; boundary=\"\"", -1, -1, 0, ""},
  };
  for (const auto& c : cases) {
    CContField field(c.value);
    EXPECT_EQ(field.GetBoundOffset(), c.offset) << c.value;
    // For "boundary*=" the name is one byte longer, so the value starts at 27 rather than 26.
    EXPECT_EQ(field.GetBoundStrOffset(), c.valueOffset) << c.value;
    EXPECT_EQ(field.GetBoundStrLength(), c.valueLength) << c.value;
    EXPECT_EQ(std::string(field.GetBoundaryValue().View()), c.boundaryValue) << c.value;
  }
}

// A moved field keeps its text and parsed boundary; the one moved from is empty and has none.
TEST(PartTypes, MovedContentTypeKeepsItsBoundary) {
  CContField from("multipart/mixed; boundary=q");
  EXPECT_EQ(std::string(from.GetBoundary().View()), "\r\n--q");
  CContField moved(std::move(from));
  EXPECT_EQ(std::string(moved.View()), "multipart/mixed; boundary=q");
  EXPECT_EQ(std::string(moved.GetBoundary().View()), "\r\n--q");
  EXPECT_EQ(moved.GetBoundStrOffset(), 26);
  // The field moved from is left empty with no boundary and offset -1.
  EXPECT_TRUE(from.IsEmpty());
  EXPECT_EQ(std::string(from.GetBoundary().View()), "");
  EXPECT_EQ(from.GetBoundOffset(), -1);

  CContField target("multipart/related; boundary=old");
  EXPECT_EQ(std::string(target.GetBoundaryValue().View()), "old");
  // Move assignment replaces the target's own "old" boundary with the moved one, offset 18 past
  // the 'b'.
  target = std::move(moved);
  EXPECT_EQ(std::string(target.GetBoundary().View()), "\r\n--q");
  EXPECT_EQ(target.GetBoundOffset(), 18);
  EXPECT_EQ(std::string(moved.GetBoundaryValue().View()), "");
  // A field that was moved from can be assigned again and then parses as usual.
  from = CContField("text/plain");
  EXPECT_EQ(std::string(from.GetBoundary().View()), "");
}

// GetSimpleContentType returns only the type and subtype, lowered and stripped of leading white
// space; it stops at ';' or white space, but a leading ';' is kept.
TEST(PartTypes, SimpleContentType) {
  const struct {
    const char* value;
    const char* simple;
    int result;
  } cases[] = {
      {" Text/Plain; charset=utf-8", "text/plain", 1},
      {"multipart/mixed\r\n boundary=x", "multipart/mixed", 1},
      {"", "", 1},
      {"text/", "", 0},
      {"/plain", "", 0},
      {"a/plain", "", 0},
      {"image/png", "image/png", 1},
      {"\v Text/HTML \f", "text/html", 1},
      {";text/plain x", ";text/plain", 1},
  };
  for (const auto& c : cases) {
    CContField field(c.value);
    CBufferEx<char> out;
    // Empty input gives 1 and empty output; an empty type or subtype, or the type "a", gives 0 and
    // empty output.
    EXPECT_EQ(field.GetSimpleContentType(out), c.result) << c.value;
    EXPECT_EQ(std::string(out.GetData()), c.simple) << c.value;
  }
}

// IsAttachmentDigitallyManaged gives a kind code from the type and the body; these rows fix which
// inputs give which code.
TEST(PartTypes, SignedOrEncryptedContent) {
  const struct {
    const char* type;
    const char* body;
    int kind;
  } cases[] = {
      {"Multipart/Signed; protocol=\"application/pgp-signature\"", "", 2},
      {"multipart/encrypted; protocol=x", "", 1},
      {"multipart/mixed; x=\"application/pgp-signed\"", "", 0},
      {"application/pgp-keys", "", 1},
      {"application/pkcs7-signature", "", 0},
      {"application/x-pkcs7-signature", "", 2},
      {"application/pkcs7-mime; smime-type=enveloped-data", "", 1},
      {"text/plain", "-----BEGIN PGP SIGNED MESSAGE-----  \r\nHash: SHA256\r\n", 4},
      {"text/plain", "hello\r\n-----BEGIN PGP SIGNED MESSAGE-----\r\n", 4},
      {"text/plain", "see -----BEGIN PGP SIGNED MESSAGE----- inline", 0},
      {"text/plain", "see -----BEGIN PGP SIGNED MESSAGE----- inline\n-----BEGIN PGP MESSAGE-----\n", 5},
      {"", "-----BEGIN PGP SIGNED MESSAGE-----\r\n", 4},
      {"text/html", "-----BEGIN PGP MESSAGE-----\r\n", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    CBufferEx<char> type(c.type);
    CBufferEx<char> body(c.body);
    // The armour line counts in a text/plain body or with no type, at the start of the body or of
    // any line, not within a line; under text/html the armour line in this row gives 0.
    EXPECT_EQ(DigitalSignatureFunctions::IsAttachmentDigitallyManaged(type, body), c.kind) << c.type << " | " << c.body;
  }
}

// Every hostile name must reduce to one file in the folder: leading path parts are dropped, ':',
// '?' and tab become '_', and "..", ".", "" and "x/" fall back to "DataFile".
TEST(PartTypes, HostileNamesStayOneComponent) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  harness::TempFolder tmp("parttypes-");
  const CStringW folder = CStringW(amwin::FromUtf8(tmp.Path()).c_str());
  const struct {
    const wchar_t* name;
    const wchar_t* file;
  } cases[] = {
      {L"../../x", L"x"},       {L"..\\x", L"x"},          {L"/etc/x", L"x"},
      {L"..", L"DataFile"},     {L".", L"DataFile"},        {L"", L"DataFile"},
      {L"a:b?c.txt", L"a_b_c.txt"}, {L"d\u00e9j\u00e0\tvu", L"d\u00e9j\u00e0_vu"},
      {L"x/", L"DataFile"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractionDirectoryPath::MakeFilenameValid(folder.GetString(), c.name), folder + L"/" + c.file) << c.name;
  }
  // An empty set of characters matches no character.
  EXPECT_FALSE(ExtractionDirectoryPath::_istoneof(L'a', L""));
}

TEST(PartTypes, LegalNames) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // An empty name counts as legal.
  EXPECT_TRUE(CMimeLetter2::isLegalChar(L""));
  EXPECT_TRUE(CMimeLetter2::isLegalChar(L"report (1) [final]~.doc"));
  EXPECT_TRUE(CMimeLetter2::isLegalChar(L"caf\u00e9"));
  EXPECT_FALSE(CMimeLetter2::isLegalChar(L"a?b"));
  EXPECT_FALSE(CMimeLetter2::isLegalChar(L"a/b"));
  EXPECT_FALSE(CMimeLetter2::isLegalChar(L"\u0416\u0443\u043a"));  // not in Windows-1252
}

// Runs opened by rlo and closed by pdf are reversed by whole UTF-8 characters and the markers
// removed; nested runs are reversed once as a whole, an unclosed run reaches the end, and a stray
// pdf is dropped.
TEST(PartTypes, BidiRunsAreReversedByCharacterAndStayValidUtf8) {
  const std::string rlo = "\xE2\x80\xAE";
  const std::string pdf = "\xE2\x80\xAC";
  const std::string ae = "\xC3\xA4";   // ä
  const std::string yen = "\xC2\xA5";  // ¥
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"abc", "abc"},
      {"x" + rlo + "fdp.exe" + pdf + "y", "xexe.pdfy"},
      {rlo + "a" + ae + "b" + pdf, "b" + ae + "a"},
      {rlo + "ab" + rlo + "c" + ae + pdf + "d" + pdf + "!", "d" + ae + "cba!"},  // nested: reversed once, whole
      {"q" + rlo + "1" + yen + "2", "q2" + yen + "1"},                              // never closed
      {"a" + pdf + ae + "b", "a" + ae + "b"},                                       // stray pop
      {rlo + pdf + pdf + "z" + rlo, "z"},
  };
  for (const auto& c : cases) {
    const std::string got = mimeletter::ReverseBidiRuns(c.in);
    EXPECT_EQ(got, c.out);
    // Reversing by bytes would split two-byte characters such as ae; the result must stay valid
    // UTF-8.
    EXPECT_TRUE(textcodec::IsValidUtf8(got));
  }
}

}  // namespace
