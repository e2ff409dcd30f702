// Merging polled console log lines: new numbers only, the line limit, a restarted file, the clear flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/CConsoleLogData.h"

namespace {

// Appends the lines in order as the "number;text" answer a poll would bring.
void Fill(CStringList& list, const std::vector<std::wstring>& lines) {
  for (const std::wstring& line : lines) list.AddTail(CString(line.c_str()));
}

// Copies a list head to tail so whole lists can be compared with EXPECT_EQ.
std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

// Each step merges one answer and checks the lines kept, the last number taken and the new-lines
// flag.
TEST(ConsoleLog, MergeTable) {
  struct Step {
    std::vector<std::wstring> answer;
    int clear;
    std::vector<std::wstring> lines;
    int last;
    int flag;
  };
  // Only the text after the first ';' is kept. In step 2, "2;two again" is skipped because 2 is
  // not above the last number 2, while "3;three" is taken.
  const Step steps[] = {
      {{L"1;one", L"2;two;with;semicolons"}, 0, {L"one", L"two;with;semicolons"}, 2, 1},
      {{L"2;two again", L"3;three"}, 0, {L"one", L"two;with;semicolons", L"three"}, 3, 1},
      {{L"3;three"}, 0, {L"one", L"two;with;semicolons", L"three"}, 3, 0},
      // A new day's file starts again at 1: nothing is taken, and the next answer is taken whole.
      {{L"1;new day"}, 0, {L"one", L"two;with;semicolons", L"three"}, -1, 0},
      {{L"1;new day", L"2;more"}, 0, {L"one", L"two;with;semicolons", L"three", L"new day", L"more"}, 2, 1},
      {{L"3;after clear"}, 1, {L"after clear"}, 3, 1},
      // An empty answer counts as number 0, below 3.
      {{}, 0, {L"after clear"}, -1, 0},
      {{}, 0, {L"after clear"}, 0, 0},
  };
  CConsoleLogData log;
  EXPECT_EQ(-1, log.GetLastNumber());
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    CStringList answer;
    Fill(answer, s.answer);
    log.Merge(&answer, s.clear);
    EXPECT_EQ(s.lines, Lines(log));
    EXPECT_EQ(s.last, log.GetLastNumber());
    EXPECT_EQ(s.flag, log.TakeNewLinesFlag());
    // The flag is cleared by taking it: an immediate second take gives 0.
    EXPECT_EQ(0, log.TakeNewLinesFlag());
  }
  // A null answer with the clear flag set leaves the count at the one line kept before.
  log.Merge(nullptr, 1);
  EXPECT_EQ(1, log.GetLineCount());
}

TEST(ConsoleLog, The3501stLinePushesOutTheOldest) {
  std::vector<std::wstring> lines;
  // One line more than the 3500-line limit, so the first line must be dropped.
  for (int i = 1; i <= 3501; ++i) lines.push_back(std::to_wstring(i) + L";line " + std::to_wstring(i));
  CStringList answer;
  Fill(answer, lines);
  CConsoleLogData log;
  log.Merge(&answer, 0);
  ASSERT_EQ(3500, log.GetLineCount());
  EXPECT_EQ(L"line 2", std::wstring(log.GetHead().GetString()));
  EXPECT_EQ(L"line 3501", std::wstring(log.GetTail().GetString()));
  EXPECT_EQ(3501, log.GetLastNumber());

  // The copy takes the lines, the last number and the untaken new-lines flag. Reset then empties
  // only the copy.
  CConsoleLogData copy(log);
  EXPECT_EQ(Lines(log), Lines(copy));
  EXPECT_EQ(3501, copy.GetLastNumber());
  EXPECT_EQ(1, copy.TakeNewLinesFlag());
  copy.Reset();
  EXPECT_EQ(0, copy.GetLineCount());
  EXPECT_EQ(-1, copy.GetLastNumber());
  EXPECT_EQ(0, copy.TakeNewLinesFlag());
  EXPECT_EQ(3500, log.GetLineCount());
}

}  // namespace
