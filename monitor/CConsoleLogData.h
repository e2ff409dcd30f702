// The console log lines of one service as the console keeps them between polls: the lines, the highest
// line number taken so far (-1 before any) and whether new lines came since the console last looked.
#pragma once

#include "platform/afx/AfxList.h"

class CConsoleLogData : public CStringList {
 public:
  static constexpr INT_PTR kMaxLines = 3500;

  CConsoleLogData();
  CConsoleLogData(const CConsoleLogData& other);
  CConsoleLogData& operator=(const CConsoleLogData& other);
  ~CConsoleLogData() override;

  // Takes the lines of an answer, each "N;text": the text of every line numbered above the highest number
  // taken is appended, the oldest lines go while more than kMaxLines remain. The highest number becomes the
  // last line's number, or -1 when that is lower than before (the service started a new file), so the next
  // answer is taken whole; an empty answer counts as number 0. With `clear` the lines are dropped first.
  void Merge(const CStringList* lines, int clear);
  // The new-lines flag, cleared.
  int TakeNewLinesFlag();
  INT_PTR GetLineCount() const { return GetCount(); }
  int GetLastNumber() const { return m_nLastNumber; }
  void Reset();

 private:
  int m_nLastNumber = -1;
  int m_bNewLines = 0;
};
