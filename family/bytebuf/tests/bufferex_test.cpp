// The growable buffer: binary safety, clamping of positions, search and edit operations, ordering, direct writing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "family/bytebuf/BufferEx.h"

namespace {

using Buf = CBufferEx<char>;
using WBuf = CBufferEx<wchar_t>;

// The static_assert compiles only where the buffer for unsigned short and the buffer for wchar_t
// are the same type.
static_assert(std::is_same_v<CBufferEx<unsigned short>, WBuf>, "16-bit buffers are the wide buffer");

// Built from pointer and length, so zero bytes inside the content are kept.
std::string Str(const Buf& b) { return std::string(b.GetData(), b.GetLength()); }

// The terminator after the content must always be there, whatever the last operation was.
void ExpectTerminated(const Buf& b) { EXPECT_EQ(b.GetData()[b.GetLength()], '\0') << Str(b); }

// Construction copies exactly three elements, the zero among them. Find from position 2 skips the
// match at 1 and returns 4. Replace counts three zero bytes in "a\0ba\0b\0".
TEST(BufferEx, ZeroBytesAreData) {
  const char raw[] = {'a', '\0', 'b', '\0'};
  Buf b(raw, 3);
  EXPECT_EQ(b.GetLength(), 3);
  ExpectTerminated(b);
  EXPECT_TRUE(b.Add(raw, 4));
  EXPECT_EQ(b.GetLength(), 7);
  EXPECT_EQ(std::memcmp(b.GetData(), "a\0ba\0b\0", 7), 0);

  EXPECT_EQ(b.Find(Buf("\0b", 2)), 1);
  EXPECT_EQ(b.Find(Buf("\0b", 2), 2), 4);
  EXPECT_EQ(b.Find('b', 3), 5);
  EXPECT_EQ(b.ReverseFind('\0'), 6);

  Buf copy(b);
  EXPECT_EQ(copy, b);
  copy.SetAt(2, 'c');
  EXPECT_NE(copy, b);
  EXPECT_EQ(Buf("a\0", 2).Compare(Buf("a", 1)), 1);  // a longer content with a trailing zero is not equal

  EXPECT_EQ(b.Replace(Buf("\0", 1), Buf("-")), 3);
  EXPECT_EQ(Str(b), "a-ba-b-");
  ExpectTerminated(b);
}

// Even an empty buffer has a terminator. Out of range, GetAt gives zero and SetAt changes nothing.
// Adding nothing from a null pointer succeeds; adding three bytes from one fails.
TEST(BufferEx, EmptyBuffer) {
  Buf b;
  EXPECT_TRUE(b.IsEmpty());
  ASSERT_NE(b.GetData(), nullptr);
  EXPECT_EQ(b.GetData()[0], '\0');
  EXPECT_EQ(b.GetAt(0), '\0');
  b.SetAt(0, 'x');
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Find('a'), -1);
  EXPECT_EQ(b.Find(""), -1);
  EXPECT_EQ(b.Delete(0, 5), 0);
  EXPECT_EQ(b.Replace('a', 'b'), 0);
  EXPECT_EQ(b.Remove('a'), 0);
  EXPECT_TRUE(b.Mid(3).IsEmpty());
  EXPECT_TRUE(b.Left(-1).IsEmpty());
  EXPECT_TRUE(b.Trim().IsEmpty());
  EXPECT_TRUE(b.MakeLower().IsEmpty());
  EXPECT_EQ(b, "");
  EXPECT_EQ(Buf(static_cast<const char*>(nullptr)), b);
  EXPECT_FALSE(b.Add(nullptr, 3));
  EXPECT_TRUE(b.Add(nullptr, 0));
}

// count is used only by "mid". A negative first is clamped to 0. A negative count on Mid, or a
// negative length on Left or Right, means the whole rest: Mid(3, -1) gives "defg". A first past
// the end gives an empty part.
TEST(BufferEx, PartsClampOutOfRange) {
  struct Case {
    const char* op;
    int first;
    int count;
    const char* expected;
  };
  const Case cases[] = {
      {"mid", 2, 3, "cde"},     {"mid", 4, 100, "efg"},  {"mid", -5, 2, "ab"},     {"mid", 7, 1, ""},
      {"mid", 99, 1, ""},       {"mid", 3, -1, "defg"},  {"mid", 2, 0, ""},        {"mid1", 5, 0, "fg"},
      {"mid1", -1, 0, "abcdefg"}, {"left", 3, 0, "abc"}, {"left", -1, 0, "abcdefg"}, {"left", 99, 0, "abcdefg"},
      {"left", 0, 0, ""},       {"right", 2, 0, "fg"},   {"right", 99, 0, "abcdefg"}, {"right", -1, 0, "abcdefg"},
  };
  const Buf b("abcdefg");
  for (const Case& c : cases) {
    const std::string op = c.op;
    Buf part = op == "mid" ? b.Mid(c.first, c.count)
               : op == "mid1" ? b.Mid(c.first)
               : op == "left" ? b.Left(c.first)
                              : b.Right(c.first);
    EXPECT_EQ(Str(part), c.expected) << c.op << " " << c.first << " " << c.count;
    ExpectTerminated(part);
  }
}

// A negative start is clamped to 0, so ("lo", -3) finds 3. A start past the end, an empty pattern
// and a null pattern all give -1.
TEST(BufferEx, Searching) {
  struct Case {
    const char* pattern;
    int start;
    int expected;
  };
  const Case cases[] = {
      {"lo", 0, 3}, {"lo", 4, 7}, {"lo", -3, 3}, {"lo", 8, -1}, {"lo", 99, -1},
      {"", 0, -1},  {"x", 0, -1}, {"hello", 0, 0}, {"hello!", 0, -1},
  };
  const Buf b("hello, lo");
  for (const Case& c : cases) {
    EXPECT_EQ(b.Find(c.pattern, c.start), c.expected) << c.pattern << " from " << c.start;
  }
  EXPECT_EQ(b.Find(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(b.ReverseFind('l'), 7);
  EXPECT_EQ(b.ReverseFind('z'), -1);
  EXPECT_EQ(b.FindOneOf(",o"), 4);
  EXPECT_EQ(b.FindOneOf(""), -1);
  EXPECT_EQ(Str(b.SpanExcluding(" ,")), "hello");
  EXPECT_EQ(Str(b.SpanExcluding("")), "hello, lo");
  // SpanIncluding stops at 'o', the first character not in the set.
  EXPECT_EQ(Str(b.SpanIncluding("leh")), "hell");
}

// result takes the return value: the new length for Insert and Delete, and the number of
// replacements or removals for Replace and Remove. Edits that return nothing leave it 0. Insert
// clamps its position to the ends. Delete with a negative count, or past the end, changes nothing.
// Replace scans left to right without overlap, so "aaaa" gives two replacements.
TEST(BufferEx, EditsInPlace) {
  struct Case {
    const char* name;
    const char* before;
    void (*edit)(Buf&, int&);
    const char* after;
    int result;
  };
  const Case cases[] = {
      {"insert middle", "abc", [](Buf& b, int& r) { r = b.Insert(1, "XY"); }, "aXYbc", 5},
      {"insert past end", "abc", [](Buf& b, int& r) { r = b.Insert(99, '!'); }, "abc!", 4},
      {"insert negative", "abc", [](Buf& b, int& r) { r = b.Insert(-4, '!'); }, "!abc", 4},
      {"delete middle", "abcdef", [](Buf& b, int& r) { r = b.Delete(1, 2); }, "adef", 4},
      {"delete too many", "abcdef", [](Buf& b, int& r) { r = b.Delete(4, 99); }, "abcd", 4},
      {"delete past end", "abc", [](Buf& b, int& r) { r = b.Delete(5, 1); }, "abc", 3},
      {"delete negative count", "abc", [](Buf& b, int& r) { r = b.Delete(1, -2); }, "abc", 3},
      {"replace grows", "a.b.c", [](Buf& b, int& r) { r = b.Replace(".", "::"); }, "a::b::c", 2},
      {"replace shrinks", "aaaa", [](Buf& b, int& r) { r = b.Replace("aa", "b"); }, "bb", 2},
      {"replace empty old", "abc", [](Buf& b, int& r) { r = b.Replace("", "x"); }, "abc", 0},
      {"replace by nothing", "$V-$V", [](Buf& b, int& r) { r = b.Replace("$V", ""); }, "-", 2},
      {"replace char", "a-b-c", [](Buf& b, int& r) { r = b.Replace('-', '+'); }, "a+b+c", 2},
      {"remove char", "a-b--c", [](Buf& b, int& r) { r = b.Remove('-'); }, "abc", 3},
      {"trim", " \t\r\n x y \r\n", [](Buf& b, int&) { b.Trim(); }, "x y", 0},
      {"trim left", "  x ", [](Buf& b, int&) { b.TrimLeft(); }, "x ", 0},
      {"trim right set", "x;; ", [](Buf& b, int&) { b.TrimRight("; "); }, "x", 0},
      {"trim char", "--x--", [](Buf& b, int&) { b.Trim('-'); }, "x", 0},
      {"trim all", "   ", [](Buf& b, int&) { b.Trim(); }, "", 0},
      {"lower ascii only", "MAIL\xC4", [](Buf& b, int&) { b.MakeLower(); }, "mail\xC4", 0},
      {"upper ascii only", "rcpt\xE4", [](Buf& b, int&) { b.MakeUpper(); }, "RCPT\xE4", 0},
      {"reverse", "abc", [](Buf& b, int&) { b.MakeReverse(); }, "cba", 0},
      {"append self", "ab", [](Buf& b, int&) { b.Append(b); }, "abab", 0},
      {"append own tail", "abcd", [](Buf& b, int&) { b.Append(b.GetData() + 2); }, "abcdcd", 0},
      {"insert self", "ab", [](Buf& b, int& r) { r = b.Insert(1, b); }, "aabb", 4},
      {"assign own tail", "abcd", [](Buf& b, int&) { b = b.GetData() + 1; }, "bcd", 0},
  };
  for (const Case& c : cases) {
    Buf b(c.before);
    int result = 0;
    c.edit(b, result);
    EXPECT_EQ(Str(b), c.after) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    ExpectTerminated(b);
  }
}

// Each self-append doubles the length while reading from the memory being reallocated: 10 × 2^6 =
// 640. Inserting "xy" into itself five times gives 2 × 2^5 = 64, still starting with 'x' and
// ending with 'y'.
TEST(BufferEx, AppendsThatReallocateFromOwnContent) {
  // Repeated self-appends force reallocation while the source is the buffer itself.
  Buf b("0123456789");
  for (int i = 0; i < 6; ++i) b.Append(b);
  EXPECT_EQ(b.GetLength(), 640);
  EXPECT_EQ(Str(b.Right(10)), "0123456789");
  Buf c("xy");
  for (int i = 0; i < 5; ++i) c.Insert(1, c);
  EXPECT_EQ(c.GetLength(), 64);
  EXPECT_EQ(c.GetAt(0), 'x');
  EXPECT_EQ(c.GetAt(63), 'y');
}

// A prefix orders before its extension, Compare returns -1, 0 or 1, and a null pointer compares
// below any buffer.
TEST(BufferEx, OrderingAndCaseInsensitiveCompare) {
  EXPECT_LT(Buf("data"), Buf("ehlo"));
  EXPECT_LT(Buf("mail"), Buf("mailx"));
  EXPECT_GT(Buf("\x80"), Buf("z"));  // bytes compare unsigned
  EXPECT_EQ(Buf("abc").Compare("abd"), -1);
  EXPECT_EQ(Buf("abd").Compare("abc"), 1);
  EXPECT_EQ(Buf("abc").Compare(static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(Buf("User@Example.COM").CompareNoCase("user@example.com"), 0);
  EXPECT_NE(Buf("\xC4").CompareNoCase("\xE4"), 0);  // 8-bit case folding is ASCII-only
  EXPECT_EQ(WBuf(L"\x00C4rger").CompareNoCase(L"\x00E4RGER"), 0);
  EXPECT_TRUE("abc" == Buf("abc"));

  // Used as an ordered map key by the command registry.
  std::map<Buf, int> verbs{{Buf("mail"), 1}, {Buf("helo"), 2}, {Buf("rcpt"), 3}};
  // Keys are case-sensitive, so a verb has to be lowered in place before the lookup.
  Buf verb("MAIL");
  EXPECT_EQ(verbs.count(verb), 0u);
  EXPECT_EQ(verbs.at(verb.MakeLower()), 1);
  EXPECT_EQ(verbs.count(Buf("mail:")), 0u);
}

// Case mapping is one element to one: ß has no single uppercase element and stays. An unpaired low
// surrogate is left unchanged.
TEST(BufferEx, WideCaseMapping) {
  WBuf w(L"\x00C4PFEL Stra\x00DF" L"E");
  w.MakeLower();
  EXPECT_EQ(w, L"\x00E4pfel stra\x00DF" L"e");
  w.MakeUpper();
  EXPECT_EQ(w, L"\x00C4PFEL STRA\x00DF" L"E");  // simple mapping keeps the length
  WBuf lone(L"a\xDC80");                         // a stand-in for an undecodable byte stays as it is
  lone.MakeUpper();
  EXPECT_EQ(lone, L"A\xDC80");
  // Trim treats U+3000 and U+00A0 as white space, as well as the ASCII space.
  WBuf spaced(L"\x3000 x\x00A0");
  EXPECT_EQ(spaced.Trim(), L"x");
}

// GetBuffer(8) gives room to write. ReleaseBuffer(-1) sets the length by scanning to the first
// zero, giving 2. GetBufferSetLength(6) then sets the length without clearing, so "cde", written
// past the zero, comes back.
TEST(BufferEx, DirectWritingKeepsBytesBeyondTheReleasedLength) {
  // The buffered file read: raw bytes with a zero among them, released with -1, then cut to the count read.
  Buf b;
  char* p = b.GetBuffer(8);
  std::memcpy(p, "ab\0cdefg", 8);
  b.ReleaseBuffer(-1);
  EXPECT_EQ(b.GetLength(), 2);
  b.GetBufferSetLength(6);
  EXPECT_EQ(Str(b), std::string("ab\0cde", 6));
  ExpectTerminated(b);

  // A release is clamped to the room the buffer has. Any negative length scans for the terminator,
  // just as -1 does.
  const int room = b.GetAllocLength();
  b.GetBuffer(room);
  b.ReleaseBuffer(room + 50);  // beyond the room given: clamped
  EXPECT_EQ(b.GetLength(), room);
  ExpectTerminated(b);
  b.ReleaseBuffer(-7);  // negative other than -1 still scans
  EXPECT_EQ(b.GetLength(), 2);

  Buf e;
  e.ReleaseBuffer(5);  // never given a buffer: nothing happens
  EXPECT_TRUE(e.IsEmpty());
  // Truncate(5) on one element does nothing, while SetLength grows and fills with zeros.
  b.Truncate(1);
  b.Truncate(5);  // only shortens
  EXPECT_EQ(Str(b), "a");
  b.SetLength(3);  // unlike GetBufferSetLength, growing by SetLength zero-fills
  EXPECT_EQ(Str(b), std::string("a\0\0", 3));
}

// A move leaves the source empty but still terminated, so it can be assigned again; Swap exchanges
// the contents.
TEST(BufferEx, MovesLeaveTheSourceEmpty) {
  Buf source("arguments of the line");
  Buf target(std::move(source));
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): the emptiness is the contract
  EXPECT_EQ(source.GetData()[0], '\0');
  EXPECT_EQ(Str(target), "arguments of the line");
  source = "x";
  target = std::move(source);
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Str(target), "x");
  Buf other("y");
  other.Swap(target);
  EXPECT_EQ(Str(other), "x");
  EXPECT_EQ(Str(target), "y");
}

// Add counts bytes. Three bytes are not a whole number of wide elements, so the call fails and
// leaves the buffer as it was.
TEST(BufferEx, WideRawBytesMustBeWholeElements) {
  WBuf w(L"a");
  const wchar_t more[] = L"bc";
  EXPECT_FALSE(w.Add(more, 3));
  EXPECT_EQ(w, L"a");
  EXPECT_TRUE(w.Add(more, 2 * static_cast<int>(sizeof(wchar_t))));
  EXPECT_EQ(w, L"abc");
  EXPECT_EQ(w.GetByteLength(), 3 * static_cast<int>(sizeof(wchar_t)));
}

// Empty tokens between separators are skipped. Once the input is used up, pos becomes -1 and the
// token returned with it is ignored. The bound of 10 ends the loop even if pos never turns
// negative.
TEST(BufferEx, Tokenize) {
  const Buf b(";a; b;;c;");
  int pos = 0;
  std::string seen;
  for (int i = 0; i < 10 && pos >= 0; ++i) {
    const Buf token = b.Tokenize(";", pos);
    if (pos >= 0) seen += "[" + Str(token) + "]";
  }
  EXPECT_EQ(seen, "[a][ b][c]");
  EXPECT_EQ(pos, -1);
}

// In a narrow format %S takes a wide string. In a wide format %s takes a wide string, which is the
// Windows reading of %s. AppendFormat adds to the content and keeps it.
TEST(BufferEx, FormatUsesWindowsRules) {
  Buf b("old");
  b.Format("%s=%d %S", "n", -5, L"w\x00E9");
  EXPECT_EQ(Str(b), "n=-5 w\xE9");
  b.AppendFormat("|%03x", 10);
  EXPECT_EQ(Str(b), "n=-5 w\xE9|00a");
  WBuf w;
  w.Format(L"%s__%s", L"7_3_0_01181", L"2026");
  EXPECT_EQ(w, L"7_3_0_01181__2026");
}

}  // namespace
