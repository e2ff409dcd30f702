// Every transfer codec: decode(encode(x)) == x for random bodies in random blocks, the same encoding whatever
// the blocks, the line limits of the encoded forms, and codecs copied in the middle of a body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "family/textcodec/Base64.h"
#include "family/textcodec/Binary.h"
#include "family/textcodec/EightBit.h"
#include "family/textcodec/MIMEUUEnCode.h"
#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/SevenBit.h"
#include "family/textcodec/UUEnCode.h"
#include "family/textcodec/tests/CodecRun.h"

namespace {

using textcodec_test::RunCodec;

struct CodecCase {
  const char* name;
  std::function<std::unique_ptr<CMIMECode>()> make;
  // The plain uuencoder leaves the begin line to the part writer.
  std::string prefix;
};

std::vector<CodecCase> AllCodecs() {
  return {
      {"base64", [] { return std::make_unique<CBase64>(); }, ""},
      {"quoted-printable", [] { return std::make_unique<CQuotPrint>(); }, ""},
      {"Q", [] { return std::make_unique<CQuotPrint>(TRUE); }, ""},
      {"uuencode", [] { return std::make_unique<CUUEnCode>(); }, "begin 666 x\r\n"},
      {"x-uuencode", [] { return std::make_unique<CMIME_UUEnCode>(); }, ""},
      {"7bit", [] { return std::make_unique<CSevenBit>(); }, ""},
      {"8bit", [] { return std::make_unique<CEightBit>(); }, ""},
      {"binary", [] { return std::make_unique<CBinary>(); }, ""},
  };
}

std::vector<std::string> RandomBodies() {
  std::mt19937 random(4711);
  std::vector<std::string> bodies = {"", "a", "ab", "abc", std::string(45, 'x'), std::string(46, '\0'),
                                     "line one \r\nline two\t\r\n\r\n", " \r", "=\r\n=", "end\r\n"};
  const std::string textBytes = " \t\r\n=.aZ_?\xe9";
  for (int i = 0; i < 40; ++i) {
    std::string body(random() % 3000, '\0');
    const bool text = i % 2 == 0;
    for (char& c : body) {
      c = text ? textBytes[random() % textBytes.size()] : static_cast<char>(random() % 256);
    }
    bodies.push_back(body);
  }
  return bodies;
}

TEST(CodecRoundTrip, DecodesWhatItEncodesInAnyBlocks) {
  const std::vector<std::string> bodies = RandomBodies();
  for (const CodecCase& c : AllCodecs()) {
    int seed = 1;
    for (const std::string& body : bodies) {
      auto codec = c.make();
      const textcodec_test::CodecResult whole = RunCodec(*codec, false, body, 0);
      ASSERT_EQ(whole.result, 1) << c.name;
      for (int blocks : {1, 2, 3, 76, -seed}) {
        // The same codec object is reused: a finished body leaves nothing behind for the next.
        const textcodec_test::CodecResult split = RunCodec(*codec, false, body, blocks);
        ASSERT_EQ(split.bytes, whole.bytes) << c.name << " encoded in blocks of " << blocks;
        const textcodec_test::CodecResult back = RunCodec(*codec, true, c.prefix + whole.bytes, blocks);
        ASSERT_EQ(back.result, 1) << c.name;
        ASSERT_EQ(back.bytes, body) << c.name << " decoded in blocks of " << blocks;
      }
      ++seed;
    }
  }
}

// The encoded forms keep to the limits of mail lines.
// Decoding input where it is held (a view of the message in memory, with no terminator behind it) gives what
// decoding a copy gives, for encoded bodies and for arbitrary bytes, whole and in blocks. Every block lies in
// storage of exactly its size, so a read past its end is caught under the address sanitizer.
textcodec_test::CodecResult DecodeViews(CMIMECode& codec, const std::string& body, int blockSize) {
  std::mt19937 random(static_cast<unsigned>(blockSize < 0 ? -blockSize : 0));
  textcodec_test::CodecResult r;
  for (size_t pos = 0;;) {
    size_t take = body.size() - pos;
    if (blockSize > 0) take = std::min(take, static_cast<size_t>(blockSize));
    if (blockSize < 0) take = std::min(take, static_cast<size_t>(1 + random() % 64));
    const bool last = pos + take >= body.size();
    const std::unique_ptr<char[]> held(take > 0 ? new char[take] : nullptr);
    if (take > 0) std::memcpy(held.get(), body.data() + pos, take);
    pos += take;
    CBufferEx<char> out("kept");  // what the output held already stays in front
    LONG unconsumed = -1;
    if (codec.TransferDecodeView(std::string_view(held.get(), take), out, unconsumed, last ? 0 : 1) == 0) r.result = 0;
    EXPECT_EQ(unconsumed, 0);
    EXPECT_EQ(std::string(out.GetData(), 4), "kept");
    r.bytes.append(out.GetData() + 4, static_cast<size_t>(out.GetLength() - 4));
    if (last) return r;
  }
}

TEST(CodecRoundTrip, DecodesViewsAsItDecodesBuffers) {
  std::vector<std::string> inputs = RandomBodies();
  for (const CodecCase& c : AllCodecs()) {
    for (const std::string& body : RandomBodies()) {
      auto encoder = c.make();
      inputs.push_back(c.prefix + RunCodec(*encoder, false, body, 0).bytes);
    }
  }
  for (const CodecCase& c : AllCodecs()) {
    int seed = 1;
    for (const std::string& input : inputs) {
      auto codec = c.make();
      for (int blocks : {0, 1, 17, -seed}) {
        const textcodec_test::CodecResult copied = RunCodec(*codec, true, input, blocks);
        const textcodec_test::CodecResult viewed = DecodeViews(*codec, input, blocks);
        ASSERT_EQ(viewed.result, copied.result) << c.name << " in blocks of " << blocks;
        ASSERT_EQ(viewed.bytes, copied.bytes) << c.name << " in blocks of " << blocks;
      }
      ++seed;
    }
  }
}

TEST(CodecRoundTrip, EncodedLinesKeepTheirLimits) {
  struct LineRule {
    const char* name;
    std::function<std::unique_ptr<CMIMECode>()> make;
    size_t maxLine;
  };
  const LineRule rules[] = {
      {"base64", [] { return std::make_unique<CBase64>(); }, 76},
      {"quoted-printable", [] { return std::make_unique<CQuotPrint>(); }, 76},
      {"uuencode", [] { return std::make_unique<CUUEnCode>(); }, 61},
  };
  for (const LineRule& rule : rules) {
    for (const std::string& body : RandomBodies()) {
      auto codec = rule.make();
      const std::string encoded = RunCodec(*codec, false, body, -7).bytes;
      const bool quotedPrintable = std::string(rule.name) == "quoted-printable";
      size_t start = 0;
      while (start < encoded.size()) {
        size_t end = encoded.find("\r\n", start);
        // Quoted-printable ends where the body ends; the others end their last line.
        if (end == std::string::npos && quotedPrintable) end = encoded.size();
        ASSERT_NE(end, std::string::npos) << rule.name << ": the last line has no CR LF";
        const std::string line = encoded.substr(start, end - start);
        EXPECT_LE(line.size(), rule.maxLine) << rule.name << ": " << line;
        for (unsigned char ch : line) {
          const bool allowed = (ch >= 32 && ch < 127) || (ch == '\t' && quotedPrintable);
          ASSERT_TRUE(allowed) << rule.name << " byte " << int(ch);
        }
        if (quotedPrintable && !line.empty()) {
          // A blank at the end of a line would be lost in transport.
          EXPECT_NE(line.back(), ' ');
          EXPECT_NE(line.back(), '\t');
        }
        start = end + 2;
      }
    }
  }
}

TEST(CodecRoundTrip, HeaderFormsHaveNoLineBreaks) {
  const std::string body = std::string(200, 'a') + " _=?\r\n\xff";
  CBase64 b;
  b.SetLineLength(0);
  const std::string words = RunCodec(b, false, body, 5).bytes;
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
  CQuotPrint q(TRUE);
  const std::string qText = RunCodec(q, false, body, 5).bytes;
  EXPECT_EQ(qText.find_first_of("\r\n ?"), std::string::npos);
  EXPECT_NE(qText.find("_=5F=3D=3F=0D=0A=FF"), std::string::npos) << qText;
}

// The exact body form: where soft breaks fall, which blanks and line-break bytes are escaped, whole or in
// one-byte blocks (a blank or CR held across a block boundary).
// The body form by its rules, with the whole body in view: a printable byte other than "=" goes out as it is, a
// blank too unless a CR LF or the end of the body follows it, CR LF is the line break, every other byte is
// escaped; a soft break comes before anything that would pass the 75th column.
std::string QuotedPrintableByRules(const std::string& body) {
  std::string out;
  size_t column = 0;
  auto put = [&](const std::string& token) {
    if (column + token.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += token;
    column += token.size();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    const bool lineBreakNext = body.compare(i + 1, 2, "\r\n") == 0;
    if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
    } else if ((c > 32 && c < 127 && c != '=') ||
               ((c == ' ' || c == '\t') && i + 1 < body.size() && !lineBreakNext)) {
      put(std::string(1, static_cast<char>(c)));
    } else {
      const char escape[] = {'=', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 0x0F], '\0'};
      put(escape);
    }
  }
  return out;
}

// Bodies of every mix, in any blocks: the encoder's bulk path (runs of text, escapes and line breaks with bytes in
// view after them) and its byte path (bytes held across blocks) give exactly what the rules give.
TEST(CodecRoundTrip, QuotedPrintableBodyFormFollowsItsRules) {
  std::vector<std::string> bodies = RandomBodies();
  std::mt19937 random(1234);
  const std::vector<std::string> pieces = {"word ", "caf\xc3\xa9 ", "\xe6\x9d\xb1\xe4\xba\xac", " \r\n", "\t\r\n",
                                           "=", "\r", "\n", "  ", std::string(80, 'x')};
  for (int i = 0; i < 60; ++i) {
    std::string body;
    const size_t count = random() % 200;
    for (size_t k = 0; k < count; ++k) {
      const std::string& piece = pieces[random() % pieces.size()];
      body += i % 3 == 0 ? piece.substr(0, 1) : piece;  // every third body of single bytes
    }
    bodies.push_back(body);
  }
  for (const std::string& body : bodies) {
    const std::string expected = QuotedPrintableByRules(body);
    for (int blocks : {0, 1, 2, 3, 17, 76, -5}) {
      CQuotPrint codec;
      ASSERT_EQ(RunCodec(codec, false, body, blocks).bytes, expected) << "blocks " << blocks;
    }
  }
}

TEST(CodecRoundTrip, QuotedPrintableBodyFormExactly) {
  const std::string a72(72, 'a');
  std::string words;
  for (int i = 0; i < 10; ++i) words += "abcd efgh ";
  struct Case {
    const char* name;
    std::string body;
    std::string encoded;
  };
  const Case cases[] = {
      {"plain line breaks kept", "a b\r\nc\r\n\r\n", "a b\r\nc\r\n\r\n"},
      {"blank before a line break", "a \r\nb\t\r\n", "a=20\r\nb=09\r\n"},
      {"blank at the end", "end ", "end=20"},
      {"blanks inside a line", "a  \tb", "a  \tb"},
      {"equals sign", "x=y", "x=3Dy"},
      {"lone CR and LF", "a\rb\nc", "a=0Db=0Ac"},
      {"blank then lone CR at the end", "x \r", "x =0D"},
      {"blank then CR then text", "x \ry", "x =0Dy"},
      {"8-bit bytes", "caf\xc3\xa9", "caf=C3=A9"},
      {"soft break after 75", std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
      {"escape fits at 75", a72 + "\xe9", a72 + "=E9"},
      {"escape moves to the next line", a72 + "a\xe9", a72 + "a=\r\n=E9"},
      {"blank at a soft break", std::string(75, 'a') + " b", std::string(75, 'a') + "=\r\n b"},
      // Long runs are copied 16 bytes at a time: blanks, escapes and line breaks inside and at the end of those.
      {"blank ending a run before a line break", std::string(15, 'a') + " \r\nb", std::string(15, 'a') + "=20\r\nb"},
      {"blanks across runs", std::string(14, 'a') + "   b" + std::string(20, 'c'),
       std::string(14, 'a') + "   b" + std::string(20, 'c')},
      {"8-bit byte and equals sign inside runs", std::string(20, 'a') + "\xe9" + std::string(20, 'b') + "=x",
       std::string(20, 'a') + "=E9" + std::string(20, 'b') + "=3Dx"},
      {"a run of escapes over a soft break", std::string(70, 'a') + "\xc3\xa9\xc3\xa9 x",
       std::string(70, 'a') + "=C3=\r\n=A9=C3=A9 x"},
      {"words over a soft break", words, words.substr(0, 75) + "=\r\n" + words.substr(75, 24) + "=20"},
  };
  for (const Case& c : cases) {
    for (int blocks : {0, 1}) {
      CQuotPrint codec;
      EXPECT_EQ(RunCodec(codec, false, c.body, blocks).bytes, c.encoded) << c.name << ", blocks " << blocks;
    }
  }
}

TEST(CodecRoundTrip, UuencodeFormsDifferOnlyByTheBeginLine) {
  CUUEnCode plain;
  CMIME_UUEnCode mime;
  mime.SetFileName(L"report\r\n.doc");
  const std::string data = "hello";
  const std::string plainText = RunCodec(plain, false, data, 0).bytes;
  EXPECT_EQ(plainText, "%:&5L;&\\`\r\n`\r\nend\r\n");
  EXPECT_EQ(RunCodec(mime, false, data, 0).bytes, "begin 666 report__.doc\r\n" + plainText);
  CMIME_UUEnCode unnamed;
  EXPECT_EQ(RunCodec(unnamed, false, "", 0).bytes, "begin 666 AM_Data\r\n`\r\nend\r\n");
}

// A codec copied in the middle of a body goes on where the original stood; the copy keeps the settings.
TEST(CodecRoundTrip, CopiesCarryStateAndSettings) {
  const std::string encoded = "begin 644 a.bin\r\nM" + std::string(60, '!') + "\r\n#86)C\r\n`\r\nend\r\n";
  const std::string bodies[] = {"SGVsbG8gd29ybGQh", "caf=E9=\r\n au lait", encoded};
  std::vector<std::unique_ptr<CMIMECode>> codecs;
  codecs.push_back(std::make_unique<CBase64>());
  codecs.push_back(std::make_unique<CQuotPrint>());
  codecs.push_back(std::make_unique<CMIME_UUEnCode>());
  for (size_t i = 0; i < codecs.size(); ++i) {
    const std::string& body = bodies[i];
    const std::string expected = RunCodec(*codecs[i], true, body, 0).bytes;
    for (size_t cut = 0; cut <= body.size(); ++cut) {
      CBufferEx<char> head(body.data(), static_cast<int>(cut));
      CBufferEx<char> out;
      LONG unconsumed = 0;
      codecs[i]->TransferDecode(head, out, unconsumed, 1);
      std::unique_ptr<CMIMECode> copy(codecs[i]->Clone());
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->GetRuntimeClass(), codecs[i]->GetRuntimeClass());
      CBufferEx<char> tail(body.data() + cut, static_cast<int>(body.size() - cut));
      copy->TransferDecode(tail, out, unconsumed, 0);
      EXPECT_EQ(std::string(out.View()), expected) << "cut at " << cut;
      codecs[i]->Reset();
    }
  }
  CBase64 unbroken;
  unbroken.SetLineLength(0);
  CMIMECode& base = unbroken;
  std::unique_ptr<CMIMECode> copy(base.Clone());
  EXPECT_EQ(static_cast<CBase64*>(copy.get())->GetLineLength(), 0);
  CQuotPrint wrongKind;
  EXPECT_FALSE(wrongKind.CopyFrom(unbroken));
}

TEST(CodecRoundTrip, CreatableByRunTimeClassName) {
  for (const char* name : {"CBase64", "CQuotPrint", "CUUEnCode", "CMIME_UUEnCode", "CSevenBit", "CEightBit",
                           "CBinary"}) {
    std::unique_ptr<CObject> object(CRuntimeClass::CreateObject(name));
    ASSERT_NE(object, nullptr) << name;
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CMIMECode))) << name;
    EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
  }
}

}  // namespace
