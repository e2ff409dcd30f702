// How a run shows its message boxes and gets its answers. The main dialog shows them on the screen; the
// command line (`hotfix_setup --install|--rollback [--yes]`) writes them to stderr and the log and answers a
// question Yes only when --yes was given. The run does not own the prompt.
#pragma once

#include <string>

#include "platform/ui/UiConstants.h"
#include "platform/win/WinTypes.h"

class HotfixLog;

class HotfixPrompt {
 public:
  virtual ~HotfixPrompt() = default;
  // type: MB_OK or MB_YESNO with an icon flag, as MessageBox takes it. Returns IDOK, IDYES or IDNO.
  virtual int Show(HotfixLog& log, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
};

class ConsolePrompt : public HotfixPrompt {
 public:
  explicit ConsolePrompt(bool answerYes) : m_bAnswerYes(answerYes) {}
  // "caption: text" on stderr and "Message box" : caption : text in the log, then the answer.
  int Show(HotfixLog& log, const std::wstring& text, const std::wstring& caption, UINT type) override;

 private:
  bool m_bAnswerYes;
};
