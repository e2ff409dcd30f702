// BDAT's arguments and answers without a socket, and the renaming of the sender's envelope fields in a body
// that arrives in chunks cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "receiveservice/amEnvelopeFieldRenamer.h"
#include "receiveservice/amSMTP_Command.h"
#include "receiveservice/amSMTP_Command_BDAT.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;

TEST(BdatCommand, ArgumentsTable) {
  struct Case {
    const char* arguments;
    long long size;
    bool last;
  } cases[] = {
      {"100", 100, false},    {"100 LAST", 100, true}, {"100 last", 100, true},  {"100 Last", 100, false},
      {"  7  LAST ", 7, true}, {"0 LAST", 0, true},     {"", -1, false},         {"LAST", -1, true},
      {"abc", -1, false},     {"-5", -1, false},       {"99999999999999999999", -1, false},
      {"4294967296", 4294967296LL, false},
  };
  for (const Case& c : cases) {
    long long size = 0;
    bool last = false;
    amSMTP_Command_BDAT::ParseArguments(CBufferEx<char>(c.arguments), size, last);
    EXPECT_EQ(size, c.size) << c.arguments;
    EXPECT_EQ(last, c.last) << c.arguments;
  }
}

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
      {"no size", true, 1, 0, 0, "BDAT\r\n", "500 Command not recognized\r\n"},
      {"empty first chunk", true, 1, 0, 0, "BDAT 0 LAST\r\n", "500 Command not recognized\r\n"},
      {"empty chunk without LAST", true, 1, 0, 10, "BDAT 0\r\n", "500 Command not recognized\r\n"},
      {"greeted with HELO", true, 0, 0, 0, "BDAT 10\r\n", "503 Bad Sequence of Commands\r\n"},
  };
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
  for (const Case& c : cases) {
    for (size_t piece : {1u, 2u, 3u, 7u, 13u, 14u, 1000u}) {
      EXPECT_EQ(RenameInPieces(c.body, piece), c.expected) << c.body << " in pieces of " << piece;
    }
  }
}

}  // namespace
