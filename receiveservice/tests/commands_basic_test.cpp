// The command registry and the command base helpers; HELO, EHLO, RSET, NOOP, QUIT, VRFY, HELP and the
// unknown command.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandFactory.h"
#include "receiveservice/smtp/amSMTP_Command_HELP.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;

struct VerbCase {
  const char* verb;
  uint32_t id;
};

// CreateCommand returns an object for every text, and anything that is not exactly a registered
// verb gives kERROR: a longer word, a trailing colon or the empty string.
TEST(CommandRegistry, VerbsMatchIgnoringCaseButExactly) {
  const VerbCase cases[] = {
      {"QUIT", amSMTP_Command::kQUIT}, {"quit", amSMTP_Command::kQUIT},    {"QuIt", amSMTP_Command::kQUIT},
      {"QUITX", amSMTP_Command::kERROR}, {"MAIL:", amSMTP_Command::kERROR}, {"", amSMTP_Command::kERROR},
      {"helo", amSMTP_Command::kHELO}, {"EHLO", amSMTP_Command::kEHLO},    {"Mail", amSMTP_Command::kMAIL},
      {"rcpt", amSMTP_Command::kRCPT}, {"DATA", amSMTP_Command::kDATA},    {"rset", amSMTP_Command::kRSET},
      {"VRFY", amSMTP_Command::kVRFY}, {"help", amSMTP_Command::kHELP},    {"NOOP", amSMTP_Command::kNOOP},
      {"STARTTLS2", amSMTP_Command::kERROR},
  };
  const amSMTP_CommandFactory& registry = amSMTP_CommandFactory::Instance();
  for (const VerbCase& c : cases) {
    std::unique_ptr<amSMTP_Command> command = registry.CreateCommand(c.verb);
    ASSERT_NE(command, nullptr) << c.verb;
    EXPECT_EQ(command->GetCommandId(), c.id) << c.verb;
  }
  // Unknown verbs are answered from a read-only lookup: nothing is added.
  const size_t verbs = registry.GetVerbCount();
  registry.CreateCommand("nosuchverb");
  EXPECT_EQ(registry.GetVerbCount(), verbs);
  EXPECT_FALSE(registry.IsRegistered("nosuchverb"));
}

// Names are wide strings; id 0 gives an empty name, kSTARTTLS gives INVALID just as the bare value
// 0x40 does, and MAIL and RCPT carry FROM and TO in their names.
TEST(CommandNames, NamesIdsAndThePipelineCommands) {
  EXPECT_EQ(amSMTP_Command::GetCommandName(0), L"");
  EXPECT_EQ(amSMTP_Command::GetCommandName(amSMTP_Command::kSTARTTLS), L"INVALID");
  EXPECT_EQ(amSMTP_Command::GetCommandName(0x40), L"INVALID");
  EXPECT_EQ(amSMTP_Command::GetCommandName(amSMTP_Command::kMAIL), L"MAIL FROM");
  EXPECT_EQ(amSMTP_Command::GetCommandName(amSMTP_Command::kRCPT), L"RCPT TO");
  EXPECT_EQ(amSMTP_Command::GetCommandName(amSMTP_Command::kERROR), L"ERROR");
  EXPECT_EQ(amSMTP_Command::BaseCommandMask(), 0x403A23u);
  // Of the verbs tried, only MAIL, RCPT and RSET report themselves as pipeline commands; the
  // unknown verb x, which yields the kERROR command, does not.
  for (const char* verb : {"mail", "rcpt", "rset"}) {
    EXPECT_TRUE(amSMTP_CommandFactory::Instance().CreateCommand(verb)->IsPipelineCommand()) << verb;
  }
  for (const char* verb : {"helo", "ehlo", "data", "noop", "quit", "help", "vrfy", "x"}) {
    EXPECT_FALSE(amSMTP_CommandFactory::Instance().CreateCommand(verb)->IsPipelineCommand()) << verb;
  }
}

struct TextCase {
  const char* verb;
  const char* arguments;
  const char* text;
};

TEST(CommandNames, CommandTextsForTraces) {
  const TextCase cases[] = {
      {"helo", "", "HELO"},
      {"ehlo", "client.example", "EHLO client.example"},
      {"mail", "FROM:<a@b>", "MAIL FROM: FROM:<a@b>"},
      {"rcpt", "TO:<c@d>", "RCPT TO: TO:<c@d>"},
      {"data", "ignored", "DATA"},
      {"vrfy", "someone", "VRFY someone"},
      {"help", "mail", ""},
      {"bogus", "x", ""},
  };
  for (const TextCase& c : cases) {
    std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(c.verb);
    // SetArguments takes over the buffer's content and leaves the caller's buffer empty.
    CBufferEx<char> arguments(c.arguments);
    command->SetArguments(arguments);
    EXPECT_TRUE(arguments.IsEmpty());
    // Starting from "stale" shows GetCommandText replaces the buffer; MAIL and RCPT put their
    // prefix before the whole argument, so FROM: appears twice, DATA drops its argument, and HELP
    // and the unknown command give empty text.
    CBufferEx<char> out("stale");
    command->GetCommandText(out);
    EXPECT_STREQ(out.GetData(), c.text) << c.verb;
  }
}

struct KeywordCase {
  const char* arguments;
  const char* keyword;
  const char* value;  // null: 501 "Syntax error"
};

// On success ParseKeywordArgument returns null and rewrites the text in place to what follows the
// colon; otherwise it returns a 501 reply.
TEST(KeywordArgument, PathAfterTheColonOrSyntaxError) {
  const KeywordCase cases[] = {
      {"FROM:<postmaster@example.com>", "from", "<postmaster@example.com>"},
      {"from:<a@b> BODY=8BITMIME", "from", "<a@b> BODY=8BITMIME"},
      {"FROM :<a@b>", "from", "<a@b>"},
      {" \tFROM:  <a@b>  \r\n", "from", "<a@b>"},
      {"FROM:\t<a@b>", "from", "\t<a@b>"},
      {"FROM:", "from", ""},
      {"TO:<c@d>", "to", "<c@d>"},
      {"FROM<a@b>", "from", nullptr},
      {"TO:<a@b>", "from", nullptr},
      {"FROMX:<a@b>", "from", nullptr},
      {"", "from", nullptr},
      {"FROM", "from", nullptr},
  };
  OfflineSession session;
  // Blanks and tabs before the keyword, blanks before the colon, spaces after it and trailing
  // spaces with CRLF are dropped, but a tab right after the colon stays, as in "\t<a@b>"; the
  // keyword matches in any case and must be followed by the colon.
  for (const KeywordCase& c : cases) {
    CBufferEx<char> text(c.arguments);
    std::unique_ptr<amSMTP_Response> reply = amSMTP_Command::ParseKeywordArgument(text, c.keyword, session.Data());
    if (c.value == nullptr) {
      ASSERT_NE(reply, nullptr) << c.arguments;
      EXPECT_EQ(sessiontest::Wire(*reply), "501 Syntax error\r\n");
    } else {
      EXPECT_EQ(reply, nullptr) << c.arguments;
      EXPECT_STREQ(text.GetData(), c.value) << c.arguments;
    }
  }
}

struct HelpCase {
  const char* line;
  const char* reply;
};

// A known topic, in any case, gives its own lines ending in "End of <topic> info"; no topic, an
// unknown one and HELP itself all give the command list.
TEST(HelpCommand, TopicTextsEndWithTheTopicName) {
  const HelpCase cases[] = {
      {"HELP MAIL\r\n", "214-MAIL FROM:<sender>\r\n214-Specify sender. Only used once.\r\n214 End of MAIL info\r\n"},
      {"help quit\r\n", "214-QUIT\r\n214-Session Terminated.\r\n214 End of QUIT info\r\n"},
      {"HELP\r\n",
       "214-Commands:\r\n214-HELO EHLO MAIL RCPT DATA RSET NOOP QUIT\r\n214-For more info use 'HELP <topic>'.\r\n"
       "214 End of HELP info\r\n"},
      {"HELP xyz\r\n",
       "214-Commands:\r\n214-HELO EHLO MAIL RCPT DATA RSET NOOP QUIT\r\n214-For more info use 'HELP <topic>'.\r\n"
       "214 End of HELP info\r\n"},
      {"HELP help\r\n",
       "214-Commands:\r\n214-HELO EHLO MAIL RCPT DATA RSET NOOP QUIT\r\n214-For more info use 'HELP <topic>'.\r\n"
       "214 End of HELP info\r\n"},
      {"HELP data\r\n",
       "214-DATA\r\n214-The mail message follows, terminated by a .{CR/LF}.\r\n214-     DATA{CR/LF}\r\n"
       "214-     Message{CR/LF}\r\n214-     .{CR/LF}\r\n214 End of DATA info\r\n"},
  };
  for (const HelpCase& c : cases) {
    OfflineSession session;
    EXPECT_EQ(session.Feed(c.line), c.reply) << c.line;
  }
}

struct FixedCase {
  const char* line;
  const char* reply;
};

TEST(SimpleCommands, FixedReplies) {
  const FixedCase cases[] = {
      {"NOOP anything\r\n", "250 OK\r\n"},
      {"VRFY <postmaster@example.com>\r\n", "502 This function has not been implemented yet\r\n"},
      {"VRFY\r\n", "502 This function has not been implemented yet\r\n"},
      {"XYZZY\r\n", "500 Command not recognized\r\n"},
      {"QUIT\r\n", "221 closing connection. Goodbye!\r\n[close]"},
  };
  // NOOP ignores its argument, VRFY answers 502 with or without one, and [close] after the 221
  // marks the session closing the connection.
  for (const FixedCase& c : cases) {
    OfflineSession session;
    EXPECT_EQ(session.Feed(c.line), c.reply) << c.line;
  }
  // A separate session checks that QUIT also sets m_bDone.
  OfflineSession session;
  session.Feed("QUIT\r\n");
  EXPECT_EQ(session.Data().m_bDone, 1);
}

struct HeloCase {
  const wchar_t* peer;
  const char* line;
  const char* reply;
  const wchar_t* helloName;  // as recorded by the guard
};

TEST(HeloCommand, GreetingTextDependsOnTheNameAndThePeer) {
  // With lookups off the unknown peer's name is "Unknown".
  const HeloCase cases[] = {
      {L"127.0.0.2", "HELO client.example\r\n", "250 mx.test Hello Unknown, ready to receive from  - client.example\r\n",
       L"client.example"},
      {L"127.0.0.2", "HELO unknown\r\n", "250 mx.test Hello unknown, pleased to meet you\r\n", L"unknown"},
      {L"127.0.0.2", "HELO\r\n", "250 mx.test Hello Unknown, anonymous identity received\r\n", L""},
      {L"127.0.0.1", "HELO client.example\r\n", "250 mx.test Hello client.example, pleased to meet you\r\n", L""},
  };
  for (const HeloCase& c : cases) {
    OfflineSession session(MakeSnapshot(), c.peer);
    session.Data().helloFlags = 0x3;
    session.Data().transactionClosed = 1;
    // For the unknown peer a real name is quoted after "ready to receive from", the name "unknown"
    // is echoed in the greeting, and no name gives the anonymous text; the trusted peer's name is
    // echoed but not recorded in the guard.
    EXPECT_EQ(session.Feed(c.line), c.reply) << c.line;
    EXPECT_EQ(session.Connection().GetGuard().getHelloName(), c.helloName) << c.line;
    const bool unknown = std::wstring(c.peer) != L"127.0.0.1";
    // Only an unknown peer's HELO starts a greeted session; a trusted peer's changes nothing.
    EXPECT_EQ(session.Data().helloFlags, unknown ? 0 : 0x3) << c.line;
    // A greeting opens no transaction: a session that ends after it is not incomplete.
    EXPECT_EQ(session.Data().transactionClosed, 1) << c.line;
  }
}

TEST(EhloCommand, ExtensionsFollowTheConfiguration) {
  auto snapshot = MakeSnapshot();
  snapshot->config.setIsMaxFileSizeLimited(true);
  snapshot->config.setMaxMessageSize(10);
  OfflineSession session(snapshot);
  session.Data().helloFlags = 0x2;
  const std::string reply = session.Feed("EHLO client.example extra words\r\n");
  // The configured 10 is advertised as 10240000, as 7 gives 7168000 further down: the value times
  // 1024000; the guard records only the first word after EHLO, and helloFlags goes from 0x2 to
  // 0x3.
  EXPECT_EQ(reply, "250-mx.test\r\n250-SIZE 10240000\r\n250-PIPELINING\r\n250-CHUNKING\r\n250 8BITMIME\r\n");
  EXPECT_EQ(session.Connection().GetGuard().getHelloName(), L"client.example");
  EXPECT_EQ(session.Data().helloFlags, 0x3);
  EXPECT_EQ(session.Data().transactionClosed, 1);

  auto plain = MakeSnapshot();
  plain->config.setIsMaxFileSizeLimited(false);
  plain->config.setIsPipeliningEnabled(false);
  plain->config.setIsChunkingEnabled(false);
  OfflineSession bare(plain);
  // PIPELINING and CHUNKING appear above without being set, so MakeSnapshot's configuration has
  // them on; with them and the size limit off only the server name and 8BITMIME remain.
  EXPECT_EQ(bare.Feed("EHLO x\r\n"), "250-mx.test\r\n250 8BITMIME\r\n");
}

TEST(EhloCommand, EveryExtensionInItsPlaceAndStartTlsOnlyWhereOffered) {
  auto snapshot = MakeSnapshot();
  snapshot->config.setIsChunkingEnabled(true);
  snapshot->config.setIsTLSEnabled(true);
  snapshot->config.setIsAuthEnabled(true);
  snapshot->config.setIsAuthLoginEnabled(true);
  snapshot->config.setAuthenticatedUsers(std::vector<AuthenticatedUser>(1));
  // TLS availability is set through ReceiveServiceState rather than the snapshot, so it outlasts
  // the session and is switched off again at the end.
  ReceiveServiceState::SetTLSAvailable(true);
  struct Case {
    bool offered;
    bool tlsActive;
    const char* starttls;
  } cases[] = {{true, false, "250-STARTTLS\r\n"}, {false, false, ""}, {true, true, ""}};
  // STARTTLS is listed only when offered and TLS is not yet active, between CHUNKING and 8BITMIME;
  // AUTH is listed twice, with "=" and with a space.
  for (const Case& c : cases) {
    OfflineSession session(snapshot);
    session.Data().startTlsOffered = c.offered;
    session.Data().tlsActive = c.tlsActive;
    EXPECT_EQ(session.Feed("EHLO x\r\n"), std::string("250-mx.test\r\n250-PIPELINING\r\n250-CHUNKING\r\n") + c.starttls +
                                              "250-8BITMIME\r\n250-AUTH=LOGIN PLAIN CRAM-MD5\r\n"
                                              "250 AUTH LOGIN PLAIN CRAM-MD5\r\n");
  }
  ReceiveServiceState::SetTLSAvailable(false);
}

// The EHLO keywords in the order the reply lists them, each with the switches that put it there.
struct EhloSwitches {
  // Field order matches the bit numbers used to fill them: sizeLimited is bit 0, cram bit 11.
  bool sizeLimited, pipelining, chunking;
  bool tlsOffered, tlsAvailable, tlsActive, certificateInvalid;
  bool users, auth, login, plain, cram;
};

// Joins the enabled mechanisms with single spaces in the order LOGIN, PLAIN, CRAM-MD5; login and
// cram on give "LOGIN CRAM-MD5", none gives an empty string.
std::string AuthList(const EhloSwitches& s) {
  std::string list;
  for (const auto& [on, name] : {std::pair{s.login, "LOGIN"}, {s.plain, "PLAIN"}, {s.cram, "CRAM-MD5"}}) {
    if (on) list += (list.empty() ? "" : " ") + std::string(name);
  }
  return list;
}

// One reply line: whether the switches list it, and its text.
struct EhloKeyword {
  bool (*listed)(const EhloSwitches&);
  std::string (*line)(const EhloSwitches&);
};

// Rows follow the reply's order; STARTTLS needs four switches together, and both AUTH lines need
// users and auth.
const EhloKeyword kEhloKeywords[] = {
    {[](const EhloSwitches&) { return true; }, [](const EhloSwitches&) { return std::string("mx.test"); }},
    {[](const EhloSwitches& s) { return s.sizeLimited; }, [](const EhloSwitches&) { return std::string("SIZE 7168000"); }},
    {[](const EhloSwitches& s) { return s.pipelining; }, [](const EhloSwitches&) { return std::string("PIPELINING"); }},
    {[](const EhloSwitches& s) { return s.chunking; }, [](const EhloSwitches&) { return std::string("CHUNKING"); }},
    {[](const EhloSwitches& s) { return s.tlsOffered && s.tlsAvailable && !s.tlsActive && !s.certificateInvalid; },
     [](const EhloSwitches&) { return std::string("STARTTLS"); }},
    {[](const EhloSwitches&) { return true; }, [](const EhloSwitches&) { return std::string("8BITMIME"); }},
    {[](const EhloSwitches& s) { return s.users && s.auth; }, [](const EhloSwitches& s) { return "AUTH=" + AuthList(s); }},
    {[](const EhloSwitches& s) { return s.users && s.auth; }, [](const EhloSwitches& s) { return "AUTH " + AuthList(s); }},
};

// The multi-line 250 the keyword table gives for `s`.
std::string ExpectedEhlo(const EhloSwitches& s) {
  std::vector<std::string> lines;
  for (const EhloKeyword& keyword : kEhloKeywords) {
    if (keyword.listed(s)) lines.push_back(keyword.line(s));
  }
  std::string reply;
  // Every line but the last has a hyphen after 250, so two lines give "250-mx.test\r\n250
  // 8BITMIME\r\n".
  for (size_t i = 0; i < lines.size(); ++i) reply += (i + 1 < lines.size() ? "250-" : "250 ") + lines[i] + "\r\n";
  return reply;
}

TEST(EhloCommand, ReplyFollowsTheKeywordTableForEveryCombinationOfSwitches) {
  // Every combination of the first seven switches with all AUTH switches on, and every combination of the
  // five AUTH switches with the others on: the table's lines depend on no switch of the other group.
  std::vector<unsigned> combinations;
  // Bits 7 to 11 are users, auth, login, plain and cram, so 0xF80 turns all five on and 0x7F the
  // first seven; 128 plus 32 combinations run.
  for (unsigned bits = 0; bits < (1u << 7); ++bits) combinations.push_back(bits | 0xF80u);
  for (unsigned bits = 0; bits < (1u << 5); ++bits) combinations.push_back(0x7Fu | bits << 7);
  for (unsigned bits : combinations) {
    auto on = [bits](int i) { return (bits >> i & 1u) != 0; };
    // Bit i goes to the i-th field in declaration order.
    const EhloSwitches s{on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8), on(9), on(10), on(11)};
    auto snapshot = MakeSnapshot();
    ReceiveServiceConfig& config = snapshot->config;
    config.setIsMaxFileSizeLimited(s.sizeLimited);
    config.setMaxMessageSize(7);
    config.setIsPipeliningEnabled(s.pipelining);
    config.setIsChunkingEnabled(s.chunking);
    // Two default users count as having users, an empty list as none.
    config.setAuthenticatedUsers(s.users ? std::vector<AuthenticatedUser>(2) : std::vector<AuthenticatedUser>());
    config.setIsAuthEnabled(s.auth);
    config.setIsAuthLoginEnabled(s.login);
    config.setIsAuthPlainEnabled(s.plain);
    config.setIsAuthCRAMMD5Enabled(s.cram);
    // certificateInvalid is set on the snapshot itself, not in its configuration.
    snapshot->certificateInvalid = s.certificateInvalid ? 1 : 0;
    ReceiveServiceState::SetTLSAvailable(s.tlsAvailable);
    OfflineSession session(snapshot);
    session.Data().startTlsOffered = s.tlsOffered;
    session.Data().tlsActive = s.tlsActive;
    ASSERT_EQ(session.Feed("EHLO x\r\n"), ExpectedEhlo(s)) << "switches " << bits;
  }
  ReceiveServiceState::SetTLSAvailable(false);
}

TEST(RsetCommand, EndsTheTransactionAndKeepsTheEhloFlag) {
  OfflineSession session;
  amSMTP_CommandParserData& data = session.Data();
  data.helloFlags = 0x3;
  data.mailAccepted = 1;
  data.senderAddress = "<a@b>";
  data.recipientList = "<c@d>; <e@f>";
  data.transactionClosed = 0;
  data.sequenceUpdate = 0;
  // RSET empties sender, recipients and the accepted mark, closes the transaction and keeps only
  // 0x1 of helloFlags.
  EXPECT_EQ(session.Feed("RSET\r\n"), "250 Reset State\r\n");
  EXPECT_EQ(data.helloFlags, 0x1);
  EXPECT_EQ(data.mailAccepted, 0u);
  EXPECT_TRUE(data.senderAddress.IsEmpty());
  EXPECT_TRUE(data.recipientList.IsEmpty());
  EXPECT_EQ(data.transactionClosed, 1);
  EXPECT_EQ(data.sequenceUpdate, 1);
}

TEST(RsetCommand, MessageLimitPerConnectionEndsTheSession) {
  auto snapshot = MakeSnapshot();
  snapshot->config.setIsMaxMessagesPerConnectionEnabled(true);
  snapshot->config.setMaxMessagesPerConnection(3);
  OfflineSession session(snapshot);
  // Only RSETs are sent, yet with the limit at 3 the third is answered with 421 and the connection
  // is closed.
  EXPECT_EQ(session.Feed("RSET\r\n"), "250 Reset State\r\n");
  EXPECT_EQ(session.Feed("RSET\r\n"), "250 Reset State\r\n");
  EXPECT_EQ(session.Feed("RSET\r\n"),
            "421 Terminating connection as maximum allowed messages have been received.\r\n[close]");
}

}  // namespace
