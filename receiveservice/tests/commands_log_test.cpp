// The service-log entries of command lines and the basic commands, formatted from this module's message
// texts (a test bundle made of them under the test's installation root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using logtest::InstallMessageBundle;
using logtest::LogText;

TEST(CommandLog, EntriesCarryTheSessionNumberAndTheirInserts) {
  // The test needs AM_SOURCE_DIR set and stops here without it.
  ASSERT_NE(std::getenv("AM_SOURCE_DIR"), nullptr);
  InstallMessageBundle();
  LogText("commandlog", true);  // nothing of an earlier run counts
  CLogThread* log = CLogThread::Instance();
  log->AddLogObject(CLogInfo(0xFFFF, 1, L"commandlog"), L"ORDARCV");
  {
    sessiontest::OfflineSession session;
    // Every expected entry starts with R[4711], taken from this connection id.
    session.Data().connectionId = 4711;
    session.Feed("NOOP\r\n");
    session.Feed("HELO client.example\r\n");
    // RCPT right after HELO, with no MAIL, gives the bad-sequence entry naming both commands.
    session.Feed("RCPT TO:<a@b>\r\n");
    session.Feed("XYZZY now\r\n");
    session.Feed("HELP\r\n");
    session.Feed("RSET\r\n");
    CBufferEx<char> text("FROM<a@b>");
    // A keyword with no colon logs the syntax-error entry with the text and the keyword.
    amSMTP_Command::ParseKeywordArgument(text, "from", session.Data());
  }
  log->DeleteLogObjects();
  const std::string written = LogText("commandlog");
  const char* expected[] = {
      "R[4711] NOOP - NOOP",
      "R[4711] CMDNOOP Send 250",
      "R[4711] HELO: client.example",
      "R[4711] RECEIVE: Bad Sequence of commands - [HELO] -> [RCPT TO]",
      "R[4711] CMDERROR",
      "R[4711] COMMAND NOT SUPPORTED: ID 4194304",
      "R[4711] smtpSendHelp() Begin",
      "R[4711] smtpSendHelp() End",
      "R[4711] CMDRESET",
      "R[4711] SYNTAX ERROR String: FROM<a@b>  word: from",
  };
  // Each entry only has to appear somewhere in the written text; their order is not checked.
  for (const char* line : expected) EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

}  // namespace
