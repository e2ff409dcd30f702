// The class library's strings: code page conversion, editing, searching, tokenising, trimming, case and
// formatting.
#include "platform/afx/CString.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <clocale>
#include <unordered_set>
#include <vector>

#include "tests/harness/ScopedLocale.h"
#include "tests/harness/TestSelection.h"

// gtest uses this overload to show CStringT values as text in failure messages.
template <typename Ch>
void PrintTo(const CStringT<Ch>& text, std::ostream* os) {
  *os << ::testing::PrintToString(text.GetStdString());
}

namespace {

// Wide whitespace classification follows LC_CTYPE, as in the programs.
class Utf8Locale : public ::testing::Environment {
 public:
  void SetUp() override {
    // The locale is set only when this file's tests are selected to run. If it cannot be set, the
    // run stops.
    if (harness::RunsTestsOf(__FILE__)) {
      ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
  }
};
// gtest takes ownership of the environment, which is registered during static initialisation.
[[maybe_unused]] ::testing::Environment* const kLocale = ::testing::AddGlobalTestEnvironment(new Utf8Locale);

// got is converted to CString, so wide and narrow results compare the same way.
struct Case {
  const char* name;
  CString got;
  const wchar_t* want;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(CString, AnsiCodePageRoundTrip) {
  std::string bytes;
  // All 256 byte values, zero included.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // With an explicit length the zero byte is converted too, giving 256 characters.
  const CStringW wide(bytes.data(), 256);
  ASSERT_EQ(wide.GetLength(), 256);
  EXPECT_EQ(wide[0x80], L'\u20AC');  // euro sign
  EXPECT_EQ(wide[0x9F], L'\u0178');
  EXPECT_EQ(wide[0xE4], L'\u00E4');
  // Bytes the code page leaves undefined map to the code point of the same number.
  for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[undefined], undefined) << undefined;
  // Converting back must give the original 256 bytes, so the conversion loses nothing.
  const CStringA back(wide.GetString(), wide.GetLength());
  EXPECT_EQ(back.GetStdString(), bytes);
  const CStringA whole = wide;  // object to object keeps the zero byte too
  EXPECT_EQ(whole.GetStdString(), bytes);
  EXPECT_EQ(CStringW(whole), wide);

  // The surrogate pair of U+1F600 becomes a single '?', which gives 4 bytes in all.
  EXPECT_EQ(CStringA(L"x\u4E2Dy\U0001F600"), "x?y?");  // unmappable characters
  EXPECT_EQ(CStringA(L"\u20AC\u00E4"), "\x80\xE4");
  EXPECT_EQ(CStringW("\x80"), L"\u20AC");
  CStringW appended(L"a");
  appended += "\x80";
  appended += '\xE4';
  EXPECT_EQ(appended, L"a\u20AC\u00E4");
  EXPECT_EQ(CStringW(L"w") + "\x80", L"w\u20AC");  // narrow text converts on the way in
}

TEST(CString, Construction) {
  const wchar_t* const none = nullptr;
  ExpectAll({
      {"null pointer", CString(none), L""},
      {"repeated char", CString(L'a', 3), L"aaa"},
      {"repeated narrow char", CString('\x80', 2), L"\u20AC\u20AC"},
      {"zero repeat", CString(L'z', 0), L""},
      {"negative repeat", CString(L'z', -4), L""},
      {"pointer and length", CString(L"abcdef", 3), L"abc"},
      {"narrow pointer and length", CString("abcdef", 2), L"ab"},
      {"negative length", CString(L"abc", -1), L""},
  });
  const wchar_t unterminated[2] = {L'p', L'q'};
  EXPECT_EQ(CString(unterminated, 2), L"pq");
  // A held zero counts toward the length like any other character.
  EXPECT_EQ(CString(L"a\0b", 3).GetLength(), 3);
}

// Out-of-range arguments are clamped, not rejected. Mid(-3, 2) starts at 0 and keeps the count 2,
// giving "ab". The INT_MAX cases must not overflow when first and count are added.
TEST(CString, ExtractionClampsOutOfRange) {
  const CString s(L"abcdef");
  ExpectAll({
      {"Mid from", s.Mid(2), L"cdef"},
      {"Mid count", s.Mid(2, 2), L"cd"},
      {"Mid negative first", s.Mid(-3, 2), L"ab"},
      {"Mid count past end", s.Mid(4, 100), L"ef"},
      {"Mid first past end", s.Mid(10), L""},
      {"Mid negative count", s.Mid(2, -1), L""},
      {"Mid huge", s.Mid(INT_MAX, INT_MAX), L""},
      {"Mid huge count", s.Mid(1, INT_MAX), L"bcdef"},
      {"Left", s.Left(3), L"abc"},
      {"Left negative", s.Left(-1), L""},
      {"Left too long", s.Left(99), L"abcdef"},
      {"Right", s.Right(2), L"ef"},
      {"Right too long", s.Right(99), L"abcdef"},
      {"Right negative", s.Right(-5), L""},
      {"SpanIncluding", CString(L"abc123").SpanIncluding(L"cba"), L"abc"},
      {"SpanIncluding none", CString(L"abc123").SpanIncluding(L"xyz"), L""},
      {"SpanExcluding", CString(L"abc123").SpanExcluding(L"0123456789"), L"abc"},
      {"SpanExcluding empty set", CString(L"abc123").SpanExcluding(L""), L"abc123"},
      {"SpanExcluding first char", CString(L" HELO").SpanExcluding(L" "), L""},
      {"SpanExcluding command", CString(L"HELO name x").SpanExcluding(L" "), L"HELO"},
  });
  // GetAt outside the string returns 0 instead of throwing.
  EXPECT_EQ(s.GetAt(6), 0);
  EXPECT_EQ(s.GetAt(-1), 0);
}

TEST(CString, Searching) {
  const CString s(L"abcabc");
  struct Row {
    const char* name;
    int got;
    int want;
  };
  // A negative start searches from 0. An empty pattern is found at the start given, and an empty
  // set for FindOneOf finds nothing.
  const Row rows[] = {
      {"char", s.Find(L'c'), 2},
      {"char from", s.Find(L'c', 3), 5},
      {"char negative start", s.Find(L'a', -5), 0},
      {"char start past end", s.Find(L'a', 10), -1},
      {"text", s.Find(L"bc"), 1},
      {"text from", s.Find(L"bc", 2), 4},
      {"text absent", s.Find(L"zz"), -1},
      {"text start past end", s.Find(L"a", 100), -1},
      {"empty text", s.Find(L"", 3), 3},
      {"reverse", s.ReverseFind(L'b'), 4},
      {"reverse absent", s.ReverseFind(L'z'), -1},
      {"one of", s.FindOneOf(L"xc"), 2},
      {"one of none", s.FindOneOf(L""), -1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(CString, Editing) {
  struct Row {
    const char* name;
    CString text;
    int (*edit)(CString&);
    int count;
    const wchar_t* want;
  };
  // count is the return value: the number of replacements or removals, or the new length for
  // Insert and Delete.
  const Row rows[] = {
      {"replace char", L"a.b.c", [](CString& s) { return s.Replace(L'.', L'/'); }, 2, L"a/b/c"},
      {"replace growing", L"aaa", [](CString& s) { return s.Replace(L"a", L"bb"); }, 3, L"bbbbbb"},
      {"replace with nothing", L"abXab", [](CString& s) { return s.Replace(L"ab", L""); }, 2, L"X"},
      {"replace empty pattern", L"abc", [](CString& s) { return s.Replace(L"", L"x"); }, 0, L"abc"},
      {"replace no match", L"abc", [](CString& s) { return s.Replace(L"zz", L"x"); }, 0, L"abc"},
      {"replace by itself", L"ab", [](CString& s) { return s.Replace(L"a", s); }, 1, L"abb"},
      {"remove", L"hello", [](CString& s) { return s.Remove(L'l'); }, 2, L"heo"},
      {"insert char", L"ac", [](CString& s) { return s.Insert(1, L'b'); }, 3, L"abc"},
      {"insert past end", L"ab", [](CString& s) { return s.Insert(99, L"!"); }, 3, L"ab!"},
      {"insert before start", L"ab", [](CString& s) { return s.Insert(-3, L"<"); }, 3, L"<ab"},
      {"delete", L"abcdef", [](CString& s) { return s.Delete(1, 2); }, 4, L"adef"},
      {"delete past end", L"abcdef", [](CString& s) { return s.Delete(4, 100); }, 4, L"abcd"},
      {"delete negative index", L"abcdef", [](CString& s) { return s.Delete(-1); }, 5, L"bcdef"},
      {"delete beyond", L"abc", [](CString& s) { return s.Delete(5, 2); }, 3, L"abc"},
  };
  for (const Row& r : rows) {
    CString s = r.text;
    EXPECT_EQ(r.edit(s), r.count) << r.name;
    EXPECT_EQ(s, r.want) << r.name;
  }
  CString s(L"xyz");
  s.SetAt(1, L'Y');
  // SetAt outside the string does nothing.
  s.SetAt(3, L'!');
  s.SetAt(-1, L'!');
  EXPECT_EQ(s, L"xYz");
  EXPECT_EQ(s.MakeReverse(), L"zYx");
}

// Tokenize returns the next token and moves position. Position -1 marks the end and comes with an
// empty token. The guard stops a loop that never ends.
std::vector<CString> Tokens(const CString& text, const wchar_t* delimiters) {
  std::vector<CString> tokens;
  int position = 0;
  for (int guard = 0; guard < 20; ++guard) {
    CString token = text.Tokenize(delimiters, position);
    if (position == -1) {
      EXPECT_TRUE(token.IsEmpty());
      return tokens;
    }
    tokens.push_back(token);
  }
  ADD_FAILURE() << "Tokenize did not reach the end";
  return tokens;
}

TEST(CString, TokenizeSequences) {
  struct Row {
    const wchar_t* text;
    const wchar_t* delimiters;
    std::vector<CString> want;
  };
  const Row rows[] = {
      {L"  a, b,,c  ", L" ,", {L"a", L"b", L"c"}},
      {L"one;two", L";", {L"one", L"two"}},
      {L"one;", L";", {L"one"}},
      {L"", L",", {}},
      {L",,,", L",", {}},
      {L"abc", L"", {L"abc"}},  // no delimiters: the rest is one token, then the end
  };
  for (const Row& r : rows) EXPECT_EQ(Tokens(r.text, r.delimiters), r.want) << ::testing::PrintToString(r.text);

  // A start past the text, or the end marker -1, gives an empty token and position -1.
  int position = 100;
  EXPECT_TRUE(CString(L"a;b").Tokenize(L";", position).IsEmpty());
  EXPECT_EQ(position, -1);
  position = -1;
  EXPECT_TRUE(CString(L"a;b").Tokenize(L";", position).IsEmpty());
  EXPECT_EQ(position, -1);
}

TEST(CString, TrimVariants) {
  const CString spaced(L"  \t a b \r\n");
  ExpectAll({
      {"Trim", CString(spaced).Trim(), L"a b"},
      {"TrimLeft", CString(spaced).TrimLeft(), L"a b \r\n"},
      {"TrimRight", CString(spaced).TrimRight(), L"  \t a b"},
      {"all white", CString(L" \t ").Trim(), L""},
      {"wide whitespace", CString(L"\u3000x\u3000").Trim(), L"x"},
      {"Trim char", CString(L"xxaxx").Trim(L'x'), L"a"},
      {"TrimLeft set", CString(L"xyxaxy").TrimLeft(L"xy"), L"axy"},
      {"TrimRight set", CString(L"xyxaxy").TrimRight(L"xy"), L"xyxa"},
      {"empty set", CString(L" a ").Trim(L""), L" a "},
      {"inner kept", CString(L"-a-b-").Trim(L'-'), L"a-b"},
  });
}

// A host that sets no locale: blanks and letter case beyond ASCII are Unicode's all the same.
TEST(CString, TrimAndCaseInTheCLocale) {
  // The C locale must be in place for the checks below, or they would not test it.
  const harness::ScopedLocale cLocale;
  ASSERT_TRUE(cLocale.Set());
  ExpectAll({
      {"ideographic space", CString(L"\u3000x\u3000").Trim(), L"x"},
      {"em space and tab", CString(L"\u2003\ty ").TrimLeft(), L"y "},
      {"no-break space kept", CString(L"\u00a0z\u00a0 ").Trim(), L"\u00a0z\u00a0"},
      {"lower umlaut", CString(L"M\u00dcNCHEN").MakeLower(), L"m\u00fcnchen"},
      {"upper Cyrillic", CString(L"\u0436x").MakeUpper(), L"\u0416X"},
  });
  EXPECT_EQ(CString(L"M\u00dcNCHEN.EXAMPLE").CompareNoCase(L"m\u00fcnchen.example"), 0);
}

TEST(CString, CaseAndComparison) {
  struct Row {
    const wchar_t* a;
    const wchar_t* b;
    int noCase;
    int ordinal;
  };
  // ordinal compares code points, so U+00C4 sorts before U+00E4 even though they match without
  // case.
  const Row rows[] = {
      {L"\u00C4", L"\u00E4", 0, -1},  // A umlaut against a umlaut
      {L"\u00C4BC", L"\u00E4bc", 0, -1},
      {L"\u0416", L"\u0436", 0, -1},  // Cyrillic
      {L"a", L"B", -1, 1},
      {L"abc", L"ab", 1, 1},
      {L"", L"a", -1, -1},
      {L"same", L"same", 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CString(r.a).CompareNoCase(r.b), r.noCase) << ::testing::PrintToString(r.a);
    // Swapping the operands must negate the result.
    EXPECT_EQ(CString(r.b).CompareNoCase(r.a), -r.noCase) << ::testing::PrintToString(r.b);
    EXPECT_EQ(CString(r.a).Compare(r.b), r.ordinal) << ::testing::PrintToString(r.a);
  }
  // Any text compares greater than a null pointer.
  EXPECT_EQ(CString(L"x").Compare(nullptr), 1);
  // The sharp s has no single-letter lower form to take, so it is kept.
  EXPECT_EQ(CString(L"\u00C4\u00D6\u00DC Stra\u00DFe").MakeLower(), L"\u00E4\u00F6\u00FC stra\u00DFe");
  EXPECT_EQ(CString(L"\u00E4\u00F6\u00FCx").MakeUpper(), L"\u00C4\u00D6\u00DCX");

  // Narrow text may hold UTF-8: only ASCII letters change case, so its bytes survive.
  EXPECT_EQ(CStringA("ABC").CompareNoCase("abc"), 0);
  EXPECT_EQ(CStringA("\xC3\x84x").MakeLower(), "\xC3\x84x");
  EXPECT_EQ(CStringA("\xC3\xA4X").MakeUpper(), "\xC3\xA4X");
  // 0x80 compares above 'a' because bytes are compared unsigned.
  EXPECT_GT(CStringA("\x80"), CStringA("a"));  // bytes order unsigned

  const CString b(L"b");
  EXPECT_TRUE(b == L"b" && L"b" == b && b != L"c" && b == CString(L"b"));
  EXPECT_TRUE(b < L"c" && L"a" < b && b > CString(L"a") && b <= L"b" && b >= L"b");
  // CString is hashable, so it can key an unordered_set; a built key must find an equal entry.
  std::unordered_set<CString> set = {CString(L"k1"), CString(L"k2")};
  EXPECT_EQ(set.count(CString(L"k") + L"1"), 1u);
}

TEST(CString, Concatenation) {
  const CString path(L"/var/parts/part1");
  const CString withNull(L"a\0b", 3);  // a held null is text like any other
  const wchar_t* const none = nullptr;
  ExpectAll({
      {"string + string", path + CString(L".dir"), L"/var/parts/part1.dir"},
      {"string + text", path + L".dir", L"/var/parts/part1.dir"},
      {"text + string", L"/tmp" + CString(L"/x"), L"/tmp/x"},
      {"string + char", path + L'/', L"/var/parts/part1/"},
      {"char + string", L'/' + CString(L"var"), L"/var"},
      {"string + narrow char", CString(L"ab") + 'c', L"abc"},
      {"narrow char + string", 'c' + CString(L"ab"), L"cab"},
      {"empty sides", CString() + L"" + CString(), L""},
      {"null text", path + none, L"/var/parts/part1"},
      {"null text first", none + path, L"/var/parts/part1"},
      {"itself", path + path, L"/var/parts/part1/var/parts/part1"},
  });
  // The held zeros survive concatenation: 3 plus 3 characters.
  const CString joined = withNull + withNull;
  EXPECT_EQ(joined.GetLength(), 6);
  EXPECT_EQ(joined.GetStdString(), std::wstring(L"a\0ba\0b", 6));
  EXPECT_EQ((CStringA("x") + "yz" + 'w').GetStdString(), "xyzw");
}

TEST(CString, Buffers) {
  CString s(L"old");
  // The buffer holds at least 10 characters. ReleaseBuffer with no length sets the length to the
  // first zero.
  wchar_t* p = s.GetBuffer(10);
  p[0] = L'h';
  p[1] = L'i';
  p[2] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(s, L"hi");
  EXPECT_EQ(s.GetLength(), 2);

  // A buffer filled to the last character has no zero in it: the length stops at the buffer.
  p = s.GetBuffer(4);
  for (int i = 0; i < 4; ++i) p[i] = L'z';
  // -1 asks for a scan for a zero. None is found, so the length is the 4 of the buffer.
  s.ReleaseBuffer(-1);
  EXPECT_EQ(s, L"zzzz");

  p = s.GetBufferSetLength(3);
  p[0] = L'x';
  // The length is set to 1, dropping the two characters after x.
  s.ReleaseBufferSetLength(1);
  EXPECT_EQ(s, L"x");
  s.GetBuffer();
  s.ReleaseBuffer(99);  // longer than the buffer: cut to it
  EXPECT_EQ(s, L"x");

  CStringA bytes;
  char* raw = bytes.GetBuffer(8);
  raw[0] = 'a';  // the rest of the buffer is zero, as a short read leaves it
  bytes.ReleaseBuffer();
  EXPECT_EQ(bytes, "a");
  bytes.Truncate(0);
  EXPECT_TRUE(bytes.IsEmpty());
}

TEST(CString, Formatting) {
  const CString key(L"key");
  const CStringA narrow("n\xE4");
  CString s;
  // In a wide format %s takes a CString and %S a narrow one, which is converted through the code
  // page, so the byte E4 becomes ä.
  s.Format(L"%s=%d, %S", key, 5, narrow);  // string objects pass their text
  EXPECT_EQ(s, L"key=5, n\u00E4");
  // s is both the format argument and the target, and the old text is what gets formatted.
  s.Format(L"[%s]", s);  // its own old text
  EXPECT_EQ(s, L"[key=5, n\u00E4]");
  // %05.1f pads 2.5 to five characters with zeros: "002.5".
  s.AppendFormat(L"%05.1f%c", 2.5, L'!');
  EXPECT_EQ(s, L"[key=5, n\u00E4]002.5!");

  CStringA a;
  // In a narrow format %S takes a wide string and converts it, so € becomes byte 80. %I64d prints
  // the full 64-bit minimum.
  a.Format("%s|%S|%I64d", "x", CString(L"\u20AC"), INT64_MIN);
  EXPECT_EQ(a, "x|\x80|-9223372036854775808");

  CString m;
  // %2!d! formats the second argument as an integer, and %n becomes CR LF.
  m.FormatMessage(L"%1 has %2!d! items%n", key, 3);
  EXPECT_EQ(m, L"key has 3 items\r\n");
  m.FormatMessage(L"%1 and %2", L"only");  // one argument given: the second insert stays
  EXPECT_EQ(m, L"only and %2");
  // With no arguments, the insert is left as written.
  m.FormatMessageV(L"%1", nullptr);
  EXPECT_EQ(m, L"%1");
}

}  // namespace
