// Message boxes of a run on the command line: written out, answered by the --yes switch.
#include "Tools/hotfix_setup/HotfixPrompt.h"

#include <cstdio>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "platform/win/Utf8.h"

int ConsolePrompt::Show(HotfixLog& log, const std::wstring& text, const std::wstring& caption, UINT type) {
  const bool question = (type & MB_TYPEMASK) == MB_YESNO;
  const int answer = !question ? IDOK : m_bAnswerYes ? IDYES : IDNO;
  const char* reply = !question ? "" : answer == IDYES ? " [yes]" : " [no]";
  std::fprintf(stderr, "%s: %s%s\n", amwin::ToUtf8(caption).c_str(), amwin::ToUtf8(text).c_str(), reply);
  log.Write(L"Message box", caption.c_str(), text.c_str());
  if (question) log.Write(L"Answer", answer == IDYES ? L"Yes" : L"No");
  return answer;
}
