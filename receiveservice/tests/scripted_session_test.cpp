// Whole sessions over the scripted connection: the real states from the greeting to the queued file, where a
// reply's own write decides what follows (quit-only after a closing 5xx), where the message file cannot be
// made, and where pipelined commands follow a reply that ends the session.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/tests/ScriptedSessionTest.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using sessiontest::ScriptedConnection;

const std::string kPlainBad = "AUTH PLAIN AGFsaWNlAG5vcGU=";  // alice / nope

class ScriptedSession : public sessiontest::ScriptedSessionTest {};

TEST_F(ScriptedSession, MessageGoesFromGreetingToQueuedFileWithEveryWriteCutShort) {
  for (uint32_t cut : {0u, 1u, 3u}) {
    std::unique_ptr<ScriptedConnection> conn = Open();
    conn->SetCompletionCut(cut);
    EXPECT_EQ(Codes(Exchange(*conn, "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\n")),
              "250 250 250 354 ")
        << cut;
    EXPECT_EQ(Exchange(*conn, "Subject: s\r\n\r\n..one\r\n.\r\nQUIT\r\n"), "250 OK\r\n221 closing connection. Goodbye!\r\n")
        << cut;
    EXPECT_TRUE(conn->IsClosed());
    conn.reset();
    const std::vector<std::string> queued = txtest::FilesIn(m_Queue);
    ASSERT_EQ(queued.size(), 1u) << cut;
    const std::string file = txtest::ReadFile(m_Queue + queued[0]);
    EXPECT_EQ(file.rfind("From <s@example.org> ", 0), 0u) << cut;
    EXPECT_NE(file.find("X-Envelope-To: <a@example.com>\r\n"), std::string::npos) << cut;
    const std::string body = "\r\nSubject: s\r\n\r\n.one\r\n";
    ASSERT_GT(file.size(), body.size());
    EXPECT_EQ(file.substr(file.size() - body.size()), body) << cut;
    txtest::EmptyFolder(m_Queue);
    EXPECT_TRUE(txtest::FilesIn(m_Receive + "tmp").empty()) << cut;
  }
}

TEST_F(ScriptedSession, ClosingFiveHundredLeavesOnlyQuit) {
  // Three failed AUTHs from an unknown peer end in 534; once it is written, only QUIT is answered normally.
  const struct {
    const char* next;
    const char* reply;
  } cases[] = {
      {"QUIT\r\n", "221 closing connection. Goodbye!\r\n"},
      {"NOOP\r\n", "421 Bad Sequence of Commands\r\n"},
      {"MAIL FROM:<s@example.org>\r\n", "421 Bad Sequence of Commands\r\n"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ScriptedConnection> conn = Open();
    Exchange(*conn, "EHLO c\r\n");
    Exchange(*conn, kPlainBad + "\r\n");
    Exchange(*conn, kPlainBad + "\r\n");
    EXPECT_EQ(Exchange(*conn, kPlainBad + "\r\n"), "534 Maximum AUTH attempts exceeded\r\n");
    EXPECT_FALSE(conn->IsClosed()) << "a 5xx that closes leaves the session open for QUIT";
    EXPECT_TRUE(conn->IsQuitOnly());
    EXPECT_EQ(Exchange(*conn, c.next), c.reply) << c.next;
    EXPECT_TRUE(conn->IsClosed()) << c.next;
  }
}

TEST_F(ScriptedSession, MessageFileThatCannotBeMadeGets452AndTheSessionGoesOn) {
  // The received folder is a plain file: neither the temporary folder nor the file can be made.
  const std::string blocker = txtest::Root() + "/not-a-folder";
  std::ofstream(blocker) << "x";
  Publish([&](amSMTP_ServerConfig& snapshot) { snapshot.config.setRecievedPath(amwin::FromUtf8(blocker + "/")); });
  std::unique_ptr<ScriptedConnection> conn = Open();
  EXPECT_EQ(Codes(Exchange(*conn, "HELO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\n")),
            "250 250 250 ");
  EXPECT_EQ(Exchange(*conn, "DATA\r\n"), "452 Can't open a temporary file for your message.\r\n");
  EXPECT_FALSE(conn->IsClosed());
  EXPECT_EQ(Codes(Exchange(*conn, "RSET\r\nQUIT\r\n")), "250 221 ");
  EXPECT_TRUE(conn->IsClosed());
  conn.reset();
  EXPECT_TRUE(txtest::FilesIn(m_Queue).empty());
  ::unlink(blocker.c_str());
}

TEST_F(ScriptedSession, RepliesAreTheSameWhetherPipelinedLinesComeTogetherOrOneByteAtATime) {
  const struct {
    const char* name;
    int maxMessages;  // 0: no limit
    std::string script;
    const char* codes;  // of the replies after the greeting
    bool dropInvalidSequence = false;
    const char* byteCodes = nullptr;  // when bytes one at a time give other replies; null: the same
  } cases[] = {
      // The 421 ends the session: the RCPT after it is never answered.
      {"closing reply in a batch", 1,
       "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nx\r\n.\r\n"
       "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\n",
       "250 250 250 354 250 421 "},
      // A closing 421 batched behind a 503 ends the session as the 421 alone does: the QUIT after it is never
      // answered, as it would be in QUIT-only mode.
      {"closing 421 behind a 503", 1,
       "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nx\r\n.\r\n"
       "RCPT TO:<a@example.com>\r\nMAIL FROM:<s@example.org>\r\nQUIT\r\n",
       "250 250 250 354 250 503 421 "},
      // What was buffered behind an overlong line goes with it: the NOOP and RSET that came in the same read
      // are dropped unanswered; sent a byte at a time they come after it and are answered. (Buffered together
      // behind a message: the body's reads are larger than a command line's.)
      {"overlong line in a batch", 0,
       "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nx\r\n.\r\nNOOP " +
           std::string(600, 'x') + "\r\nNOOP\r\nRSET\r\n",
       "250 250 250 354 250 500 ", false, "250 250 250 354 250 500 250 250 "},
      // A line one byte too long fills the first read but for its LF: it is refused before its end comes,
      // and the NOOP that came with that end in the same write goes with the line.
      {"overlong line first in a write", 0, "NOOP " + std::string(508, 'x') + "\r\nNOOP\r\n", "500 ", false,
       "500 250 "},
      // The exchange ends with the 535 for the password line, whatever that line looks like; the RCPT after
      // it is a command again.
      {"AUTH exchange in a batch", 0,
       "EHLO c\r\nAUTH LOGIN\r\nYWxpY2U=\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\n",
       "250 334 334 535 503 "},
      // A 503 that drops the session, batched behind a 501: the session ends as after the 503 alone, not in
      // QUIT-only mode as after a closing 501.
      {"dropping 503 behind another reply", 0,
       "EHLO c\r\nMAIL FROM:<bad\r\nRCPT TO:<a@example.com>\r\nQUIT\r\n", "250 501 503 ", true},
  };
  for (const auto& c : cases) {
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsMaxMessagesPerConnectionEnabled(c.maxMessages != 0);
      snapshot.config.setMaxMessagesPerConnection(c.maxMessages);
      snapshot.replySwitches = std::make_shared<amSMTP_ReplySwitches>(0, c.dropInvalidSequence);
    });
    std::string replies[2];
    for (int byByte = 0; byByte < 2; ++byByte) {
      std::unique_ptr<ScriptedConnection> conn = Open();
      const size_t greeting = conn->Wire().size();
      if (byByte == 0) {
        conn->Feed(c.script);
      } else {
        for (char byte : c.script) conn->Feed(std::string(1, byte));
      }
      replies[byByte] = conn->Wire().substr(greeting);
      conn->Hangup();
    }
    EXPECT_EQ(Codes(replies[0]), c.codes) << c.name;
    if (c.byteCodes != nullptr) {
      EXPECT_EQ(Codes(replies[1]), c.byteCodes) << c.name;
    } else {
      EXPECT_EQ(replies[0], replies[1]) << c.name;
    }
    txtest::EmptyFolder(m_Queue);
  }
}

TEST_F(ScriptedSession, ASessionKeepsTheConfigurationItStartedWithThroughAReload) {
  std::unique_ptr<ScriptedConnection> early = Open();
  Publish([](amSMTP_ServerConfig& snapshot) {
    snapshot.serverName = "later.test";
    snapshot.config.setIsAuthEnabled(false);
  });
  std::unique_ptr<ScriptedConnection> late = Connect("127.0.0.2");
  EXPECT_EQ(late->Wire().substr(0, 15), "220 later.test ");
  const std::string plain = "AUTH PLAIN AGFsaWNlAFNlY3JldA==\r\n";  // alice, Secret
  EXPECT_EQ(Exchange(*early, "EHLO c\r\n").substr(0, 13), "250-mx.test\r\n");
  EXPECT_EQ(Codes(Exchange(*early, plain)), "235 ");
  EXPECT_EQ(Exchange(*late, "EHLO c\r\n").substr(0, 16), "250-later.test\r\n");
  EXPECT_EQ(Codes(Exchange(*late, plain)), "504 ");
  early->Hangup();
  late->Hangup();
}

TEST_F(ScriptedSession, ChunkedMessageGivenUpLeavesNothingAndTheNextOneIsWhole) {
  // A transaction reset after a first chunk: that message is gone, file and all, and the next one is queued
  // with its own bytes only.
  for (const char* reset : {"RSET\r\n", "HELO c\r\n", "EHLO c\r\n", "MAIL FROM:<t@example.org>\r\n"}) {
    Publish([](amSMTP_ServerConfig& snapshot) { snapshot.config.setIsChunkingEnabled(true); });
    std::unique_ptr<ScriptedConnection> conn = Open();
    EXPECT_EQ(Codes(Exchange(*conn, "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\n"
                                    "BDAT 6\r\nfirst\n")),
              "250 250 250 250 ")
        << reset;
    Exchange(*conn, reset);
    EXPECT_EQ(Codes(Exchange(*conn, "EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<b@example.com>\r\n"
                                    "BDAT 7 LAST\r\nsecond\n")),
              "250 250 250 250 ")
        << reset;
    EXPECT_EQ(Codes(Exchange(*conn, "QUIT\r\n")), "221 ") << reset;
    conn.reset();
    const std::vector<std::string> queued = txtest::FilesIn(m_Queue);
    ASSERT_EQ(queued.size(), 1u) << reset;
    const std::string file = txtest::ReadFile(m_Queue + queued[0]);
    EXPECT_EQ(file.find("first"), std::string::npos) << reset;
    EXPECT_EQ(file.substr(file.size() - 9), "\r\nsecond\n") << reset;
    EXPECT_TRUE(txtest::FilesIn(m_Receive + "tmp").empty()) << reset;
    txtest::EmptyFolder(m_Queue);
  }
}

TEST_F(ScriptedSession, StartTlsIsOfferedOnThePlainPortOnly) {
  ReceiveServiceState::SetTLSAvailable(true);
  const struct {
    uint16_t port;
    bool tls;
    bool smtps;
    bool offered;
  } cases[] = {
      {25, true, true, true},     // the plain port beside the implicit-TLS one
      {465, true, true, false},   // the implicit-TLS port: the session is TLS from the start
      {465, true, false, true},   // that port number without implicit TLS is a plain port
      {25, false, false, false},  // TLS off
  };
  for (const auto& c : cases) {
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsTLSEnabled(c.tls);
      snapshot.config.setIsSMTPSEnabled(c.smtps);
      snapshot.config.setSMTPSPort(465);
    });
    ScriptedConnection conn("127.0.0.2", c.port);
    conn.Start();
    EXPECT_EQ(Exchange(conn, "EHLO c\r\n").find("250-STARTTLS\r\n") != std::string::npos, c.offered)
        << c.port << " " << c.tls << " " << c.smtps;
  }
  ReceiveServiceState::SetTLSAvailable(false);
}

TEST_F(ScriptedSession, MaliciousPeerIsGreetedWhenTheActionIsLogOnlyAndRefusedOtherwise) {
  // One session that ends without QUIT marks 127.0.0.2 as a DoS source; the next connection from it is
  // refused with 421 and closed, or, with "log only", recorded and greeted as usual.
  const struct {
    ReceiveServiceConfig::DOSAction action;
    const char* opening;
    bool closed;
  } cases[] = {
      {ReceiveServiceConfig::DOS_DENY_CONNECTIONS,
       "421 mx.test has refused your connection as your mail server has been temporarily blacklisted\r\n", true},
      {ReceiveServiceConfig::DOS_LOG_ONLY, "220 mx.test ESMTP ready at ", false},
  };
  for (const auto& c : cases) {
    ConnectionGuard::blat();
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsDOSDetectionEnabled(true);
      snapshot.config.setMaxIncompleteSessions(1);
      snapshot.config.setDOSBlockHours(1);
      snapshot.config.setDOSAction(c.action);
    });
    {
      std::unique_ptr<ScriptedConnection> first = Open();
      Exchange(*first, "EHLO c\r\n");
      first->Hangup();
    }
    ScriptedConnection second("127.0.0.2", 25);
    second.Start();
    EXPECT_EQ(second.Wire().substr(0, std::string(c.opening).size()), c.opening) << c.action;
    EXPECT_EQ(second.IsClosed(), c.closed) << c.action;
    EXPECT_EQ(second.IsGreeted(), !c.closed) << c.action;
    if (!c.closed) {
      EXPECT_EQ(Codes(Exchange(second, "EHLO c\r\nMAIL FROM:<s@example.org>\r\nQUIT\r\n")), "250 250 221 ")
          << c.action;
    }
    EXPECT_NE(second.GetDeniedMask() & (1u << 5), 0u) << "denied-connection record of kind 5, " << c.action;
  }
  ConnectionGuard::blat();
}

}  // namespace AM_UNITY_ID
}  // namespace

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

TEST_F(ScriptedSession, ConfiguredGreetingTextGivesOneReplyLinePerLine) {
  const struct {
    const wchar_t* text;
    std::vector<std::string> after;  // the lines after the first, which carries the name and date
  } cases[] = {
      {L"Welcome to the gateway\r\nNo spam please", {"220-Welcome to the gateway", "220 No spam please"}},
      {L"One line", {"220 One line"}},
      {L"Bare\nline feed\r\n", {"220-Bare", "220 line feed"}},
  };
  for (const auto& c : cases) {
    Publish([&](amSMTP_ServerConfig& snapshot) { snapshot.config.setGreetingText(c.text); });
    ScriptedConnection conn("127.0.0.2", 25);
    conn.Start();
    std::vector<std::string> lines;
    const std::string wire = conn.Wire();
    for (size_t start = 0, end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(wire.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), c.after.size() + 1) << wire;
    EXPECT_EQ(lines[0].rfind("220-mx.test - ready at ", 0), 0u) << wire;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.after) << wire;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
