// RFC 2047 encoded words: decoding of header values, and the header-string pieces that callers edit.
#include <gtest/gtest.h>

#include <string>

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/EncodedWords.h"
#include "family/textcodec/CharsetConvert.h"

namespace {

std::string Utf8(const CBufferEx<char>& b) { return std::string(b.View()); }

std::string Transfer(const CHeaderStringParser& p) { return std::string(p.GetTransferString().View()); }

CHeaderStringParser Parsed(const char* value) {
  CHeaderStringParser p;
  p.Init(value);
  return p;
}

TEST(EncodedWords, Decoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"=?iso-8859-1?q?caf=E9?= au lait", "café au lait"},
      {"=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
      {"=?utf-8?b?w6k?= unpadded", "é unpadded"},
      {"=?utf-8?q?hello_world?=\r\n\t=?utf-8?q?_again?= done", "hello world again done"},
      {"=?utf-8?Q?=E2=82?= =?utf-8?Q?=AC?=", "€"},  // a character split across two words
      {"=?koi8-r?B?8NLJ18XU?= =?windows-1251?q?=CF=F0=E8?=", "ПриветПри"},
      {"=?ISO-2022-JP?B?GyRCJEgkJBsoQg==?=", "とい"},
      {"=?ISO-2022-JP?B?GyRCJEgbKEI=?=\r\n =?ISO-2022-JP?B?GyRCJCQbKEI=?=", "とい"},  // each word back in ASCII
      {"=?utf-16?b?//5hAA==?= =?utf-16?b?//5iAA==?=", "ab"},  // each word with its byte-order mark
      {"=?shift_jis?B?g2WDWINn?= / =?gb2312?B?xOO6ww==?= / =?big5?B?pKSk5Q==?=", "テスト / 你好 / 中文"},
      {"=?utf-8*en?q?lang?=", "lang"},
      {"Re:=?utf-8?q?glued?=", "Re:glued"},
      {"=?utf-8?q?\?=", ""},
      {"=?utf-8?x?abc?= bad encoding", "=?utf-8?x?abc?= bad encoding"},
      {"=?no-such-charset?q?abc?= unknown", "=?no-such-charset?q?abc?= unknown"},
      {"=?utf-8?q?spaces inside?=", "=?utf-8?q?spaces inside?="},
      {"=?utf-8?b?not!base64?=", "=?utf-8?b?not!base64?="},
      {"=?utf-8?q?unterminated", "=?utf-8?q?unterminated"},
      {"folded\r\n plain\n\ttext", "folded plain\ttext"},
      {"\xc3\xa9t\xc3\xa9 raw UTF-8 and r\xe9sum\xe9 Windows-1252", "été raw UTF-8 and résumé Windows-1252"},
  };
  for (const auto& [value, decoded] : cases) {
    EXPECT_EQ(headerdoc::DecodeHeaderTextToUtf8(value), decoded) << value;
    EXPECT_EQ(Utf8(Parsed(value).GetDecodedDataAsUTF8()), decoded) << value;
  }
}

// Plain ASCII values take a short way to UTF-8; it must give what the decoding through wide text gives, also at
// its edges (folds, lone line ends, '=' and '?' apart, control and 8-bit bytes, a word's start).
TEST(EncodedWords, PlainValuesDecodeAsThroughWideText) {
  const char* const cases[] = {
      "Re: plain subject",    "folded\r\n  twice\r\n\tover",  "lone\rCR and lone\nLF", "trailing fold\r\n ",
      "a = b ? c",            "ends with =",                   "=",                        "?=",
      "x =?",                 "=?utf-8?q?word?= after",        "tab\tinside",              "del\x7f byte",
      "bell\x07 byte",        "nul\x01 start",                 "8-bit r\xe9sum\xe9",        "",
  };
  for (const char* value : cases) {
    EXPECT_EQ(headerdoc::DecodeHeaderTextToUtf8(value), textcodec::WideToUtf8(headerdoc::DecodeHeaderText(value)))
        << value;
  }
}

// A plain run ends at the first byte that needs a look, wherever it stands among blocks of sixteen bytes; tabs
// and printable ASCII other than '=' never end it. Whether the whole value decodes to itself is the same answer
// as byte by byte.
TEST(EncodedWords, PlainRunEndsAtTheFirstByteThatNeedsALook) {
  const struct {
    std::string stop;
    bool decodesToItself;
  } stops[] = {{"=", true},     {"=?", false},    {"\r\n ", true},   {"\n", true},
               {"\r", true},    {{"\0", 1}, false}, {"\x01", false},  {"\x1f", false},
               {"\x7f", false}, {"\x80", false},  {"\xe9", false},  {"\xff", false}};
  for (const auto& s : stops) {
    for (size_t at = 0; at <= 40; ++at) {
      const std::string value = std::string(at, 'a') + s.stop + " \t~!" + std::string(20, 'z');
      EXPECT_EQ(headerdoc::PlainRun(value), at) << at << " " << static_cast<int>(s.stop[0]);
      EXPECT_EQ(headerdoc::DecodesToItself(value), s.decodesToItself) << at << " " << static_cast<int>(s.stop[0]);
    }
  }
  std::string plain;
  for (size_t length = 0; length <= 50; ++length, plain += "ab\t~ c!xyz?"[length % 11])
    EXPECT_EQ(headerdoc::PlainRun(plain), plain.size()) << plain;
}

// Pieces: one per run of plain text and per encoded word (adjacent words of one charset joined).
TEST(HeaderString, PiecesAndUnchangedTransferForm) {
  const char* value = "Re: =?iso-8859-1?q?caf=E9?=  =?utf-8?q?_=E2=82=AC?= tail";
  CHeaderStringParser p = Parsed(value);
  auto& pieces = p.GetEncodedStrings();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(std::string(pieces[0].GetCharset().View()), "none");
  EXPECT_EQ(std::string(pieces[1].GetCharset().View()), "iso-8859-1");
  EXPECT_EQ(std::string(pieces[2].GetCharset().View()), "utf-8");
  EXPECT_EQ(std::string(pieces[3].GetCharset().View()), "none");
  EXPECT_FALSE(p.IsChanged());
  EXPECT_EQ(Transfer(p), value);  // byte for byte, odd spacing and lower-case q included
  EXPECT_EQ(std::wstring(p.GetDecodedDataAsUnicode().View()), L"Re: café € tail");
}

// Edits the way the message header makes them: set, append an encoded word, prefix, find and replace.
TEST(HeaderString, EditedValuesAreWrittenAnew) {
  CHeaderStringParser set = Parsed("=?utf-8?q?old?=");
  set.ClearStrings();
  set.GetEncodedStrings().emplace_back();
  set.GetEncodedStrings().back().Add(L"Grüße an alle");
  EXPECT_EQ(Transfer(set), "=?utf-8?B?R3LDvMOfZSBhbiBhbGxl?=");  // non-ASCII text leaves 7-bit clean
  EXPECT_EQ(Utf8(Parsed(Transfer(set).c_str()).GetDecodedDataAsUTF8()), "Grüße an alle");

  CHeaderStringParser prefixed = Parsed("=?iso-8859-1?q?caf=E9?=");
  prefixed.GetEncodedStrings().insert(prefixed.GetEncodedStrings().begin(), CTransferEncodedString());
  prefixed.GetEncodedStrings().front().Add(L"[EXTERNAL]");
  std::string written = Transfer(prefixed);
  // The prefix touches the word: it goes out as a word too, as a blank between them would be read as text.
  EXPECT_EQ(written.rfind("=?utf-8?B?", 0), 0u) << written;
  EXPECT_EQ(Utf8(Parsed(written.c_str()).GetDecodedDataAsUTF8()), "[EXTERNAL]café");

  CHeaderStringParser appended = Parsed("Hello");
  CTransferEncodedString word;
  word.Init("", "utf-8", "B");
  word.Add(L"wörld");
  CBufferEx<char> encoded = word.GetTransferEncodedData(true);
  std::wstring wideWord(encoded.GetData(), encoded.GetData() + encoded.GetLength());
  appended.GetEncodedStrings().back().Add(wideWord.c_str());
  // The word is appended as text, directly behind the last piece, and reads back as a word.
  EXPECT_EQ(Utf8(Parsed(Transfer(appended).c_str()).GetDecodedDataAsUTF8()), "Hellowörld");
}

TEST(HeaderString, FindReplace) {
  struct Case {
    const char* value;
    const wchar_t* find;
    const wchar_t* replace;
    const wchar_t* prefix;
    bool all;
    int count;
    const char* decoded;
  };
  const Case cases[] = {
      {"[SPAM] offer [spam]", L"[spam]", L"", nullptr, true, 2, " offer "},
      {"[SPAM] offer [spam]", L"[spam]", L"[OK]", nullptr, false, 1, "[OK] offer [spam]"},
      {"=?iso-8859-1?q?caf=E9_cr=E8me?=", L"CRÈME", L"brûlée", nullptr, true, 1, "café brûlée"},
      {"plain subject", L"absent", L"x", L"[TAG] ", true, 0, "[TAG] plain subject"},
      {"plain subject", L"", L"x", nullptr, true, 0, "plain subject"},
  };
  for (const Case& c : cases) {
    CHeaderStringParser p = Parsed(c.value);
    EXPECT_EQ(p.FindReplace(c.find, c.replace, c.prefix, c.all), c.count) << c.value;
    std::string written = Transfer(p);
    EXPECT_EQ(Utf8(Parsed(written.c_str()).GetDecodedDataAsUTF8()), c.decoded) << c.value << " -> " << written;
  }
  CHeaderStringParser untouched = Parsed("=?utf-8?q?x?=  keep");
  untouched.FindReplace(L"absent", L"y", nullptr, true);
  EXPECT_EQ(Transfer(untouched), "=?utf-8?q?x?=  keep");
}

}  // namespace
