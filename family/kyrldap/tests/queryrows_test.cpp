// The query tables without a window: the values stored per row, query file lines read and written, the
// import log's lines and which imported rows a table takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/kyrldap/QueryRows.h"

namespace {

using queryrows::Row;
constexpr int kServers = queryrows::kServerColumns;
constexpr int kAttributes = queryrows::kAttributeColumns;

std::vector<std::wstring> Texts(const std::vector<CString>& list) {
  std::vector<std::wstring> out;
  for (const CString& s : list) out.push_back(s.GetStdString());
  return out;
}

std::vector<std::vector<std::wstring>> Texts(const std::vector<Row>& rows) {
  std::vector<std::vector<std::wstring>> out;
  for (const Row& row : rows) out.push_back(Texts(row));
  return out;
}

TEST(QueryRows, CellsAreTrimmedAndCut) {
  EXPECT_EQ(queryrows::CleanCell(L" \t\r\nmail \n").GetStdString(), L"mail");
  EXPECT_EQ(queryrows::CleanCell(CString(std::wstring(201, L'x'))).GetLength(), 200);
  EXPECT_EQ(queryrows::CleanCell(L"a b").GetStdString(), L"a b");
}

TEST(QueryRows, StoredListsCarryTheirRowPrefixes) {
  EXPECT_EQ(Texts(queryrows::StoredList({{L" srv ", L"(mail=%e)"}, {L"", L""}}, kServers)),
            (std::vector<std::wstring>{L"01:01:srv", L"01:02:(mail=%e)", L"02:01:", L"02:02:"}));
  // A tag met again (exactly) skips its row; the next row takes the number the skipped one would have had.
  // Tags that differ only in case are different tags here.
  EXPECT_EQ(Texts(queryrows::StoredList({{L"mail", L"T1", L"x"},
                                         {L"cn", L"T1", L"y"},
                                         {L"sn", L"t1", L""},
                                         {L"ou", L" T1 ", L"z"}},
                                        kAttributes)),
            (std::vector<std::wstring>{L"01:01:mail", L"01:02:T1", L"01:03:x", L"02:01:sn", L"02:02:t1", L"02:03:"}));
  EXPECT_TRUE(queryrows::StoredList({}, kServers).empty());
}

TEST(QueryRows, LoadedListsBecomeRows) {
  EXPECT_EQ(Texts(queryrows::RowsOf({L"a", L"b", L"c", L"d", L"e", L"f"}, kAttributes)),
            (std::vector<std::vector<std::wstring>>{{L"a", L"b", L"c"}, {L"d", L"e", L"f"}}));
  EXPECT_EQ(Texts(queryrows::RowsOf({L"a", L"b", L"c"}, kServers)),
            (std::vector<std::vector<std::wstring>>{{L"a", L"b"}, {L"c", L""}}));
}

TEST(QueryRows, FilesHaveALinePerRowAndLeaveEmptyRowsOut) {
  EXPECT_EQ(queryrows::FormatFile({{L"srv ", L" (cn=%e)"}, {L" ", L"\t"}, {L"", L"q"}}, kServers).GetStdString(),
            L"srv@@@(cn=%e)\r\n@@@q\r\n");
  EXPECT_EQ(queryrows::FormatFile({{L"", L"", L""}, {L"mail", L"T", L""}}, kAttributes).GetStdString(),
            L"mail@@@T@@@\r\n");
  EXPECT_TRUE(queryrows::FormatFile({{L"", L""}}, kServers).IsEmpty());
}

TEST(QueryRows, ServerLinesParsed) {
  const queryrows::ParsedFile parsed = queryrows::ParseFile(
      L"  corp @@@ (mail=%e) \r\n"  // 1 good
      L"\r\n\r\n"                    // empty lines: not counted
      L"no separator\r\n"            // 2 bad
      L"corp@@@\r\n"                 // 3 bad: empty query
      L"@@@(cn=%e)\n"                // 4 bad: empty server
      L"   \r"                       // 5 bad: blanks only
      L"b@@@q@@@r",                  // 6 good: the query keeps the later separator
      kServers);
  EXPECT_EQ(Texts(parsed.rows),
            (std::vector<std::vector<std::wstring>>{{L"corp", L"(mail=%e)"}, {L"b", L"q@@@r"}}));
  EXPECT_EQ(queryrows::LogText(parsed.badLines).GetStdString(),
            L"2, no separator\r\n3, corp@@@\r\n4, @@@(cn=%e)\r\n5,    \r\n");
  EXPECT_FALSE(parsed.limitReached);
}

TEST(QueryRows, AttributeLinesParsed) {
  const queryrows::ParsedFile parsed = queryrows::ParseFile(
      L"mail@@@EMAIL@@@none\r\n"
      L"cn@@@NAME@@@\r\n"      // the default may be empty
      L"sn@@@SURNAME\r\n"      // bad: one separator
      L"@@@TAG@@@d\r\n"        // bad: no attribute
      L"ou@@@@@@d\r\n"         // bad: no tag
      L" o @@@ ORG @@@ a@@@b ",
      kAttributes);
  EXPECT_EQ(Texts(parsed.rows), (std::vector<std::vector<std::wstring>>{
                                    {L"mail", L"EMAIL", L"none"}, {L"cn", L"NAME", L""}, {L"o", L"ORG", L"a@@@b"}}));
  EXPECT_EQ(queryrows::LogText(parsed.badLines).GetStdString(),
            L"3, sn@@@SURNAME\r\n4, @@@TAG@@@d\r\n5, ou@@@@@@d\r\n");
}

// Reading stops at the 32nd good line: later lines, good or bad, are neither taken nor logged.
TEST(QueryRows, ReadingStopsAtThirtyTwoGoodLines) {
  std::wstring text = L"bad before\r\n";
  for (int i = 1; i <= 40; ++i) text += L"srv@@@(q" + std::to_wstring(i) + L")\r\n" + (i == 35 ? L"bad after\r\n" : L"");
  const queryrows::ParsedFile parsed = queryrows::ParseFile(CString(text), kServers);
  ASSERT_EQ(parsed.rows.size(), 32u);
  EXPECT_EQ(parsed.rows.back()[1].GetStdString(), L"(q32)");
  EXPECT_TRUE(parsed.limitReached);
  EXPECT_EQ(queryrows::LogText(parsed.badLines).GetStdString(), L"1, bad before\r\n");
}

TEST(QueryRows, ImportKeepsConfiguredServers) {
  int dropped = -1;
  EXPECT_EQ(Texts(queryrows::RowsToImport({{L"corp", L"q1"}, {L"Corp", L"q2"}, {L"other", L"q3"}, {L"corp", L"q4"}},
                                          kServers, {L"corp", L"branch"}, dropped)),
            (std::vector<std::vector<std::wstring>>{{L"corp", L"q1"}, {L"corp", L"q4"}}));
  EXPECT_EQ(dropped, 2);
  EXPECT_TRUE(queryrows::RowsToImport({{L"corp", L"q1"}}, kServers, {}, dropped).empty());
  EXPECT_EQ(dropped, 1);
}

// A tag is tested, without regard to case, against the table as it stands when its row is read: the
// table's rows until one row is kept (they then go), the rows kept from the file after that.
TEST(QueryRows, ImportTestsTagsAgainstTheTableAsItStands) {
  const std::vector<Row> table{{L"mail", L" EMAIL ", L"none"}, {L"ou", L"UNIT", L""}};
  const struct {
    const char* what;
    std::vector<Row> table;
    std::vector<Row> file;
    std::vector<std::vector<std::wstring>> kept;
    int dropped;
  } cases[] = {
      {"every tag in the table: nothing kept", table, {{L"cn", L"email", L""}, {L"o", L"Unit", L"x"}}, {}, 2},
      {"a tag of the table before the first kept row is dropped, after it comes in", table,
       {{L"cn", L"Email", L""}, {L"sn", L"T1", L""}, {L"o", L"UNIT", L"x"}, {L"c", L"t1", L""}},
       {{L"sn", L"T1", L""}, {L"o", L"UNIT", L"x"}}, 2},
      {"an empty table: the file's repeats only", {}, {{L"mail", L"T1", L""}, {L"cn", L"t1", L"x"}},
       {{L"mail", L"T1", L""}}, 1},
  };
  for (const auto& c : cases) {
    int dropped = -1;
    EXPECT_EQ(Texts(queryrows::RowsToImport(c.file, kAttributes, {}, dropped, c.table)), c.kept) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

}  // namespace
