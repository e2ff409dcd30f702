// The command-line assembly, the sequence check and the parser's state bookkeeping, driven without a socket.
#include <gtest/gtest.h>

#include <string>

#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandFactory.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::OfflineSession;

// "NOOP " padded with 'x' to `length` bytes.
std::string NoopLine(size_t length) { return "NOOP " + std::string(length - 5, 'x'); }

TEST(LineAssembly, LineLimitIs512BytesWithoutTheLineEnd) {
  OfflineSession session;
  EXPECT_EQ(session.Feed(NoopLine(512) + "\r\n"), "250 OK\r\n");
  EXPECT_EQ(session.Input(), "");
  // One byte more: 500, and every line buffered behind it is dropped unanswered.
  EXPECT_EQ(session.Feed(NoopLine(513) + "\r\nNOOP\r\nQUIT\r\n"), "500 SMTP Command string is overlength\r\n");
  EXPECT_EQ(session.Input(), "");
  EXPECT_EQ(session.Feed(""), "");
  // So are they behind an overlong line that follows pipelined commands; the replies before it stay.
  EXPECT_EQ(session.Feed("RSET\r\n" + NoopLine(600) + "\r\nRSET\r\n"),
            "250 Reset State\r\n500 SMTP Command string is overlength\r\n");
  EXPECT_EQ(session.Input(), "");
  // The session goes on.
  EXPECT_EQ(session.Feed("NOOP\r\n"), "250 OK\r\n");
}

TEST(LineAssembly, UnendedOverlongInputIsDroppedAsItComesAndRefusedAtItsEnd) {
  OfflineSession session;
  // A full line and its CR may still end well.
  EXPECT_EQ(session.Feed(NoopLine(512) + "\r"), "");
  EXPECT_EQ(session.Feed("\n"), "250 OK\r\n");
  // More than that can only be overlong: dropped as it comes, not buffered without bound.
  EXPECT_EQ(session.Feed(std::string(514, 'a')), "");
  EXPECT_EQ(session.Input(), "");
  EXPECT_EQ(session.Feed(std::string(100000, 'b')), "");
  EXPECT_EQ(session.Input(), "");
  // Its end brings the refusal. The tail of that line is not taken for a command, and what came in with its
  // end goes with it, as behind an overlong line that arrives whole: nothing had answered the line yet.
  EXPECT_EQ(session.Feed("QUIT tail\r\nNOOP\r\n"), "500 SMTP Command string is overlength\r\n");
  EXPECT_EQ(session.Input(), "");
  EXPECT_EQ(session.Feed("NOOP\r\n"), "250 OK\r\n");
  // The skipped line ends at its CR LF, as lines do, even when the two come apart or a bare LF comes first.
  EXPECT_EQ(session.Feed(std::string(600, 'c') + "\r"), "");
  EXPECT_EQ(session.Feed("\nNOOP\r\n"), "500 SMTP Command string is overlength\r\n");
  EXPECT_EQ(session.Feed("NOOP\r\n"), "250 OK\r\n");
  // An overlong line that arrives whole, its end and all, takes what was buffered behind it along.
  EXPECT_EQ(session.Feed(std::string(600, 'd') + "\nQUIT\r\nNOOP\r\n"), "500 SMTP Command string is overlength\r\n");
  EXPECT_EQ(session.Feed(""), "");
  EXPECT_EQ(session.Feed("NOOP\r\n"), "250 OK\r\n");
  // Replies collected before the line began go out at once; the line's own refusal waits for its end.
  EXPECT_EQ(session.Feed("RSET\r\n" + std::string(600, 'e')), "250 Reset State\r\n");
  EXPECT_EQ(session.Feed("\r\n"), "500 SMTP Command string is overlength\r\n");
}

TEST(LineAssembly, PartialLinesWaitForTheirEnd) {
  OfflineSession session;
  EXPECT_EQ(session.Feed("NO"), "");
  EXPECT_EQ(session.Feed("OP\r"), "");
  EXPECT_EQ(session.Input(), "NOOP\r");
  EXPECT_EQ(session.Feed("\n"), "250 OK\r\n");
}

TEST(LineAssembly, VerbEndsAtTheFirstBlankAndIsTrimmed) {
  OfflineSession session;
  // The verb is what comes before the first blank, so a leading blank leaves an empty verb.
  EXPECT_EQ(session.Feed("  help mail\r\n"), "500 Command not recognized\r\n");
  EXPECT_EQ(session.Feed("\thelp mail\r\n").substr(0, 9), "214-MAIL ");
  EXPECT_EQ(session.Data().currentLine, L"\thelp mail");
  // An empty line is the unknown command.
  EXPECT_EQ(session.Feed("\r\n"), "500 Command not recognized\r\n");
}

TEST(LineAssembly, PipelinedCommandsAnswerInOneReplyAndOthersWaitForIt) {
  OfflineSession session;
  // RSETs run in one pass; NOOP waits until their combined reply has been written.
  EXPECT_EQ(session.Feed("RSET\r\nRSET\r\nNOOP\r\nQUIT\r\n"), "250 Reset State\r\n250 Reset State\r\n");
  EXPECT_EQ(session.Input(), "NOOP\r\nQUIT\r\n");
  // A command that is no pipeline command ends the pass after itself.
  EXPECT_EQ(session.Feed(""), "250 OK\r\n");
  EXPECT_EQ(session.Input(), "QUIT\r\n");
}

TEST(LineAssembly, WithoutPipeliningEachCommandIsAnsweredAlone) {
  auto snapshot = sessiontest::MakeSnapshot();
  snapshot->config.setIsPipeliningEnabled(false);
  OfflineSession session(snapshot);
  EXPECT_EQ(session.Feed("RSET\r\nRSET\r\n"), "250 Reset State\r\n");
  EXPECT_EQ(session.Input(), "RSET\r\n");
}

struct SequenceCase {
  const char* lines;     // sent in one pass each, separated by '|'
  const char* lastReply; // the reply to the last one
};

TEST(SequenceCheck, CommandsOutOfOrderGet503) {
  const SequenceCase cases[] = {
      {"DATA\r\n", "503 Bad Sequence of Commands\r\n"},
      {"EHLO x\r\n|DATA\r\n", "503 Bad Sequence of Commands\r\n"},
      {"RCPT TO:<a@b>\r\n", "503 Bad Sequence of Commands\r\n"},
      {"HELO x\r\n|RCPT TO:<a@b>\r\n", "503 Bad Sequence of Commands\r\n"},
      {"MAIL FROM:<a@b>\r\n", "503 Bad Sequence of Commands\r\n"},
      {"HELO x\r\n|QUIT\r\n", "221 closing connection. Goodbye!\r\n[close]"},
      {"EHLO x\r\n|RSET\r\n|NOOP\r\n", "250 OK\r\n"},
  };
  for (const SequenceCase& c : cases) {
    OfflineSession session;
    std::string last;
    std::string lines = c.lines;
    size_t start = 0;
    while (start <= lines.size()) {
      const size_t bar = lines.find('|', start);
      const std::string line = lines.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      last = session.Feed(line);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_EQ(last, c.lastReply) << c.lines;
  }
}

struct MaskCase {
  const char* verb;
  uint32_t allowedAfter;
};

TEST(SequenceCheck, AllowedCommandsAfterEachCommand) {
  const uint32_t base = amSMTP_Command::BaseCommandMask();
  const MaskCase cases[] = {
      {"helo", base | amSMTP_Command::kMAIL},
      {"ehlo", base | amSMTP_Command::kMAIL | amSMTP_Command::kAUTH | amSMTP_Command::kSTARTTLS},
      {"rset", base | amSMTP_Command::kMAIL},
      {"quit", base},
      {"noop", 0x12345},  // unchanged
      {"vrfy", 0x12345},
      {"help", 0x12345},
  };
  for (const MaskCase& c : cases) {
    OfflineSession session;
    amSMTP_CommandParser_State_WaitForCommand state(&session.Parser());
    std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(c.verb);
    session.Data().allowedCommands = 0x12345;
    state.UpdateSequence(session.Connection(), *command);
    EXPECT_EQ(session.Data().allowedCommands, c.allowedAfter) << c.verb;
  }
  // After STARTTLS has run, EHLO no longer allows it; with sequence updates off nothing changes.
  OfflineSession session;
  amSMTP_CommandParser_State_WaitForCommand state(&session.Parser());
  std::unique_ptr<amSMTP_Command> ehlo = amSMTP_CommandFactory::Instance().CreateCommand("ehlo");
  session.Data().tlsActive = true;
  state.UpdateSequence(session.Connection(), *ehlo);
  EXPECT_EQ(session.Data().allowedCommands, base | amSMTP_Command::kMAIL | amSMTP_Command::kAUTH);
  session.Data().allowedCommands = 0x7;
  session.Data().sequenceUpdate = 0;
  state.UpdateSequence(session.Connection(), *ehlo);
  EXPECT_EQ(session.Data().allowedCommands, 0x7u);
}

TEST(SequenceCheck, QuitOnlyModeAnswersEverythingButQuitWith421) {
  OfflineSession session;
  session.Connection().SetQuitOnly(true);
  EXPECT_EQ(session.Feed("NOOP\r\n"), "421 Bad Sequence of Commands\r\n[close]");
  EXPECT_EQ(session.Feed("EHLO x\r\n"), "421 Bad Sequence of Commands\r\n[close]");
  EXPECT_EQ(session.Feed("QUIT\r\n"), "221 closing connection. Goodbye!\r\n[close]");
}

TEST(SequenceCheck, CleanEndMarkSurvivesOnly221Replies) {
  OfflineSession session;
  session.Data().endedCleanly = 1;
  session.Feed("QUIT\r\n");
  EXPECT_EQ(session.Data().endedCleanly, 1);
  session.Feed("NOOP\r\n");
  EXPECT_EQ(session.Data().endedCleanly, 0);
}

TEST(ParserStates, SecondNextStateIsDroppedAndTheFirstKept) {
  OfflineSession session;
  amSMTP_CommandParser& parser = session.Parser();
  EXPECT_EQ(parser.GetStateId(), 0);
  auto first = std::make_unique<amSMTP_CommandParser_State_WaitForCommand>(&parser);
  amSMTP_CommandParser_State* kept = first.get();
  parser.SetNextState(std::move(first));
  parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_SendResponse>(
      &parser, amSMTP_ResponseFactory::Instance().Create(250, "x")));
  std::unique_ptr<amSMTP_CommandParser_State> taken = parser.TakeNextState();
  EXPECT_EQ(taken.get(), kept);
  EXPECT_EQ(parser.TakeNextState(), nullptr);
}

TEST(ParserStates, ReplyQueueIsFirstInFirstOut) {
  OfflineSession session;
  amSMTP_CommandParser& parser = session.Parser();
  EXPECT_FALSE(parser.HasReplies());
  EXPECT_EQ(parser.PopReply(), nullptr);
  parser.QueueReply(amSMTP_ResponseFactory::Instance().Create(250, "one"));
  parser.QueueReply(amSMTP_ResponseFactory::Instance().Create(251, "two"));
  EXPECT_EQ(parser.PopReply()->GetCode(), 250);
  EXPECT_EQ(parser.PopReply()->GetCode(), 251);
  EXPECT_FALSE(parser.HasReplies());
}

TEST(ParserData, TransactionResetAndTheResetAfterTls) {
  OfflineSession session;
  amSMTP_CommandParserData& data = session.Data();
  EXPECT_EQ(data.allowedCommands, amSMTP_Command::BaseCommandMask());
  EXPECT_EQ(data.lastReplyCode, 200);
  EXPECT_EQ(data.transactionClosed, 1);
  data.mailAccepted = 1;
  data.lastChunk = 1;
  data.messageOctets = 77;
  data.endedCleanly = 1;
  data.extraEnvelopeLines.emplace_back("Received-SPF: pass");
  data.helloFlags = 3;
  data.allowedCommands = 0xFFFF;
  data.ResetTransaction();
  EXPECT_EQ(data.mailAccepted, 0u);
  EXPECT_EQ(data.lastChunk, 0);
  EXPECT_EQ(data.messageOctets, 0u);
  EXPECT_EQ(data.endedCleanly, 0);
  EXPECT_TRUE(data.extraEnvelopeLines.empty());
  EXPECT_EQ(data.helloFlags, 3);
  EXPECT_EQ(data.allowedCommands, 0xFFFFu);
  data.ResetAfterTls();
  EXPECT_EQ(data.helloFlags, 0);
  EXPECT_EQ(data.allowedCommands, amSMTP_Command::BaseCommandMask());
}

TEST(ParserBase, SessionNumbersAreConsecutive) {
  OfflineSession first;
  OfflineSession second;
  EXPECT_EQ(second.Parser().GetSessionNumber(), first.Parser().GetSessionNumber() + 1);
}

}  // namespace
