// BDAT's arguments and answers without a socket, and the renaming of the sender's envelope fields in a body
// that arrives in chunks cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "receiveservice/smtp/amEnvelopeFieldRenamer.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_Command_BDAT.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;

// Each row gives the argument text, what ParseArguments must return, and the size and flag it must
// store; every refused row expects -1 and false, so a refusal overwrites both outputs.
TEST(BdatCommand, ArgumentsTable) {
  // RFC 3030: "BDAT" SP 1*DIGIT [SP "LAST"]; the keyword in any case.
  struct Case {
    const char* arguments;
    bool ok;
    long long size;
    bool last;
  } cases[] = {
      {"100", true, 100, false},     {"100 LAST", true, 100, true},  {"100 last", true, 100, true},
      {"100 Last", true, 100, true}, {"  7  LAST ", true, 7, true},  {"0 LAST", true, 0, true},
      {"4294967296", true, 4294967296LL, false},
      {"", false, -1, false},        {"LAST", false, -1, false},     {"abc", false, -1, false},
      {"-5", false, -1, false},      {"+10", false, -1, false},      {"1e3", false, -1, false},
      {"10LAST", false, -1, false},  {"10 junk", false, -1, false},  {"10 LASTX", false, -1, false},
      {"10 LAST x", false, -1, false}, {"10\tLAST", false, -1, false},
      {"99999999999999999999", false, -1, false},
  };
  // 4294967296 is one more than the largest 32-bit unsigned value and must still parse, while the
  // 20-digit value is more than long long holds and is refused; runs of spaces separate, a tab
  // does not.
  for (const Case& c : cases) {
    // Seeded with 0 and true, which differ from the -1 and false every refused row expects, so a
    // refusal that leaves the outputs alone fails.
    long long size = 0;
    bool last = true;
    EXPECT_EQ(amSMTP_Command_BDAT::ParseArguments(CBufferEx<char>(c.arguments), size, last), c.ok) << c.arguments;
    EXPECT_EQ(size, c.size) << c.arguments;
    EXPECT_EQ(last, c.last) << c.arguments;
  }
}

// Each row takes a session that would otherwise accept BDAT and changes one precondition; a reply
// ending in [hang up] means the connection ends after it.
TEST(BdatCommand, RefusalsBeforeAnyChunk) {
  struct Case {
    const char* name;
    bool chunking;
    int helloFlags;
    int lastChunk;
    unsigned long long messageOctets;
    const char* line;
    const char* reply;
  } cases[] = {
      {"after a LAST chunk", true, 1, 1, 10, "BDAT 10\r\n", "503 Bad Sequence of Commands\r\n"},
      {"CHUNKING off", false, 1, 0, 0, "BDAT 10\r\n", "500 Command not recognized\r\n"},
      {"no size", true, 1, 0, 0, "BDAT\r\n", "501 Syntax error\r\n[hang up]"},
      {"size and junk", true, 1, 0, 0, "BDAT 10 junk\r\n", "501 Syntax error\r\n"},
      {"size in another notation", true, 1, 0, 0, "BDAT 1e3\r\n", "501 Syntax error\r\n[hang up]"},
      {"empty first chunk", true, 1, 0, 0, "BDAT 0 LAST\r\n", "500 Command not recognized\r\n"},
      {"empty chunk without LAST", true, 1, 0, 10, "BDAT 0\r\n", "500 Command not recognized\r\n"},
      {"greeted with HELO", true, 0, 0, 0, "BDAT 10\r\n", "503 Bad Sequence of Commands\r\n"},
  };
  // In "size and junk" the size 10 can be read, so the 501 comes without a hang-up, while "1e3"
  // ends the connection just as a missing size does.
  for (const Case& c : cases) {
    auto snapshot = MakeSnapshot();
    snapshot->config.setIsChunkingEnabled(c.chunking);
    OfflineSession session(snapshot);
    session.Data().allowedCommands |= amSMTP_Command::kBDAT;
    session.Data().helloFlags = c.helloFlags;
    session.Data().lastChunk = c.lastChunk;
    session.Data().messageOctets = c.messageOctets;
    session.Data().mailAccepted = 1;
    EXPECT_EQ(session.Feed(c.line), c.reply) << c.name;
    EXPECT_FALSE(session.Parser().HasNextState()) << c.name;
  }
}

// RFC 3030: a BDAT line is followed by its chunk whatever the answer; a refused line's octets are dropped,
// never read as commands, also when they arrive after the refusal.
TEST(BdatCommand, ARefusedLineDropsItsChunk) {
  auto snapshot = MakeSnapshot();
  snapshot->config.setIsChunkingEnabled(true);
  {
    OfflineSession session(snapshot);
    session.Data().allowedCommands |= amSMTP_Command::kBDAT;
    session.Data().helloFlags = 1;
    session.Data().mailAccepted = 1;
    // The size 10 is readable, so "QUIT\r\nRSE" (9 octets) plus the "T" of the next feed are
    // dropped and only the NOOP after them is answered.
    EXPECT_EQ(session.Feed("BDAT 10 junk\r\nQUIT\r\nRSE"), "501 Syntax error\r\n");
    EXPECT_EQ(session.Feed("TNOOP\r\n"), "250 OK\r\n");
    EXPECT_EQ(session.Input(), "");
    // LASTX is refused but the 6 is read: "QUI" and then "T\r\n" make up the 6 dropped octets, so
    // the second feed gets no reply at all.
    EXPECT_EQ(session.Feed("BDAT 6 LASTX\r\nQUI"), "501 Syntax error\r\n");
    EXPECT_EQ(session.Feed("T\r\n"), "");
    EXPECT_EQ(session.Feed("NOOP\r\n"), "250 OK\r\n");
  }
  {
    // Out of sequence (no transaction): 503, and the chunk goes too.
    OfflineSession session(snapshot);
    // The 6 octets dropped are "QUIT\r\n"; the NOOP behind them is answered on the next, empty
    // feed.
    EXPECT_EQ(session.Feed("BDAT 6\r\nQUIT\r\nNOOP\r\n"), "503 Bad Sequence of Commands\r\n");
    EXPECT_EQ(session.Feed(""), "250 OK\r\n");
  }
  {
    // A refused first "BDAT 0 LAST" still marks the last chunk: no further chunk joins that message.
    OfflineSession session(snapshot);
    session.Data().allowedCommands |= amSMTP_Command::kBDAT;
    session.Data().helloFlags = 1;
    session.Data().mailAccepted = 1;
    EXPECT_EQ(session.Feed("BDAT 0 LAST\r\n"), "500 Command not recognized\r\n");
    // kBDAT is allowed again so that only the last-chunk mark stands in the way of the next BDAT.
    session.Data().allowedCommands |= amSMTP_Command::kBDAT;
    // The 503 drops the 4 octets "QUIT", leaving NOOP for the next feed.
    EXPECT_EQ(session.Feed("BDAT 4\r\nQUITNOOP\r\n"), "503 Bad Sequence of Commands\r\n");
    EXPECT_FALSE(session.Parser().HasNextState());
    EXPECT_EQ(session.Feed(""), "250 OK\r\n");
  }
}

// Without a size the chunk's end cannot be found: whatever else is wrong with the line, the connection ends
// before any of the octets behind it is read as a command.
TEST(BdatCommand, AnUnreadableSizeEndsTheConnection) {
  auto snapshot = MakeSnapshot();
  snapshot->config.setIsChunkingEnabled(true);
  // Sizes that are not plain digits, too large, empty or only the keyword; each is tried in and
  // out of a transaction, and even where the session would answer 503 the reply is 501 with a
  // hang-up.
  const char* sizes[] = {"x12", "abc", "12x", "-1", "+12", "99999999999999999999", "", "LAST", "x12 LAST"};
  for (const char* size : sizes) {
    for (const bool inTransaction : {true, false}) {
      OfflineSession session(snapshot);
      if (inTransaction) {
        session.Data().allowedCommands |= amSMTP_Command::kBDAT;
        session.Data().helloFlags = 1;
        session.Data().mailAccepted = 1;
      }
      const std::string line = std::string("BDAT ") + size + "\r\n";
      EXPECT_EQ(session.Feed(line + "NOOP\r\nQUIT\r\n"), "501 Syntax error\r\n[hang up]") << size;
      // The octets after the line stay in the input, neither skipped nor run as commands.
      EXPECT_EQ(session.Input(), "NOOP\r\nQUIT\r\n") << size;
      EXPECT_FALSE(session.Parser().HasNextState()) << size;
    }
  }
}

// Feeds the body to one renamer in consecutive pieces of at most `piece` octets, then flushes, so
// that anything the renamer still holds reaches `out`.
std::string RenameInPieces(const std::string& body, size_t piece) {
  amEnvelopeFieldRenamer renamer;
  std::string out;
  for (size_t at = 0; at < body.size(); at += piece) {
    renamer.Process(body.data() + at, std::min(piece, body.size() - at), out);
  }
  renamer.Flush(out);
  return out;
}

TEST(EnvelopeFieldRenamer, SenderFieldsInTheHeaderOnlyWhereverTheCutsFall) {
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {"X-Envelope-To: <a@b>\r\nSubject: s\r\n\r\nX-Envelope-To: body\r\n",
       "X-Old-Envelope-To: <a@b>\r\nSubject: s\r\n\r\nX-Envelope-To: body\r\n"},
      {"Subject: s\r\nx-envelope-to : <c@d>\r\n\r\n", "Subject: s\r\nx-Old-envelope-to : <c@d>\r\n\r\n"},
      {"X-Envelope-Tox: no\r\nX-Envelope-T\r\n\r\n", "X-Envelope-Tox: no\r\nX-Envelope-T\r\n\r\n"},
      {"Subject: X-Envelope-To: inside\r\n\r\n", "Subject: X-Envelope-To: inside\r\n\r\n"},
      {"\nX-Envelope-To: after a bare empty line\n", "\nX-Envelope-To: after a bare empty line\n"},
      {"X-Envel", "X-Envel"},
  };
  // Only a header field named exactly X-Envelope-To, in any case and with blanks allowed before
  // the colon, gets "Old-" after its first "X-"; text later in a line, longer or shorter names,
  // the body, and fields after a bare LF empty line stay as they are.
  for (const Case& c : cases) {
    // "X-Envelope-To" is 13 characters, so pieces of 13 end exactly at the name and pieces of 14
    // at the colon; 1 cuts everywhere and 1000 passes each body whole.
    for (size_t piece : {1u, 2u, 3u, 7u, 13u, 14u, 1000u}) {
      EXPECT_EQ(RenameInPieces(c.body, piece), c.expected) << c.body << " in pieces of " << piece;
    }
  }
}

}  // namespace
