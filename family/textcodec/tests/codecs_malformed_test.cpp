// Malformed bodies decode to what Python's binascii/quopri/uu make of them, whole and in blocks of any size;
// a fault is reported, never hidden, and a codec is clean for the next body after it.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "family/textcodec/Base64.h"
#include "family/textcodec/MIMEUUEnCode.h"
#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/UUEnCode.h"
#include "family/textcodec/tests/CodecRun.h"

namespace {

using textcodec_test::RunCodec;
using namespace std::string_literals;

// result is the expected CodecResult::result: 1 for success, 0 when the codec reports a failure.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
  int result;
};

void ExpectDecodes(CMIMECode& codec, const Case& c) {
  // The same codec object decodes whole, in blocks of 1, 2 and 5, and in random blocks seeded with
  // 3, so each run also checks that the body before left no state behind.
  for (int blocks : {0, 1, 2, 5, -3}) {
    const textcodec_test::CodecResult r = RunCodec(codec, true, c.input, blocks);
    EXPECT_EQ(r.bytes, c.expected) << c.what << " (blocks of " << blocks << ")";
    EXPECT_EQ(r.result, c.result) << c.what << " (blocks of " << blocks << ")";
  }
}

TEST(MalformedBase64, DecodesLeniently) {
  // The bytes outside the alphabet in the first case include a NUL; the s suffix keeps it in the
  // input.
  const Case cases[] = {
      {"characters outside the alphabet are skipped", "\x00\xffQU JD*\r\n"s, "ABC", 1},
      {"padding before a quantum's second character is ignored", "QUJD=RUZH", "ABCEFG", 1},
      {"padding that completes a quantum ends the data", "QQ==QUJD", "A", 1},
      {"a data character between pads keeps the quantum going", "QQ=x=QUJD", "A\x0c", 1},
      {"a pad inside a quantum does not end it", "QU=JD", "ABC", 1},
      {"a body cut inside a quantum keeps its whole bytes", "QUJ", "AB", 1},
      {"a lone character carries no byte", "SGVs bG8h*\r\nQ", "Hello!", 1},
      {"one character alone", "Q", "", 1},
      {"empty", "", "", 1},
  };
  // One codec serves every case, so each case also starts after a finished body.
  CBase64 codec;
  for (const Case& c : cases) ExpectDecodes(codec, c);
}

// The decoding rules of Base64.h, one character at a time.
std::string DecodeBase64ByTheRules(const std::string& s) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // quad counts the data characters of the current quantum, pads the '=' seen since the last data
  // character, and bits collects six bits per data character.
  int quad = 0;
  int pads = 0;
  unsigned bits = 0;
  for (const char c : s) {
    if (c == '=') {
      // Padding ends the data only when it fills a quantum of at least two data characters up to
      // four. "QQ==" ends after the second '=', and "QQ=x=" after its last one, since x makes
      // three. A '=' with fewer than two characters in the quantum is skipped.
      if (quad >= 2 && quad + ++pads >= 4) break;
      continue;
    }
    const size_t value = alphabet.find(c);
    // Characters outside the alphabet are skipped without resetting pads, so they may stand
    // between two pads.
    if (value == std::string::npos) continue;
    pads = 0;
    bits = bits << 6 | static_cast<unsigned>(value);
    // Four characters give 24 bits, which go out as three bytes.
    if (++quad == 4) {
      out += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
      quad = 0;
      bits = 0;
    }
  }
  // Two characters left hold 12 bits, which give one byte; three hold 18, which give two; one
  // alone gives nothing.
  if (quad == 2) out += static_cast<char>(bits >> 4);
  if (quad == 3) out += {static_cast<char>(bits >> 10), static_cast<char>(bits >> 2)};
  return out;
}

// Lines of data are decoded many characters at a time: runs of data of every length broken by line breaks,
// characters outside the alphabet and padding, whole and in blocks, against the rules.
TEST(MalformedBase64, MixesOfDataAndOtherCharactersFollowTheRules) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const char* const others[] = {"\r\n", "\n", "\r", "=", "==", " ", "*", "\x80", "\xFF", "-"};
  std::mt19937 random(20261213);
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      // Mostly data, in runs as long as a line.
      const int run = static_cast<int>(random() % 80);
      for (int c = 0; c < run; ++c) body += alphabet[random() % 64];
      if (random() % 3 != 0) body += others[random() % std::size(others)];
      // A random byte, possibly one of the alphabet or '=', next to the run.
      if (random() % 3 == 0) body += static_cast<char>(random() % 256);  // any byte, next to the alphabet's too
    }
    const std::string expected = DecodeBase64ByTheRules(body);
    // Whole, in blocks of 1 and 7, and in random blocks seeded by round + 1, so each round splits
    // its body differently.
    for (int blocks : {0, 1, 7, -round - 1}) {
      // A fresh codec for each run, so a fault in one run does not carry into the next.
      CBase64 codec;
      const textcodec_test::CodecResult r = RunCodec(codec, true, body, blocks);
      ASSERT_EQ(r.bytes, expected) << testing::PrintToString(body) << " (blocks of " << blocks << ")";
    }
  }
}

TEST(MalformedQuotedPrintable, KeepsWhatIsNotAnEscape) {
  // The cases cover lone '=', '=' before a line break, bytes that are not hex digits and '==',
  // each placed after long runs of text as well.
  const Case cases[] = {
      {"an escape in either case", "caf=E9 caf=e9", "caf\xe9 caf\xe9", 1},
      {"soft break with CR LF", "a=\r\nb", "ab", 1},
      {"soft break with LF", "a=\nb", "ab", 1},
      {"after =CR everything up to LF goes", "a=\rxyz\nb", "ab", 1},
      {"a soft break cut after its CR", "a=\r", "a", 1},
      {"a = at the very end is dropped", "a=", "a", 1},
      {"a = with one hex digit at the end stays", "a=4", "a=4", 1},
      {"= before a non-hex character stays", "a=G1 =\t", "a=G1 =\t", 1},
      {"== gives one =", "==41", "=41", 1},
      {"= with one hex digit before another escape", "=4=41", "=4A", 1},
      {"'_' is itself in a body", "a_b=5F", "a_b_", 1},
      {"blanks before a soft break stay", "a =\r\n", "a ", 1},
      // Text runs go eight bytes at a time: an "=" at each place of such a word, and oddities behind long runs.
      {"escapes at every place in a word of text", "=41x=42xx=43xxx=44xxxx=45xxxxx=46xxxxxx=47xxxxxxx=48xxxxxxxx=49",
       "AxBxxCxxxDxxxxExxxxxFxxxxxxGxxxxxxxHxxxxxxxxI", 1},
      {"= before a non-hex character after a long run", "0123456789abcdef=G1 0123456789=",
       "0123456789abcdef=G1 0123456789", 1},
      {"a soft break after a long run", "0123456789abcdefg=\r\n0123456789abcdefgh",
       "0123456789abcdefg0123456789abcdefgh", 1},
  };
  CQuotPrint codec;
  for (const Case& c : cases) ExpectDecodes(codec, c);

  // TRUE selects the header form, where '_' decodes to a space.
  CQuotPrint header(TRUE);
  ExpectDecodes(header, {"'_' is a space in a header word", "a_b=5F=3f", "a b_?", 1});
}

// The decoding rules of QuotPrint.h, one "=" at a time.
std::string DecodeByTheRules(const std::string& s) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // c | 0x20 lowercases a letter, so 'E' and 'e' both give 14. The lambda is only applied to hex
  // digits.
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '=') {
      out += s[i++];
    } else if (i + 1 == s.size()) {
      ++i;
    } else if (s[i + 1] == '\n') {
      i += 2;
    } else if (s[i + 1] == '\r') {
      const size_t lf = s.find('\n', i + 2);
      i = lf == std::string::npos ? s.size() : lf + 1;
    } else if (s[i + 1] == '=') {
      out += '=';
      i += 2;
    } else if (hex(s[i + 1]) && i + 2 < s.size() && hex(s[i + 2])) {
      out += static_cast<char>(value(s[i + 1]) * 16 + value(s[i + 2]));
      i += 3;
    } else {
      out += '=';
      out += s[i + 1];
      i += 2;
    }
  }
  return out;
}

// Runs of escapes (the bytes of UTF-8 text) are decoded many at a time: mixes of whole escapes and every other
// form, at every place and length, whole and in blocks, against the rules.
TEST(MalformedQuotedPrintable, MixesOfEscapesFollowTheRules) {
  // Escapes in both cases, broken and cut escapes, soft breaks, text, and '=' before the bytes
  // just outside the digit and letter ranges, such as ':', '/', '@', '`' and 'g'.
  const char* const pieces[] = {"=C3", "=a9", "=E6", "=9d", "=C3", "=bC", "=\r\n", "=\n", "=\r", "=", "==", "=G",
                                "=4", "=4G", "=\xC3", "x", "hello ", "\r\n", "\xC3\xA9", "0123456789abcdef",
                                // bytes next to the hex digits
                                "=:0", "=/0", "=@A", "=`a", "=ga", "=0:", "=A@", "=a`", "=9G", "=\xB0" "0"};
  std::mt19937 random(20261213);
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) {
      body += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      // An escape-like "=" and any two bytes, those next to the hex digits too.
      if (random() % 4 == 0) body += {'=', static_cast<char>(random() % 256), static_cast<char>(random() % 256)};
    }
    const std::string expected = DecodeByTheRules(body);
    for (int blocks : {0, 1, 7, -round - 1}) {
      CQuotPrint codec;
      const textcodec_test::CodecResult r = RunCodec(codec, true, body, blocks);
      ASSERT_EQ(r.bytes, expected) << testing::PrintToString(body) << " (blocks of " << blocks << ")";
    }
  }
}

TEST(MalformedUuencode, DecodesLineByLine) {
  const Case cases[] = {
      {"plain block", "begin 644 a b.txt\r\n#86)C\r\n`\r\nend\r\n", "abc", 1},
      {"characters after the counted ones are ignored", "begin 644 x\n#86)C   junk\n`\nend\n", "abc", 1},
      {"a short line is filled with zero bits", "begin 644 x\n&86)C\nend\n", "abc\0\0\0"s, 1},
      {"an empty CR LF line counts 45 zero bytes", "begin 644 x\n#86)C\r\n\r\n`\r\nend\r\n",
       "abc"s + std::string(45, '\0'), 1},
      {"a missing end keeps the data", "begin 644 x\n#86)C\n", "abc", 1},
      {"a last line without a line break", "begin 644 x\n#86)C", "abc", 1},
      {"an invalid begin line is text; the next valid one counts",
       "begin64 x\n#86)C\nend\nbegin 644 y\n#86)D\nend\n", "abd", 1},
      {"a mode that is no octal number is read as part of the name", "begin 64a x\n#86)C\nend\n", "abc", 1},
      {"mode forms of an octal number", "begin +0o6_4 x\n#86)C\nend\n", "abc", 1},
      {"the end line may have blanks; what follows it is ignored", "begin 644 x\n#86)C\n end \r\n#86)C\n", "abc", 1},
      {"an illegal character among the counted ones", "begin 644 x\n#86)C\n#8a)C\n#86)C\nend\n", "abc", 0},
      {"a line that only starts like end", "begin 644 x\n#86)C\nendless\n#86)C\nend\n", "abc", 0},
      {"no begin line", "no begin here\n#86)C\nend\n", "", 0},
      {"a mode without a name", "begin 644\n#86)C\nend\n", "abc", 1},
      {"a name without a mode", "begin report.doc\r\n#86)C\r\n`\r\nend\r\n", "abc", 1},
      {"tabs and runs of blanks around the mode", "begin\t 644  x\n#86)C\nend\n", "abc", 1},
      {"an empty file named without a mode", "begin report.doc\nend\n", "", 1},
      {"a word that only starts with begin", "beginning of the text\n#86)C\nend\n", "", 0},
      {"begin in other letters", "Begin 644 x\n#86)C\nend\n", "", 0},
      {"a line without a mode is no begin line when text follows it", "begin here\nsome text\nend\n", "", 0},
      {"a line without a mode and nothing after it", "begin report.doc\n", "", 0},
      {"the line after a begin line without a mode may itself begin the block",
       "begin the text\nbegin 644 y\n#86)D\nend\n", "abd", 1},
  };
  // The plain and the MIME uudecoder must decode every malformed case alike.
  CUUEnCode plain;
  CMIME_UUEnCode mime;
  for (const Case& c : cases) {
    ExpectDecodes(plain, c);
    ExpectDecodes(mime, c);
  }
}

TEST(MalformedUuencode, ReportsTheNameOfTheBeginLine) {
  const struct {
    const char* input;
    const char* name;
  } cases[] = {
      {"begin 600 my file.txt \r\n#86)C\r\nend\r\n", "my file.txt"},
      {"begin \t report.doc \r\n#86)C\r\nend\r\n", "report.doc"},
      {"begin\t0644  a b.txt\r\n#86)C\r\nend\r\n", "a b.txt"},
      {"begin 644\r\n#86)C\r\nend\r\n", ""},
      {"begin here\r\nbegin 600 b.txt\r\n#86)C\r\nend\r\n", "b.txt"},
  };
  for (const auto& c : cases) {
    for (int blocks : {0, 1, 3}) {
      CUUEnCode codec;
      // The name is set beforehand so that a begin line without a name must clear it, not leave
      // the old one.
      codec.SetFileName("before");
      EXPECT_EQ(RunCodec(codec, true, c.input, blocks).result, 1) << c.input;
      EXPECT_STREQ(codec.GetFileName().GetData(), c.name) << c.input << " (blocks of " << blocks << ")";
    }
  }
}

// A fault stops the body, later blocks of it add nothing, and the next body starts clean.
TEST(MalformedUuencode, FaultEndsTheBodyNotTheCodec) {
  CUUEnCode codec;
  CBufferEx<char> out;
  LONG unconsumed = 0;
  CBufferEx<char> bad("begin 644 x\n#86)C\n#8a)C\n");
  // The last argument 1 marks more blocks to come. The illegal character in the third line fails
  // the call.
  EXPECT_EQ(codec.TransferDecode(bad, out, unconsumed, 1), 0);
  CBufferEx<char> more("#86)C\nend\n");
  // Further blocks of the failed body still report failure and add nothing, so out keeps only the
  // bytes before the fault.
  EXPECT_EQ(codec.TransferDecode(more, out, unconsumed, 0), 0);
  EXPECT_STREQ(out.GetData(), "abc");
  // The next body decodes with no trace of the failed one.
  EXPECT_EQ(RunCodec(codec, true, "begin 644 x\n#86)D\nend\n", 0).bytes, "abd");
}

TEST(MalformedBase64, PaddingEndsOnlyItsOwnBody) {
  CBase64 codec;
  // Padding stops the rest of this body only; the next call on the same codec decodes all of its
  // input.
  EXPECT_EQ(RunCodec(codec, true, "QQ==QUJD", 0).bytes, "A");
  EXPECT_EQ(RunCodec(codec, true, "QUJD", 0).bytes, "ABC");
}

}  // namespace
