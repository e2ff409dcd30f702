// The table file format: entries, escapes, comments and blank lines, and bad lines reported with their number.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/resources/BundleFile.h"

namespace {

using amres::ParseTable;
using amres::TableError;
using amres::TableKind;

// Each entry line is an id, one blank or tab, then its text. The byte-order mark, blank or
// whitespace-only lines and lines whose first non-blank is '#' add nothing, while a '#' after an
// id is ordinary text.
TEST(BundleFile, EntriesAndEscapes) {
  // The C++ literal doubles each backslash, so the table holds the escape \r\n, which becomes CR
  // LF, and the raw CR LF after it is only the line end.
  const std::string text =
      "\xEF\xBB\xBF# a comment\r\n"
      "\r\n"
      "   \t\n"
      "  # an indented comment\n"
      "1 plain text\n"
      "0x40000135 Released the IP (%1) from the deny list\\r\\n\r\n"
      "7\t  leading blanks stay, trailing too  \n"
      "8 tab\\there, back\\\\slash, \\x41\\u00e9\\u20AC\n"
      "9 caf\xC3\xA9 \xE4\xB8\xAD\n"
      "10 \n"
      "11 # not a comment\n"
      "0xC0000269 last line without a line end";
  std::map<DWORD, std::wstring> out;
  TableError error;
  ASSERT_TRUE(ParseTable(text, TableKind::kMessages, out, error)) << error.line << ": " << error.reason;
  const std::map<DWORD, std::wstring> expected = {
      {1, L"plain text"},
      {0x40000135, L"Released the IP (%1) from the deny list\r\n"},
      {7, L"  leading blanks stay, trailing too  "},
      {8, L"tab\there, back\\slash, A\x00E9\x20AC"},
      {9, L"caf\x00E9 \x4E2D"},
      {10, L""},
      {11, L"# not a comment"},
      {0xC0000269, L"last line without a line end"},
  };
  // Comparing whole maps also proves that "10 " yields an empty text rather than an error, and
  // that comments added no entries.
  EXPECT_EQ(out, expected);
}

TEST(BundleFile, BadLinesNameTheirLine) {
  struct Case {
    const char* name;
    TableKind kind;
    std::string text;
    int line;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"unknown escape", TableKind::kStrings, "# c\n1 ok\n2 bad \\q here\n", 3, "unknown escape"},
      {"trailing backslash", TableKind::kStrings, "1 ends in \\", 1, "backslash"},
      {"short hex escape", TableKind::kStrings, "\n\n1 \\x4", 3, "hex digits"},
      {"zero escape", TableKind::kStrings, "1 a\\u0000b", 1, "no character"},
      {"surrogate escape", TableKind::kStrings, "1 a\\uD800b", 1, "no character"},
      {"id alone", TableKind::kStrings, "1 ok\n2\n", 2, "without a text"},
      {"not a number", TableKind::kMessages, "0x40000001 ok\nabc text\n", 2, "bad id"},
      {"bad hex", TableKind::kMessages, "0x4000000G text\n", 1, "bad id"},
      {"over 32 bits", TableKind::kMessages, "0x100000000 text\n", 1, "bad id"},
      {"string id over 16 bits", TableKind::kStrings, "65535 fine\n65536 text\n", 2, "above 65535"},
      {"duplicate id", TableKind::kMessages, "5 one\n0x5 two\n", 2, "twice"},
      {"invalid UTF-8", TableKind::kStrings, "1 caf\xE9\n", 1, "UTF-8"},
      {"overlong UTF-8", TableKind::kStrings, "1 \xC0\xAF\n", 1, "UTF-8"},
      {"cut UTF-8", TableKind::kStrings, "1 \xE4\xB8", 1, "UTF-8"},
      {"zero byte", TableKind::kStrings, std::string("1 a\0b\n", 6), 1, "zero byte"},
  };
  for (const Case& c : cases) {
    std::map<DWORD, std::wstring> out;
    TableError error;
    EXPECT_FALSE(ParseTable(c.text, c.kind, out, error)) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    // reasonPart need only appear somewhere in the reason.
    EXPECT_NE(error.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << error.reason;
  }
}

}  // namespace
