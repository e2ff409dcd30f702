// Charset conversion (known, Unicode, undeclared and unknown charsets; undecodable bytes become U+FFFD) and
// the header pieces of CTransferEncodedString.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/TransferEncodedString.h"

namespace {

using namespace std::string_literals;
using textcodec::CharsetKind;

// Each case is checked three ways against one expected text: BytesToWide directly, BytesToUtf8
// against the UTF-8 form of that text, and, only where IsAlreadyUtf8 answers yes, that the input
// bytes already are that UTF-8 form, so a caller that skips the conversion gets the same bytes.
TEST(CharsetConvert, ReadsBytesOfEveryKindOfCharset) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::wstring expected;
  };
  // The cases include a quoted, padded charset name, sequences cut short or broken that each
  // become one U+FFFD, and "none", "" and an unknown name, under which a valid UTF-8 sequence and
  // a lone high byte in the same text both come out as characters rather than U+FFFD.
  const Case cases[] = {
      {"utf-8", "caf\xC3\xA9", L"café"},
      {" \"UTF-8\" ", "caf\xC3\xA9", L"café"},
      {"utf-8", "a\xC3(\xE2\x82", L"a\uFFFD(\uFFFD"},
      {"utf-16le", "A\0\0\xD8"s, L"A\uFFFD"},
      {"iso-8859-1", "\xE9\x80", L"é€"},
      {"iso-8859-7", "\xAE" "A", L"\uFFFDA"},
      {"us-ascii", "a\xE9", L"a\uFFFD"},
      {"shift_jis", "\x82\xA0\x82", L"\u3042\uFFFD"},
      {"gb2312", "\x81\x40", L"\u4E02"},
      {"iso-2022-jp", "\x1b$B$\"\x1b(B", L"\u3042"},
      {"koi8-r", "\xC1", L"\u0430"},
      {"windows-1252", "\x80\x81", L"€\u0081"},
      {"none", "caf\xC3\xA9 caf\xE9", L"café café"},
      {"", "\xC3\xA9\xFF", L"é\u00FF"},
      {"x-no-such-charset", "caf\xC3\xA9 caf\xE9", L"café café"},
  };
  for (const Case& c : cases) {
    // Streaming the charset name labels a failing case, since every case shares this one line.
    EXPECT_EQ(textcodec::BytesToWide(c.bytes, c.charset), c.expected) << c.charset;
    EXPECT_EQ(textcodec::BytesToUtf8(c.bytes, c.charset), textcodec::WideToUtf8(c.expected)) << c.charset;
    // Bytes taken as they are must be what the conversion gives.
    if (textcodec::IsAlreadyUtf8(c.bytes, c.charset)) {
      EXPECT_EQ(c.bytes, textcodec::WideToUtf8(c.expected)) << c.charset;
    }
  }
}

// Valid means shortest form, no surrogates and nothing above U+10FFFF. The valid inputs sit behind
// runs of 13 ASCII bytes so that their sequences do not start on the same offset as the faulty
// ones.
TEST(CharsetConvert, ValidUtf8IsShortestFormWithoutSurrogatesUpToU10FFFF) {
  const std::string run(13, 'a');  // ASCII before and after, so sequences fall across eight-byte words
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {run + "\xC2\x80" + run + "\xDF\xBF", true},
      {run + "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
      {run + "\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF" + run, true},
      {"\xC0\x80", false},          // overlong
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xED\xBF\xBF", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {run + "\x80", false},        // a continuation byte alone
      {run + "\xC3", false},        // cut at the end
      {run + "\xE2\x82", false},
      {run + "\xF0\x9F\x98", false},
      {"\xC3(", false},
      {"\xE2\x28\xA1", false},
      {"\xF0\x9F\x98(", false},
  };
  // PrintToString shows the bytes escaped, so a failing case can be read.
  for (const auto& c : cases) EXPECT_EQ(textcodec::IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  // A sequence at every place of a step (eight, 16 or 32 bytes, and across two), with ASCII before and after it.
  for (size_t at = 0; at < 70; ++at) {
    // The sequences move one place further on each of 70 rounds, so each lands at every offset
    // within and across the 8-, 16- and 32-byte steps.
    const std::string before(at, 'a');
    const std::string after(9, 'b');
    // The two-byte sequence starts at offset at and the three-byte one at at + 11, behind the nine
    // 'b's, so both start at varying offsets.
    EXPECT_TRUE(textcodec::IsValidUtf8(before + "\xC3\xA9" + after + "\xE2\x82\xAC")) << at;
    EXPECT_FALSE(textcodec::IsValidUtf8(before + "\xC3(" + after)) << at;
    EXPECT_FALSE(textcodec::IsValidUtf8(before + "\x80" + after)) << at;
    // A surrogate behind valid text must still fail, so a fault found late in the input is not
    // lost.
    EXPECT_FALSE(textcodec::IsValidUtf8(before + "\xC3\xA9" + after + "\xED\xA0\x80")) << at;
  }
}

// UTF-8 is checked many bytes at a time: random mixes of whole characters, broken ones and stray bytes at every
// place, against the rules read one character at a time.
TEST(CharsetConvert, ValidUtf8AgreesWithTheRulesOnRandomMixes) {
  // A plain reference decoder that reads one character at a time and returns false at the first
  // rule broken.
  auto byTheRules = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const auto b0 = static_cast<unsigned char>(s[i]);
      // The lead byte alone fixes the length. 0x80..0xC1 and 0xF5..0xFF give 0, so continuation
      // bytes, C0/C1 overlong leads and leads above F4 fail here.
      const size_t length = b0 < 0x80 ? 1 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3
                                       : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
      if (length == 0 || i + length > s.size()) return false;
      // 0x7F >> length keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three,
      // 0x07 for four. For "\xC3\xA9": 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
      char32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
      }
      // The smallest code point each length may carry. "\xE0\x9F\xBF" gives 0x7FF, below 0x800, so
      // it is rejected as overlong.
      const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
      i += length;
    }
    return true;
  };
  // The first ten pieces are whole valid characters or ASCII; the other 14 are stray continuation
  // bytes, overlong forms, a surrogate, values past U+10FFFF, invalid leads and cut sequences.
  const char* const pieces[] = {"a",  "0123456789abcdef", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xED\x9F\xBF", "\xE0\xA0\x80", "\xC2\x80",
                                "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
                                "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xC3", "\xE2\x82",
                                "\xF0\x9F\x98", "\xFE"};
  // A fixed seed makes every run draw the same mixes, so a failure repeats.
  std::mt19937 random(20261213);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int count = 1 + static_cast<int>(random() % 30);
    // Mostly whole characters, so that long valid texts (and faults late in them) are common.
    for (int k = 0; k < count; ++k) {
      // Three picks in four come from the ten valid pieces; one in four comes from any of the 24.
      const size_t pick = random() % 4 == 0 ? random() % std::size(pieces) : random() % 10;
      bytes += pieces[pick];
    }
    const bool expected = byTheRules(bytes);
    valid += expected ? 1 : 0;
    // ASSERT stops at the first disagreement, so one fault does not flood the log with 20000
    // failures.
    ASSERT_EQ(textcodec::IsValidUtf8(bytes), expected) << testing::PrintToString(bytes);
  }
  // Both bounds check that the mix gives plenty of valid and plenty of invalid inputs, so neither
  // outcome goes untested.
  EXPECT_GT(valid, 1000);
  EXPECT_LT(valid, 19000);
}

TEST(CharsetConvert, TellsAsciiByEveryByte) {
  // A high byte at every place of the 128-, 64-, 32- and eight-byte steps and of the bytes after them.
  const std::string text(2 * 128 + 64 + 32 + 8 + 3, 'a');
  // Without a high byte the text, and the empty string, are all ASCII.
  EXPECT_TRUE(textcodec::IsAllAscii(text));
  EXPECT_TRUE(textcodec::IsAllAscii(""));
  // Every offset is tested with 0x80, the lowest high byte, and 0xFF, the highest.
  for (size_t at = 0; at < text.size(); ++at) {
    for (const char high : {'\x80', '\xFF'}) {
      std::string bytes = text;
      bytes[at] = high;
      EXPECT_FALSE(textcodec::IsAllAscii(bytes)) << at;
      // The view starting at the high byte puts it first, so the same byte is also tested at the
      // start of the input.
      EXPECT_FALSE(textcodec::IsAllAscii(std::string_view(bytes).substr(at))) << at;
    }
  }
}

TEST(CharsetConvert, TellsBytesThatAreUtf8Already) {
  const struct {
    const char* charset;
    std::string bytes;
    bool already;
  } cases[] = {
      {"iso-8859-1", "plain", true},   {"", "plain", true},           {"us-ascii", "plain", true},
      {"utf-8", "caf\xC3\xA9", true},   {" \"UTF-8\" ", "", true},      {"utf-8", "caf\xE9", false},
      {"iso-8859-1", "caf\xC3\xA9", false}, {"", "caf\xC3\xA9", false},  {"utf-16le", "ab", false},
      {"iso-2022-jp", "plain", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textcodec::IsAlreadyUtf8(c.bytes, c.charset), c.already) << c.charset;
    // The out parameter starts with the wrong answer, so the next check proves the call writes it
    // in every case rather than leaving it alone.
    bool ascii = !textcodec::IsAllAscii(c.bytes);
    EXPECT_EQ(textcodec::IsAlreadyUtf8(c.bytes, c.charset, &ascii), c.already) << c.charset;
    EXPECT_EQ(ascii, textcodec::IsAllAscii(c.bytes)) << c.charset;
  }
}

TEST(CharsetConvert, WritesTextIntoCharsets) {
  struct Case {
    std::wstring text;
    const char* charset;
    std::string expected;
    bool lossy;
  };
  const Case cases[] = {
      {L"café", "iso-8859-1", "caf\xE9", false},
      {L"日本", "iso-8859-1", "??", true},
      {L"日本", "shift_jis", "\x93\xFA\x96\x7B", false},
      {L"日本", "UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC", false},
      {L"café€", "none", "caf\xE9\x80", false},
      {L"日本", "none", "\xE6\x97\xA5\xE6\x9C\xAC", false},
      {L"é", "x-no-such-charset", "\xE9", false},
  };
  for (const Case& c : cases) {
    // Seeded with the opposite of the expected flag, as above, so WideToBytes must set it.
    bool lossy = !c.lossy;
    EXPECT_EQ(textcodec::WideToBytes(c.text, c.charset, &lossy), c.expected) << c.charset;
    EXPECT_EQ(lossy, c.lossy) << c.charset;
    // CanHold must agree with the lossy flag: a charset can hold the text only when writing it
    // loses nothing.
    EXPECT_EQ(textcodec::CanHold(c.text, c.charset), !c.lossy) << c.charset;
  }
  // Answers are kept for texts asked about again: in any order, each text and charset pair keeps its own (the
  // same text in other charsets and other texts in the same charset are among the cases).
  const size_t count = std::size(cases);
  // Passes 0 and 2 visit (i * 3) % 7, which is 0, 3, 6, 2, 5, 1, 4, every case once since 3 and 7
  // share no factor; pass 1 visits them in reverse. Each answer is asked again after different
  // pairs have been asked.
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[pass == 1 ? count - 1 - i : (i * 3) % count];
      EXPECT_EQ(textcodec::CanHold(c.text, c.charset), !c.lossy) << c.charset << ", pass " << pass;
    }
  }
}

TEST(CharsetConvert, ClassifiesCharsetNames) {
  const std::pair<const char*, CharsetKind> cases[] = {
      {"utf-8", CharsetKind::Unicode},   {"UTF-16", CharsetKind::Unicode},     {"iso-8859-15", CharsetKind::Known},
      {"Shift_JIS", CharsetKind::Known}, {"none", CharsetKind::Undeclared},    {"", CharsetKind::Undeclared},
      {"x-bogus", CharsetKind::Unknown},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(textcodec::ClassifyCharset(name), kind) << name;
}

// The text has character boundaries after bytes 1, 3 and 6. The result is the longest prefix
// ending on one of them within the limit: a limit of 4 gives 3, and 9 gives the whole 6.
TEST(CharsetConvert, CutsUtf8OnlyBetweenCharacters) {
  const std::string text = "a\xC3\xA9\xE6\x97\xA5";  // a, e-acute (2 bytes), a CJK character (3 bytes)
  const std::pair<size_t, size_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {9, 6}};
  for (const auto& [limit, expected] : cases) EXPECT_EQ(textcodec::Utf8PrefixLength(text, limit), expected) << limit;
  // Not even one character within the limit: the first whole one, so a splitter always advances.
  EXPECT_EQ(textcodec::Utf8PrefixLength("\xE6\x97\xA5", 1), 3u);
}

// --- header pieces ------------------------------------------------------------------------------------------

TEST(TransferEncodedString, DecodesEncodedWords) {
  // ok is what Init returns; text is what the piece decodes to afterwards.
  struct Case {
    const char* data;
    const char* charset;
    const char* encoding;
    BOOL ok;
    std::wstring text;
  };
  // B is accepted without its padding, '_' in Q is a space, empty charset and encoding take the
  // data as plain text, and the unknown encoding "X" is refused and leaves no text.
  const Case cases[] = {
      {"caf=E9", "iso-8859-1", "Q", TRUE, L"café"},
      {"Y2Fmw6k=", "utf-8", "b", TRUE, L"café"},
      {"Y2Fmw6k", "utf-8", "B", TRUE, L"café"},
      {"caf_au=3Dlait", "us-ascii", "Q", TRUE, L"caf au=lait"},
      {"GyRCJCIbKEI=", "iso-2022-jp", "B", TRUE, L"\u3042"},
      {"Y2Fm", "x-no-such-charset", "B", TRUE, L"caf"},
      {"plain text", "", "", TRUE, L"plain text"},
      {"x", "utf-8", "X", FALSE, L""},
  };
  for (const Case& c : cases) {
    CTransferEncodedString piece;
    EXPECT_EQ(piece.Init(c.data, c.charset, c.encoding), c.ok) << c.data;
    EXPECT_EQ(std::wstring(piece.GetDecodedDataAsUnicode().View()), c.text) << c.data;
    EXPECT_EQ(std::string(piece.GetDecodedDataAsUTF8().View()), textcodec::WideToUtf8(c.text)) << c.data;
  }
  // A refused Init leaves the piece unencoded.
  CTransferEncodedString refused;
  refused.Init("x", "utf-8", "X");
  EXPECT_FALSE(refused.IsEncoded());
}

// Splits "=?cs?X?payload?= =?cs?X?payload?=" into its words, checking their form.
std::vector<std::string> WordsOf(const std::string& text, const std::string& prefix) {
  // Checks each space-separated word, then keeps the payload between the prefix and the closing
  // "?=".
  std::vector<std::string> payloads;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // 75 characters is the longest encoded word the test allows.
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.compare(0, prefix.size(), prefix), 0) << word;
    EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
    payloads.push_back(word.substr(prefix.size(), word.size() - prefix.size() - 2));
    // After the last word end is text.size(), so start passes it and the loop ends.
    start = end + 1;
  }
  return payloads;
}

TEST(TransferEncodedString, EncodesTextAsWordsThatReadBack) {
  // Text outside ASCII in UTF-8 gives one short word whose exact B and Q forms are checked below.
  const std::wstring shortText = L"Grüße";
  std::wstring longText;
  // 60 repeats make the text too long for one word, and '_', '?' and '=' are bytes that Q must
  // escape.
  for (int i = 0; i < 60; ++i) longText += L"日本 ü_?=";
  for (const char* encoding : {"B", "Q"}) {
    CTransferEncodedString piece;
    ASSERT_TRUE(piece.Init("", "utf-8", encoding));
    piece.Add(shortText.c_str());
    const std::string words(piece.GetTransferEncodedData(true).View());
    EXPECT_EQ(words, std::string(encoding) == "B" ? "=?utf-8?B?R3LDvMOfZQ==?=" : "=?utf-8?Q?Gr=C3=BC=C3=9Fe?=");

    CTransferEncodedString large;
    large.Init("", "utf-8", encoding);
    large.Add(CBufferEx<wchar_t>(longText.c_str()));
    const std::string text(large.GetTransferEncodedData(true).View());
    std::wstring decoded;
    // The word split is checked before any payload is decoded.
    const std::vector<std::string> payloads = WordsOf(text, "=?utf-8?"s + encoding + "?");
    EXPECT_GT(payloads.size(), 5u);
    for (const std::string& payload : payloads) {
      CTransferEncodedString word;
      ASSERT_TRUE(word.Init(payload.c_str(), "utf-8", encoding));
      const std::wstring part(word.GetDecodedDataAsUnicode().View());
      // Each word decodes alone, so a UTF-8 character split between two words would show up as
      // U+FFFD.
      EXPECT_EQ(part.find(L'\uFFFD'), std::wstring::npos) << "a word splits a character: " << payload;
      decoded += part;
    }
    EXPECT_EQ(decoded, longText) << encoding;
  }
}

// The SMTP authentication form: base64 of the text in one line, and back.
TEST(TransferEncodedString, GivesBarePayloadsWithoutLineBreaks) {
  // With false, GetTransferEncodedData gives the bare base64 without the =?charset?B? wrapping, as
  // an SMTP authentication exchange needs.
  CTransferEncodedString prompt;
  prompt.Init("", "none", "B");
  prompt.Add(L"Username:");
  EXPECT_STREQ(prompt.GetTransferEncodedData(false).GetData(), "VXNlcm5hbWU6");

  CTransferEncodedString longer;
  longer.Init("", "none", "B");
  const std::wstring text(300, L'x');
  longer.Add(text.c_str());
  const CBufferEx<char> payload = longer.GetTransferEncodedData(false);
  // FindOneOf returns a negative index when none of these bytes occurs: 300 characters still give
  // one unbroken line.
  EXPECT_LT(payload.FindOneOf("\r\n\t "), 0);
  CTransferEncodedString back;
  // Init's CBufferEx overload decodes the bare payload back to the 300 bytes.
  back.Init(payload, CBufferEx<char>("none"), CBufferEx<char>("B"));
  EXPECT_EQ(std::string(back.GetDecodedData().View()), std::string(300, 'x'));

  CTransferEncodedString binary;
  binary.Init(CBufferEx<char>("AGJvYgBwdw=="), CBufferEx<char>("none"), CBufferEx<char>("B"));
  // The s literal keeps the zero bytes in the expected string, so the decoded NULs are compared
  // too.
  EXPECT_EQ(std::string(binary.GetDecodedData().View()), "\0bob\0pw"s);
}

TEST(TransferEncodedString, NeverLosesAddedText) {
  // A charset that cannot take the text moves the piece to UTF-8.
  CTransferEncodedString latin;
  latin.Init("caf=E9 ", "iso-8859-1", "Q");
  // The added text does not fit Latin-1, so the piece moves to UTF-8, and the Latin-1 byte it
  // already held comes out in UTF-8 form in the encoded word below.
  latin.Add(L"日本");
  EXPECT_STREQ(latin.GetCharset().GetData(), "utf-8");
  EXPECT_EQ(std::wstring(latin.GetDecodedDataAsUnicode().View()), L"café 日本");
  EXPECT_STREQ(latin.GetTransferEncodedData(true).GetData(), "=?utf-8?Q?caf=C3=A9_=E6=97=A5=E6=9C=AC?=");

  // A plain piece keeps its bytes: the ANSI code page where it fits, UTF-8 where it does not.
  CTransferEncodedString plain;
  plain.Init("Re: ", "", "");
  plain.Add(L"über");
  // "\xFC" is ü in the ANSI code page, so the plain piece keeps single bytes while the text fits.
  EXPECT_STREQ(plain.GetTransferEncodedData(true).GetData(), "Re: \xFC" "ber");
  // This character does not fit the code page; the decoded text still holds everything added.
  plain.Add(L"日");
  EXPECT_EQ(std::wstring(plain.GetDecodedDataAsUnicode().View()), L"Re: über日");

  // Undeclared bytes in a word are named by what they are.
  CTransferEncodedString undeclared;
  // With no charset declared, B output names windows-1252 for the byte it writes.
  undeclared.Init("", "", "B");
  undeclared.Add(L"é");
  EXPECT_STREQ(undeclared.GetTransferEncodedData(true).GetData(), "=?windows-1252?B?6Q==?=");

  CTransferEncodedString empty;
  empty.Init("", "utf-8", "B");
  // A piece with no text gives no output at all, not an empty encoded word.
  EXPECT_TRUE(empty.GetTransferEncodedData(true).IsEmpty());

  // The copy keeps the encoding and the text, including the charset change made by Add.
  CTransferEncodedString copy(latin);
  EXPECT_STREQ(copy.GetEncoding().GetData(), "Q");
  EXPECT_EQ(std::wstring(copy.GetDecodedDataAsUnicode().View()), L"café 日本");
}

}  // namespace
