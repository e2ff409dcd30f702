// Sender authentication of one session's message, as MAIL and the true-source check run it: the check
// through amEmailAuthManager with the session's context adapter, and what a passing check leaves behind.
#pragma once

#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"

class amReceiveSocketConnection;

struct SessionAuthOutcome {
  int passed = 1;  // 0: the sender failed a check whose action refuses
  int code = 0;
  CBufferEx<char> replyText;
  CString logText;
  CString deniedText;
  std::vector<CBufferEx<char>> headerLines;
};

// Runs the check of `stage` (amEmailAuthManager::Stage) with the session's configuration.
SessionAuthOutcome AuthenticateSession(amReceiveSocketConnection& conn, int stage);
// For a passing check: its header lines go with the message, and a logged result gets its log record and
// denied-connection record (kind 7).
void KeepPassedAuthentication(amReceiveSocketConnection& conn, SessionAuthOutcome& outcome);
