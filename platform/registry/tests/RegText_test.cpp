// The .reg text format: every value type written as regedit writes it and read back unchanged,
// regedit's own variants (UTF-16LE, continuation lines, deletions) read, malformed texts refused.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

namespace {

using amreg::RegKeyNode;
using amreg::RegValue;

// Every formatted text starts with this header line and a blank line.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Sets the raw bytes directly, without the string conversion that Text applies.
RegValue Bytes(const std::wstring& name, DWORD type, std::vector<BYTE> data) {
  RegValue v;
  v.name = name;
  v.type = type;
  v.data = std::move(data);
  return v;
}

// MakeRegStringValue stores the text UTF-16LE with one terminating NUL added. For example,
// "a\0b\0" becomes 10 bytes ending in 00,00,00,00.
RegValue Text(const std::wstring& name, DWORD type, const std::wstring& units) {
  return amreg::MakeRegStringValue(name, type, units);
}

// A failed parse is reported with the parser's message. The test then goes on with whatever
// changes were collected, applied to a fresh empty root.
std::unique_ptr<RegKeyNode> Parse(const std::string& text) {
  std::vector<amreg::RegChange> changes;
  std::string error;
  EXPECT_TRUE(amreg::ParseRegText(text, changes, error)) << error;
  auto root = std::make_unique<RegKeyNode>(L"");
  amreg::ApplyRegChanges(changes, *root);
  return root;
}

const RegKeyNode* Key(const RegKeyNode& root, std::vector<std::wstring> path) { return root.Find(path); }

// Bytes i*7+1, e.g. Seq(3) = {1, 8, 15}, so a byte moved or dropped changes the data.
std::vector<BYTE> Seq(size_t n) {
  std::vector<BYTE> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<BYTE>(i * 7 + 1);
  return out;
}

struct RoundTripCase {
  const char* label;
  RegValue value;
  std::string line;  // the value's first line as written; empty: not checked
};

// Makes gtest print only the label instead of the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

class RegTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RegTextRoundTrip, WritesRegeditFormAndReadsItBack) {
  const RoundTripCase& c = GetParam();
  RegKeyNode root(L"");
  amreg::AddRegHives(root);
  // The key name has a blank and mixed case to test both quoting and case handling.
  root.FindSubkey(L"HKEY_LOCAL_MACHINE")->CreateSubkey(L"Soft Ware").SetValue(c.value);

  const std::string text = amreg::FormatRegText(root);
  // An rfind at position 0 that returns 0 means the text begins with the header and the key line.
  ASSERT_EQ(text.rfind(kHeader + "[HKEY_LOCAL_MACHINE\\Soft Ware]\n", 0), 0u) << text;
  if (!c.line.empty()) {
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
  }
  // No line may exceed 80 characters, which forces long hex data onto continuation lines.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << "line too long in\n" << text;
  }

  auto back = Parse(text);
  // The lookup spells the key in a different case. It must still find the key, and the key must
  // keep the spelling it was written with.
  const RegKeyNode* key = Key(*back, {L"HKEY_LOCAL_MACHINE", L"soft ware"});
  ASSERT_NE(key, nullptr) << text;
  EXPECT_EQ(key->Name(), L"Soft Ware");
  const RegValue* v = key->FindValue(c.value.name);
  ASSERT_NE(v, nullptr) << text;
  EXPECT_EQ(v->name, c.value.name);
  EXPECT_EQ(v->type, c.value.type);
  EXPECT_EQ(v->data, c.value.data) << text;
  // Formatting the parsed tree must give the same text byte for byte.
  EXPECT_EQ(amreg::FormatRegText(*back), text);
}

// Strings holding CR/LF or NUL, short DWORDs, QWORDs, expand and multi strings fall back to
// hex(n). U+1F600 is stored as the surrogates 3d,d8,00,de. The lambda names each instance by its
// label.
INSTANTIATE_TEST_SUITE_P(
    EveryType, RegTextRoundTrip,
    ::testing::Values(
        RoundTripCase{"plain_string", Text(L"Name", REG_SZ, L"hello"), "\"Name\"=\"hello\""},
        RoundTripCase{"escapes", Text(L"Pa\"th\\", REG_SZ, L"C:\\dir \"q\""), "\"Pa\\\"th\\\\\"=\"C:\\\\dir \\\"q\\\"\""},
        RoundTripCase{"empty_string", Text(L"e", REG_SZ, L""), "\"e\"=\"\""},
        RoundTripCase{"default_value", Text(L"", REG_SZ, L"dflt"), "@=\"dflt\""},
        RoundTripCase{"non_ascii", Text(L"Gr\u00fc\u00dfe", REG_SZ, L"\u20ac \U0001F600"),
                      "\"Gr\xc3\xbc\xc3\x9f" "e\"=\"\xe2\x82\xac \xf0\x9f\x98\x80\""},
        RoundTripCase{"line_break_goes_hex", Text(L"ml", REG_SZ, L"a\r\nb"),
                      "\"ml\"=hex(1):61,00,0d,00,0a,00,62,00,00,00"},
        RoundTripCase{"embedded_nul_goes_hex", Text(L"nul", REG_SZ, std::wstring(L"a\0b", 3)),
                      "\"nul\"=hex(1):61,00,00,00,62,00,00,00"},
        RoundTripCase{"dword", Bytes(L"d", REG_DWORD, {0x1a, 0, 0, 0}), "\"d\"=dword:0000001a"},
        RoundTripCase{"dword_max", Bytes(L"d", REG_DWORD, {0xff, 0xff, 0xff, 0xff}), "\"d\"=dword:ffffffff"},
        RoundTripCase{"dword_short_goes_hex", Bytes(L"d", REG_DWORD, {1, 2, 3}), "\"d\"=hex(4):01,02,03"},
        RoundTripCase{"qword", Bytes(L"q", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}), "\"q\"=hex(b):08,07,06,05,04,03,02,01"},
        RoundTripCase{"expand_sz", Text(L"x", REG_EXPAND_SZ, L"%P%"), "\"x\"=hex(2):25,00,50,00,25,00,00,00"},
        RoundTripCase{"multi_sz", Text(L"m", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4)),
                      "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        RoundTripCase{"multi_sz_surrogates", Text(L"m", REG_MULTI_SZ, std::wstring(L"\U0001F600\0", 2)),
                      "\"m\"=hex(7):3d,d8,00,de,00,00,00,00"},
        RoundTripCase{"binary_empty", Bytes(L"b", REG_BINARY, {}), "\"b\"=hex:"},
        RoundTripCase{"binary_long_continued", Bytes(L"b", REG_BINARY, Seq(100)), ""},
        RoundTripCase{"none", Bytes(L"n", REG_NONE, {1}), "\"n\"=hex(0):01"},
        RoundTripCase{"odd_type", Bytes(L"o", 0x12345, {0xab}), "\"o\"=hex(12345):ab"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

// 60 bytes at three characters each cannot fit after "\"b\"=hex:" in 80 columns, so the data must
// be continued.
TEST(RegTextFormat, LongHexIsContinuedAsRegeditDoes) {
  RegKeyNode root(L"");
  amreg::AddRegHives(root);
  root.FindSubkey(L"HKEY_CURRENT_USER")->CreateSubkey(L"K").SetValue(Bytes(L"b", REG_BINARY, Seq(60)));
  const std::string text = amreg::FormatRegText(root);
  // Full lines end in ",\" and the next line is indented by two blanks.
  const size_t first = text.find("\"b\"=hex:");
  ASSERT_NE(first, std::string::npos);
  const size_t eol = text.find('\n', first);
  EXPECT_EQ(text.substr(eol - 2, 2), ",\\");
  EXPECT_EQ(text.substr(eol + 1, 2), "  ");
  // The indent is exactly two blanks, not more.
  EXPECT_NE(text[eol + 3], ' ');
}

// Only the leaf key is written; its parent A, which has no values, is implied by the leaf's path
// and comes back on parsing.
TEST(RegTextFormat, EmptyKeysSurviveAndIntermediateKeysAreImplied) {
  RegKeyNode root(L"");
  amreg::AddRegHives(root);
  root.FindSubkey(L"HKEY_LOCAL_MACHINE")->CreateSubkey(L"A").CreateSubkey(L"Empty");
  const std::string text = amreg::FormatRegText(root);
  EXPECT_EQ(text, kHeader + "[HKEY_LOCAL_MACHINE\\A\\Empty]\n\n");
  auto back = Parse(text);
  EXPECT_NE(Key(*back, {L"HKEY_LOCAL_MACHINE", L"A", L"Empty"}), nullptr);
}

TEST(RegTextParse, ReadsUtf16LeExportWithCrLf) {
  const std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\\u00c4b]\r\n"
      L"\"Name\"=\"\u20ac\U0001F600\"\r\n\"D\"=dword:0000002A\r\n";
  // The UTF-16LE byte order mark followed by the text, low byte first.
  std::string bytes = "\xFF\xFE";
  for (wchar_t wc : text) {
    std::vector<char16_t> units;
    if (wc >= 0x10000) {
      // Code points above 0xFFFF are split into surrogates: U+1F600 gives 0xD83D then 0xDE00.
      units = {static_cast<char16_t>(0xD800 + ((wc - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((wc - 0x10000) & 0x3FF))};
    } else {
      units = {static_cast<char16_t>(wc)};
    }
    for (char16_t u : units) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
  }
  auto root = Parse(bytes);
  const RegKeyNode* key = Key(*root, {L"HKEY_LOCAL_MACHINE", L"SOFTWARE", L"\u00c4b"});
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->FindValue(L"name"), nullptr);
  // The stored string ends in the terminating NUL that was added when it was stored.
  EXPECT_EQ(amreg::RegValueUnits(*key->FindValue(L"name")), std::wstring(L"\u20ac\U0001F600\0", 3));
  ASSERT_NE(key->FindValue(L"D"), nullptr);
  // Upper-case hex digits are accepted, and the DWORD is stored little-endian.
  EXPECT_EQ(key->FindValue(L"D")->data, (std::vector<BYTE>{0x2a, 0, 0, 0}));
}

// Covers a UTF-8 byte order mark, a comment line, continued hex, blanks around '=', a short dword,
// a key header in other case that merges with the same key, a value deletion ("=-") and a key
// deletion whose following values are ignored.
TEST(RegTextParse, ReadsRegeditVariants) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "; a comment\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Soft]\n"
      "\"Bin\"=hex:01,02,\\\n"
      "  03,04,\\\n"
      "  05\n"
      "\"Gone\"=\"x\"\n"
      "@=\"default\"\n"
      "\n"
      "[hkey_local_machine\\SOFT\\Sub\\Deep]\n"
      "\"v\" = dword:1\n"
      "[HKEY_LOCAL_MACHINE\\Soft]\n"
      "\"Gone\"=-\n"
      "[-HKEY_LOCAL_MACHINE\\Soft\\Sub\\Deep]\n"
      "\"ignored\"=\"under a deleted key\"\n"
      "[-HKEY_LOCAL_MACHINE\\Never\\There]\n";
  auto root = Parse(text);
  const RegKeyNode* soft = Key(*root, {L"HKEY_LOCAL_MACHINE", L"soft"});
  ASSERT_NE(soft, nullptr);
  // The key keeps its first spelling even though a later header writes it in other case.
  EXPECT_EQ(soft->Name(), L"Soft");
  ASSERT_NE(soft->FindValue(L"bin"), nullptr);
  EXPECT_EQ(soft->FindValue(L"bin")->data, (std::vector<BYTE>{1, 2, 3, 4, 5}));
  EXPECT_EQ(soft->FindValue(L"Gone"), nullptr);
  ASSERT_NE(soft->FindValue(L""), nullptr);
  EXPECT_EQ(amreg::RegValueUnits(*soft->FindValue(L"")), std::wstring(L"default\0", 8));
  ASSERT_NE(soft->FindSubkey(L"sub"), nullptr);
  EXPECT_TRUE(soft->FindSubkey(L"sub")->Subkeys().empty());
  // Deleting a key that never existed succeeds and does not create its parent path.
  EXPECT_EQ(Key(*root, {L"HKEY_LOCAL_MACHINE", L"Never"}), nullptr);
}

// Unlike the no_header case, text with no content at all is accepted and yields no changes.
TEST(RegTextParse, EmptyTextIsAnEmptyRegistry) {
  std::vector<amreg::RegChange> changes;
  std::string error;
  EXPECT_TRUE(amreg::ParseRegText("", changes, error));
  EXPECT_TRUE(changes.empty());
}

struct MalformedCase {
  const char* label;
  std::string text;
  // The 1-based line the error must name.
  int line;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

class RegTextMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RegTextMalformed, IsRefusedWithTheLine) {
  std::vector<amreg::RegChange> changes;
  std::string error;
  EXPECT_FALSE(amreg::ParseRegText(GetParam().text, changes, error));
  // A refused text yields no changes at all, even when earlier lines parsed.
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(error.rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u) << error;
}

TEST(RegTextMalformedFile, OddUtf16IsRefused) {
  std::vector<amreg::RegChange> changes;
  std::string error;
  // After the byte order mark, 3 remaining bytes cannot form whole UTF-16 units.
  EXPECT_FALSE(amreg::ParseRegText(std::string("\xFF\xFEW\0i", 5), changes, error));
  EXPECT_NE(error.find("odd"), std::string::npos) << error;
}

const std::string kKey = "[HKEY_LOCAL_MACHINE\\K]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegTextMalformed,
    ::testing::Values(MalformedCase{"no_header", "[HKEY_LOCAL_MACHINE\\K]\n", 1},
                      MalformedCase{"regedit4", "REGEDIT4\n", 1},
                      MalformedCase{"value_before_key", kHeader + "\"a\"=\"b\"\n", 3},
                      MalformedCase{"unclosed_quote", kHeader + kKey + "\"a\"=\"b\n", 4},
                      MalformedCase{"unknown_escape", kHeader + kKey + "\"a\"=\"b\\n\"\n", 4},
                      MalformedCase{"text_after_string", kHeader + kKey + "\"a\"=\"b\" x\n", 4},
                      MalformedCase{"dword_too_long", kHeader + kKey + "\"a\"=dword:000000001\n", 4},
                      MalformedCase{"dword_not_hex", kHeader + kKey + "\"a\"=dword:0000001g\n", 4},
                      MalformedCase{"bad_hex_byte", kHeader + kKey + "\"a\"=hex:01,1g\n", 4},
                      MalformedCase{"bad_hex_type", kHeader + kKey + "\"a\"=hex(z):01\n", 4},
                      MalformedCase{"odd_utf16", kHeader + kKey + "\"a\"=hex(2):41,00,00\n", 4},
                      MalformedCase{"continued_at_end", kHeader + kKey + "\"a\"=hex:01,\\\n", 4},
                      MalformedCase{"unknown_type", kHeader + kKey + "\"a\"=word:1\n", 4},
                      MalformedCase{"unknown_hive", kHeader + "[HKEY_NOWHERE\\K]\n", 3},
                      MalformedCase{"hive_deletion", kHeader + "[-HKEY_LOCAL_MACHINE]\n", 3},
                      MalformedCase{"empty_key_part", kHeader + "[HKEY_LOCAL_MACHINE\\\\K]\n", 3},
                      MalformedCase{"unclosed_key", kHeader + "[HKEY_LOCAL_MACHINE\\K\n", 3},
                      MalformedCase{"stray_text", kHeader + kKey + "name=1\n", 4}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

}  // namespace
