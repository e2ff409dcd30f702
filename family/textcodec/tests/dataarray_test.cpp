// The body text of a part: arrival in blocks, the archive file on disk, the charset test and switch to UTF-8
// for inserted text, conversion of inserts, and copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "family/textcodec/CharsetEncodedDataArray.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

using namespace std::string_literals;

// The buffer starts with "head:" so each expectation also checks that GetDecodedDataAsUTF8 appends
// to what the buffer already holds instead of replacing it.
std::string Utf8Of(const CCharsetEncodedDataArray& array) {
  CBufferEx<char> out("head:");
  array.GetDecodedDataAsUTF8(out);
  return std::string(out.View());
}

std::string BytesOf(const CCharsetEncodedDataArray& array) {
  CBufferEx<char> out;
  array.GetEncodedData(out);
  return std::string(out.View());
}

// Gives an empty string when the array holds no string yet; otherwise it gives the first string's
// archive file name, converted to UTF-8.
std::string PathOf(const CCharsetEncodedDataArray& array) {
  CCharsetEncodedString* first = array.GetPString();
  return first == nullptr ? std::string() : amwin::ToUtf8(first->GetEncodedArchiveFilename().GetStdString());
}

bool Exists(const std::string& path) {
  struct stat st;
  // An empty path counts as absent without calling stat, so an array that has no archive file
  // never matches a leftover file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Feed(CCharsetEncodedDataArray& array, const std::string& body, const char* charset, size_t block) {
  // The `pos == 0` term forces one Init call for an empty body, and the break below stops the loop
  // after it. The third argument is true while more blocks follow: for a 5-byte body in blocks of
  // 3, the call at pos 0 passes true (3 < 5) and the call at pos 3 passes false (6 < 5 fails).
  for (size_t pos = 0; pos < body.size() || pos == 0; pos += block) {
    const std::string piece = body.substr(pos, block);
    array.Init(CBufferEx<char>(piece.data(), static_cast<int>(piece.size())), CBufferEx<char>(charset),
               pos + block < body.size());
    if (body.empty()) break;
  }
}

TEST(CharsetEncodedDataArray, CollectsABodyArrivingInBlocks) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string utf8;
  };
  // Blocks of 1 and 3 split the multibyte UTF-8, Shift_JIS and UTF-16 sequences across calls, so
  // the expected text only comes out if decoding works on the collected body. The us-ascii byte
  // 0xE9 becomes U+FFFD (EF BF BD), and "none" covers an empty body.
  const Case cases[] = {
      {"utf-8", "gr\xC3\xBC\xC3\x9F\xE6\x97\xA5", "gr\xC3\xBC\xC3\x9F\xE6\x97\xA5"},
      {"iso-8859-1", "gr\xFC\xDF", "gr\xC3\xBC\xC3\x9F"},
      {"shift_jis", "\x82\xA0\x82\xA2", "\xE3\x81\x82\xE3\x81\x84"},
      {"utf-16le", "g\0r\0"s, "gr"},
      {"us-ascii", "a\xE9", "a\xEF\xBF\xBD"},
      {"none", "", ""},
  };
  for (const Case& c : cases) {
    for (size_t block : {1, 3, 100}) {
      CCharsetEncodedDataArray array;
      Feed(array, c.bytes, c.charset, block);
      EXPECT_EQ(Utf8Of(array), "head:" + c.utf8) << c.charset << " in blocks of " << block;
      // The raw bytes come back unchanged whatever the charset or block size.
      EXPECT_EQ(BytesOf(array), c.bytes) << c.charset;
      EXPECT_STREQ(array.GetCharset().GetData(), c.charset);
    }
  }
}

// Once a body has completed, the next body's first block starts over, so the array still holds
// exactly one string.
TEST(CharsetEncodedDataArray, NextBodyReplacesACompletedOne) {
  CCharsetEncodedDataArray array;
  Feed(array, "first", "utf-8", 2);
  Feed(array, "second", "utf-8", 4);
  EXPECT_EQ(BytesOf(array), "second");
  EXPECT_EQ(array.GetSize(), 1);
}

TEST(CharsetEncodedDataArray, KeepsTheBodyInItsArchiveFile) {
  const std::string tmp = amwin::RootFolder("tmp");
  const std::string body(5000, 'q');
  std::string path;
  {
    CCharsetEncodedDataArray array;
    // A 1024-byte limit puts the 5000-byte body above it, so after the push the bytes are read
    // from the file, as the next block shows.
    array.SetMemoryLimit(1024);
    EXPECT_EQ(PathOf(array), "");
    Feed(array, body, "iso-8859-1", 700);
    EXPECT_EQ(PathOf(array), "") << "no file before the first push";
    ASSERT_TRUE(array.PushBodyDataToDisk());
    path = PathOf(array);
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(path.compare(0, tmp.size(), tmp), 0) << path;
    EXPECT_EQ(ReadFile(path), body);

    // Above the memory limit the bytes now live only in the file: what is read comes from there.
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "changed"; }
    EXPECT_EQ(BytesOf(array), "changed");
    ASSERT_TRUE(array.UpdateBodyDataFromDisk());
    EXPECT_EQ(Utf8Of(array), "head:changed");
    EXPECT_EQ(PathOf(array), path);

    // The classifier renames the file for a moment; a body whose file is gone cannot come back.
    ASSERT_TRUE(array.PushBodyDataToDisk());
    const std::string aside = path + ".aside";
    ASSERT_EQ(::rename(path.c_str(), aside.c_str()), 0);
    ASSERT_EQ(::rename(aside.c_str(), path.c_str()), 0);
    EXPECT_TRUE(array.UpdateBodyDataFromDisk());
  }
  // Leaving the scope destroys the array, and the archive file is removed with it.
  EXPECT_FALSE(Exists(path)) << "the archive file goes with the body";

  // With the default memory limit, four bytes stay in memory, so deleting their file does not
  // affect reads.
  CCharsetEncodedDataArray small;
  Feed(small, "tiny", "utf-8", 10);
  ASSERT_TRUE(small.PushBodyDataToDisk());
  const std::string smallPath = PathOf(small);
  ASSERT_EQ(::unlink(smallPath.c_str()), 0);
  EXPECT_EQ(BytesOf(small), "tiny") << "a small body stays in memory after a push";

  // With a limit of 1 the bytes exist only in the file, so once it is unlinked the reload must
  // fail.
  CCharsetEncodedDataArray lost;
  lost.SetMemoryLimit(1);
  Feed(lost, "gone", "utf-8", 10);
  ASSERT_TRUE(lost.PushBodyDataToDisk());
  ASSERT_EQ(::unlink(PathOf(lost).c_str()), 0);
  EXPECT_FALSE(lost.UpdateBodyDataFromDisk());
}

TEST(CharsetEncodedDataArray, TellsWhenInsertedTextNeedsAnotherCharset) {
  struct Case {
    const char* charset;
    std::wstring text;
    BOOL needsChange;
    int kind;
  };
  const Case cases[] = {
      {"utf-8", L"日本", FALSE, CCharsetEncodedDataArray::kKindUnicode},
      {"iso-8859-1", L"café", FALSE, CCharsetEncodedDataArray::kKindCharset},
      {"iso-8859-1", L"日本", TRUE, CCharsetEncodedDataArray::kKindCharset},
      {"us-ascii", L"é", TRUE, CCharsetEncodedDataArray::kKindCharset},
      {"shift_jis", L"日本", FALSE, CCharsetEncodedDataArray::kKindCharset},
      {"none", L"plain", FALSE, CCharsetEncodedDataArray::kKindUndeclared},
      {"none", L"café", TRUE, CCharsetEncodedDataArray::kKindUndeclared},
      {"x-bogus", L"é", TRUE, CCharsetEncodedDataArray::kKindUndeclared},
      {"utf-16", L"a", TRUE, CCharsetEncodedDataArray::kKindWideUnicode},
      {"iso-8859-1", L"", FALSE, CCharsetEncodedDataArray::kKindCharset},
  };
  for (const Case& c : cases) {
    CCharsetEncodedDataArray array;
    Feed(array, "body", c.charset, 10);
    // The kind starts as unknown so that the call itself reports the kind of the body's charset.
    int kind = CCharsetEncodedDataArray::kKindUnknown;
    EXPECT_EQ(array.TestRequiresCharsetModification(c.text.c_str(), kind), c.needsChange) << c.charset;
    EXPECT_EQ(kind, c.kind) << c.charset;
  }
  // The kind found by the first test is used by the next (the banner's, then the footer's).
  CCharsetEncodedDataArray latin;
  Feed(latin, "body", "iso-8859-1", 10);
  // Starting from kKindUnicode, Japanese text is not flagged for a latin body, although the same
  // text returns TRUE in the case table above when the kind starts unknown.
  int kind = CCharsetEncodedDataArray::kKindUnicode;
  EXPECT_FALSE(latin.TestRequiresCharsetModification(L"日本", kind));
}

TEST(CharsetEncodedDataArray, SwitchesTheBodyToUtf8) {
  CCharsetEncodedDataArray array;
  // Blocks of 3 split the body. 0xE9 and 0xFF re-encode as C3 A9 and C3 BF, and the charset label
  // becomes utf-8.
  Feed(array, "caf\xE9 \xFF", "iso-8859-1", 3);
  ASSERT_TRUE(array.ChangeToUTF8Encoding());
  EXPECT_STREQ(array.GetCharset().GetData(), "utf-8");
  EXPECT_EQ(BytesOf(array), "caf\xC3\xA9 \xC3\xBF");

  CCharsetEncodedDataArray ascii;
  Feed(ascii, "a\xE9", "us-ascii", 3);
  ascii.ChangeToUTF8Encoding();
  EXPECT_EQ(BytesOf(ascii), "a\xEF\xBF\xBD") << "an undecodable byte is marked, not dropped";
}

TEST(CharsetEncodedDataArray, ConvertsInsertsThroughAnEmptyClone) {
  CCharsetEncodedDataArray body;
  Feed(body, "Hallo", "iso-8859-1", 10);
  // The clone keeps the charset but holds no strings, so it can convert banner and footer text
  // without touching the body.
  std::unique_ptr<CCharsetEncodedDataArray> converter(body.CloneEmpty());
  EXPECT_STREQ(converter->GetCharset().GetData(), "iso-8859-1");
  EXPECT_EQ(converter->GetSize(), 0);

  CBufferEx<char> banner;
  EXPECT_TRUE(converter->Encode(L"Grüße", banner));
  // The literal is split after \xDF because otherwise the following 'e' would be read as a further
  // hex digit of the escape.
  EXPECT_STREQ(banner.GetData(), "Gr\xFC\xDF" "e");
  converter->Delete();
  EXPECT_EQ(converter->GetSize(), 0);
  CBufferEx<char> footer;
  // 日 has no iso-8859-1 byte, so Encode returns false.
  EXPECT_FALSE(converter->Encode(CBufferEx<wchar_t>(L"日"), footer)) << "a substitution is reported";
  EXPECT_EQ(BytesOf(body), "Hallo") << "the clone shares nothing with the body";
}

TEST(CharsetEncodedDataArray, CopiesAreDeep) {
  CCharsetEncodedDataArray original;
  Feed(original, "text", "utf-8", 10);
  ASSERT_TRUE(original.PushBodyDataToDisk());
  // The copy has its own strings and no file. The conversion and deletion below must leave both
  // the original's bytes and its archive file in place.
  CCharsetEncodedDataArray copy(original);
  EXPECT_EQ(PathOf(copy), "") << "a copy has no archive file of its own yet";
  copy.ChangeToUTF8Encoding();
  copy.Delete();
  EXPECT_EQ(BytesOf(original), "text");
  EXPECT_TRUE(Exists(PathOf(original)));
  CCharsetEncodedDataArray assigned;
  assigned = original;
  EXPECT_EQ(BytesOf(assigned), "text");

  // A moved string takes its archive file along; the file goes with the last owner only.
  CCharsetEncodedString first("abc", 3, "utf-8");
  first.SetMemoryLimit(1);
  ASSERT_TRUE(first.PushToDisk());
  const std::string path = amwin::ToUtf8(first.GetEncodedArchiveFilename().GetStdString());
  {
    CCharsetEncodedString moved(std::move(first));
    // The move empties the source's file name, so reassigning the source leaves the file alone.
    // The file goes only when `moved` leaves the block.
    EXPECT_TRUE(first.GetEncodedArchiveFilename().IsEmpty());
    first = CCharsetEncodedString();
    EXPECT_TRUE(Exists(path));
    CBufferEx<char> bytes;
    moved.GetEncodedData(bytes);
    EXPECT_STREQ(bytes.GetData(), "abc");
  }
  EXPECT_FALSE(Exists(path));
}

}  // namespace
