// The console log tail: line numbers of the file, line ends, the line limit, missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "family/adminserver/ConsoleLogTail.h"
#include "platform/afx/AfxList.h"
#include "platform/win/InstallRoot.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

TEST(ConsoleLogTail, NumbersTheLastLinesOfTheFile) {
  fs::path dir = fs::path(amwin::InstallRoot()) / "tail";
  fs::create_directories(dir);
  std::string many;
  for (int i = 1; i <= 3501; ++i) many += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string content;
    size_t max;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"empty", "", 3500, {}},
      {"lf", "a\nb;c\n", 3500, {L"1;a", L"2;b;c"}},
      {"crlf_open_end", "a\r\n\r\nlast", 3500, {L"1;a", L"2;", L"3;last"}},
      {"utf8", "caf\xc3\xa9\n", 3500, {L"1;caf\u00e9"}},
      {"limit", "a\nb\nc\n", 2, {L"2;b", L"3;c"}},
      {"none_wanted", "a\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    CStringList list;
    list.AddTail(CString(L"kept"));
    ASSERT_TRUE(ConsoleLogTail::Read(file.string(), list, c.max));
    std::vector<std::wstring> expected = c.expected;
    expected.insert(expected.begin(), L"kept");
    EXPECT_EQ(Lines(list), expected);
  }
  // The 3501st line pushes the first out.
  fs::path file = dir / "many";
  std::ofstream(file, std::ios::binary) << many;
  CStringList list;
  ASSERT_TRUE(ConsoleLogTail::Read(file.string(), list));
  std::vector<std::wstring> got = Lines(list);
  ASSERT_EQ(got.size(), 3500u);
  EXPECT_EQ(got.front(), L"2;line 2");
  EXPECT_EQ(got.back(), L"3501;line 3501");

  CStringList none;
  EXPECT_TRUE(ConsoleLogTail::Read((dir / "missing").string(), none));
  EXPECT_EQ(none.GetCount(), 0);
}

}  // namespace
