// The answer to "replace this duplicate?" during one list import: Yes and No hold for one line, Yes to
// all and No to all for the rest of the file. The question itself is asked by the caller's function
// (the four-way box on a page, a script in tests).
#pragma once

#include <functional>

#include "platform/afx/CString.h"

class ImportDuplicateAnswer {
 public:
  enum Choice { NONE = 0, YES = 1, YES_TO_ALL = 2, NO = 3, NO_TO_ALL = 4 };
  // Shows the question and returns the choice; NONE when it was closed without one.
  using Asker = std::function<int(const CString& question)>;

  explicit ImportDuplicateAnswer(Asker ask) : m_ask(std::move(ask)) {}

  // Whether the duplicate is replaced. Asks unless a "to all" answer was given; a question closed
  // without an answer keeps the entry, as No does.
  bool Replace(const CString& question);
  int LastChoice() const { return m_choice; }

 private:
  Asker m_ask;
  int m_choice = NONE;
};
