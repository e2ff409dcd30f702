// What every verb carries with it, verb by verb: its id, whether it is pipelined, its names in logs and
// traces, its HELP text, and which verbs the session accepts after it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandFactory.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"
#include "receiveservice/smtp/AbstractFactory.h"
#include "receiveservice/smtp/amSMTP_Command_HELP.h"
#include "receiveservice/smtp/amSMTP_VerbTable.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;

using C = amSMTP_Command;

// HELO, EHLO, RSET, VRFY, HELP, NOOP, QUIT and the unknown command: accepted at any point of a session.
constexpr uint32_t kBase = C::kHELO | C::kEHLO | C::kRSET | C::kVRFY | C::kHELP | C::kNOOP | C::kQUIT | C::kERROR;
// The rows below whose verbs leave the mask alone (VRFY, HELP, NOOP, STARTTLS and the unknown
// command) expect kStart back unchanged, which tells "left as it was" apart from "set to something
// new".
constexpr uint32_t kStart = 0x12345;  // a mask no verb leads to, to see which verbs leave it alone

// One row of the first test: the expected command id and pipelining flag, the name GetCommandName
// gives for that id, the text GetCommandText writes for two argument strings, the mask
// UpdateSequence leaves, and the HELP topic text.
struct VerbProfile {
  const char* verb;
  uint32_t id;
  bool pipelined;
  const wchar_t* name;
  const char* traceWithArguments;  // for the arguments "a b"
  const char* traceWithout;
  uint32_t allowedAfter;  // from kStart, without TLS, CHUNKING on, not the last chunk
  const char* help;       // null: the general text
};

// For each row the command is built by the factory from its lower-case verb, then checked for its
// id, its pipelining flag, its name, its trace for "a b" and for "", its help text, and last the
// mask UpdateSequence leaves; each row gets a fresh offline session so no row sees another's
// state.
TEST(Verbs, EachVerbsIdNamesTracesAndTheVerbsAcceptedAfterIt) {
  // "bogus" still yields a command (ASSERT_NE below) under the id kERROR, so the factory hands out
  // the unknown command rather than null; DATA ignores its arguments, while MAIL FROM keeps a
  // trailing space when given none.
  const VerbProfile cases[] = {
      {"helo", C::kHELO, false, L"HELO", "HELO a b", "HELO", kBase | C::kMAIL,
       "HELO <hostname>\nIdentification of your server name - may be mandatory.\n"},
      {"ehlo", C::kEHLO, false, L"EHLO", "EHLO a b", "EHLO", kBase | C::kMAIL | C::kAUTH | C::kSTARTTLS,
       "EHLO <hostname>\nIdentifies yourself, and tells me to use the ESMTP extensions.\n"},
      {"mail", C::kMAIL, true, L"MAIL FROM", "MAIL FROM: a b", "MAIL FROM: ", kBase | C::kRCPT,
       "MAIL FROM:<sender>\nSpecify sender. Only used once.\n"},
      {"rcpt", C::kRCPT, true, L"RCPT TO", "RCPT TO: a b", "RCPT TO: ",
       kBase | C::kMAIL | C::kRCPT | C::kDATA | C::kBDAT,
       "RCPT TO:<recipient>\nSpecify receiver. Can be used a number of times.\n"},
      {"data", C::kDATA, false, L"DATA", "DATA", "DATA", kBase | C::kMAIL,
       "DATA\nThe mail message follows, terminated by a .{CR/LF}.\n     DATA{CR/LF}\n     Message{CR/LF}\n     "
       ".{CR/LF}\n"},
      {"rset", C::kRSET, true, L"RSET", "RSET", "RSET", kBase | C::kMAIL,
       "RSET\nResets the current State - current connection intact.\n"},
      {"vrfy", C::kVRFY, false, L"VRFY", "VRFY a b", "VRFY ", kStart, "VRFY\nThis command is not supported.\n"},
      {"help", C::kHELP, false, L"HELP", "", "", kStart, nullptr},
      {"noop", C::kNOOP, false, L"NOOP", "NOOP", "NOOP", kStart, "NOOP\nNo Action\n"},
      {"quit", C::kQUIT, false, L"QUIT", "QUIT", "QUIT", kBase, "QUIT\nSession Terminated.\n"},
      {"auth", C::kAUTH, false, L"AUTH", "AUTH", "AUTH", kBase | C::kMAIL | C::kAUTH,
       "AUTH\nSupport LOGIN, PLAIN, and CRAM-MD5\n"},
      {"bdat", C::kBDAT, false, L"BDAT", "BDAT a b", "BDAT ", kBase | C::kBDAT, nullptr},
      {"starttls", C::kSTARTTLS, false, L"INVALID", "", "", kStart, nullptr},
      {"bogus", C::kERROR, false, L"ERROR", "", "", kStart, nullptr},
  };
  // Fetched once: rows with a null help expect GetHelpText to fall back to this general text.
  const std::string general = amSMTP_Command_HELP::GetGeneralText();
  EXPECT_EQ(general, "Commands:\nHELO EHLO MAIL RCPT DATA RSET NOOP QUIT\nFor more info use 'HELP <topic>'.\n");
  for (const VerbProfile& c : cases) {
    std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(c.verb);
    ASSERT_NE(command, nullptr) << c.verb;
    EXPECT_EQ(command->GetCommandId(), c.id) << c.verb;
    EXPECT_EQ(command->IsPipelineCommand(), c.pipelined) << c.verb;
    EXPECT_EQ(amSMTP_Command::GetCommandName(c.id), c.name) << c.verb;
    // Both an argument string and an empty one, so the "with" and "without" traces are each
    // checked on the same command object.
    for (const char* arguments : {"a b", ""}) {
      CBufferEx<char> given(arguments);
      command->SetArguments(given);
      // Preloaded with "stale", so a GetCommandText that appended instead of replacing would fail
      // the exact comparison below.
      CBufferEx<char> out("stale");
      command->GetCommandText(out);
      // *arguments is non-zero only for "a b", which picks the expected trace.
      EXPECT_STREQ(out.GetData(), *arguments ? c.traceWithArguments : c.traceWithout) << c.verb;
    }
    EXPECT_EQ(amSMTP_Command_HELP::GetHelpText(c.verb), std::string(c.help ? c.help : general.c_str())) << c.verb;

    auto snapshot = MakeSnapshot();
    // Chunking is switched on before the session is built from the snapshot; TLS and lastChunk
    // keep the session's defaults.
    snapshot->config.setIsChunkingEnabled(true);
    OfflineSession session(snapshot);
    amSMTP_CommandParser_State_WaitForCommand state(&session.Parser());
    // Example: EHLO from kStart with TLS off gives kBase | MAIL | AUTH | STARTTLS, replacing
    // kStart entirely.
    session.Data().allowedCommands = kStart;
    state.UpdateSequence(session.Connection(), *command);
    EXPECT_EQ(session.Data().allowedCommands, c.allowedAfter) << c.verb;
  }
  // Ties the local kBase, which every expectation here is built from, to the set the command class
  // itself reports.
  EXPECT_EQ(amSMTP_Command::BaseCommandMask(), kBase);
}

// One UpdateSequence call: the mask before, whether TLS is active, the lastChunk value, whether
// chunking is configured, and the mask expected after.
struct SequenceCase {
  const char* verb;
  uint32_t before;
  bool tlsActive;
  int lastChunk;
  bool chunking;
  uint32_t after;
};

TEST(Verbs, TlsTheLastChunkAndChunkingDecideWhatFollowsEhloAuthAndBdat) {
  const uint32_t offered = kBase | C::kMAIL | C::kAUTH | C::kSTARTTLS;
  // With TLS active EHLO never offers STARTTLS, whatever came before; a last BDAT chunk gives
  // kBase | MAIL with chunking on or off; a non-last BDAT with chunking off leaves kStart as it
  // was; MAIL and HELO both drop STARTTLS (and HELO drops AUTH).
  const SequenceCase cases[] = {
      {"ehlo", kStart, true, 0, true, kBase | C::kMAIL | C::kAUTH},
      {"ehlo", kStart | C::kSTARTTLS, true, 0, true, kBase | C::kMAIL | C::kAUTH},
      // AUTH leads to MAIL and AUTH, STARTTLS no longer among them.
      {"auth", offered, false, 0, true, kBase | C::kMAIL | C::kAUTH},
      {"auth", kStart | C::kSTARTTLS, false, 0, true, kBase | C::kMAIL | C::kAUTH},
      {"auth", kBase | C::kMAIL | C::kAUTH, false, 0, true, kBase | C::kMAIL | C::kAUTH},
      {"auth", offered, true, 0, true, kBase | C::kMAIL | C::kAUTH},
      {"bdat", kStart, false, 1, true, kBase | C::kMAIL},
      {"bdat", kStart, false, 1, false, kBase | C::kMAIL},
      {"bdat", kStart, false, 0, false, kStart},
      {"mail", kStart | C::kSTARTTLS, false, 0, true, kBase | C::kRCPT},
      {"helo", offered, false, 0, true, kBase | C::kMAIL},
  };
  // Each case gets its own snapshot and session, so the state one case leaves never carries into
  // the next.
  for (const SequenceCase& c : cases) {
    auto snapshot = MakeSnapshot();
    snapshot->config.setIsChunkingEnabled(c.chunking);
    OfflineSession session(snapshot);
    amSMTP_CommandParser_State_WaitForCommand state(&session.Parser());
    std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(c.verb);
    session.Data().allowedCommands = c.before;
    session.Data().tlsActive = c.tlsActive;
    session.Data().lastChunk = c.lastChunk;
    state.UpdateSequence(session.Connection(), *command);
    EXPECT_EQ(session.Data().allowedCommands, c.after)
        << c.verb << " from " << std::hex << c.before << " tls " << c.tlsActive << " last " << c.lastChunk;
  }
}

// What follows each command, written out from the command-sequence rules themselves: the base set and, per
// verb, what else is accepted next; -1 where the verb leaves the accepted commands as they were.
int64_t AllowedAfterByTheRules(uint32_t id, uint32_t before, bool tls, bool chunking, bool lastChunk) {
  // Ids not listed here (VRFY, HELP, NOOP, STARTTLS, the unknown command) fall to the default and
  // keep the mask they were given.
  switch (id) {
    case C::kHELO: return kBase | C::kMAIL;
    // STARTTLS is offered only while TLS is not yet active.
    case C::kEHLO: return kBase | C::kMAIL | C::kAUTH | (tls ? 0 : C::kSTARTTLS);
    case C::kMAIL: return kBase | C::kRCPT;
    case C::kRCPT: return kBase | C::kMAIL | C::kRCPT | C::kDATA | C::kBDAT;
    // kHELO and kEHLO are already inside kBase, so this equals kBase | kMAIL, as the first test's
    // DATA row expects; the same holds for QUIT giving just kBase.
    case C::kDATA: return kBase | C::kHELO | C::kEHLO | C::kMAIL;
    case C::kRSET: return kBase | C::kMAIL;
    case C::kQUIT: return kBase | C::kHELO | C::kEHLO;
    case C::kAUTH: return kBase | C::kMAIL | C::kAUTH;
    // The last chunk is checked first, so it ends the message like DATA even with chunking off; a
    // chunk that is not the last leads only to more BDAT when chunking is on, and otherwise leaves
    // the mask untouched.
    case C::kBDAT:
      if (lastChunk) return kBase | C::kHELO | C::kEHLO | C::kMAIL;
      return chunking ? int64_t{kBase | C::kBDAT} : int64_t{before};
    default: return before;
  }
}

// An exhaustive comparison of every verb, starting mask and flag combination against
// AllowedAfterByTheRules, each run on a fresh session.
TEST(Verbs, EveryVerbFromEveryStartingPointFollowsTheSequenceRules) {
  const char* verbs[] = {"helo", "ehlo", "mail", "rcpt", "data", "rset", "vrfy",
                         "help", "noop", "quit", "auth", "bdat", "starttls", "xyzzy"};
  // Includes 0 (nothing accepted) and kStart, and masks both with and without STARTTLS, so any
  // dropping of bits shows.
  const uint32_t starts[] = {0,
                             kBase,
                             kBase | C::kMAIL,
                             kBase | C::kMAIL | C::kAUTH,
                             kBase | C::kMAIL | C::kAUTH | C::kSTARTTLS,
                             kBase | C::kRCPT,
                             kBase | C::kMAIL | C::kRCPT | C::kDATA | C::kBDAT,
                             kStart};
  int compared = 0;
  for (const char* verb : verbs) {
    for (const uint32_t before : starts) {
      // Bit 0 is TLS, bit 1 chunking and bit 2 the last chunk; for example 6 means chunking on and
      // the last chunk, with TLS off.
      for (const int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const bool tls = (flags & 1) != 0, chunking = (flags & 2) != 0, lastChunk = (flags & 4) != 0;
        auto snapshot = MakeSnapshot();
        snapshot->config.setIsChunkingEnabled(chunking);
        OfflineSession session(snapshot);
        amSMTP_CommandParser_State_WaitForCommand state(&session.Parser());
        std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(verb);
        session.Data().allowedCommands = before;
        session.Data().tlsActive = tls;
        session.Data().lastChunk = lastChunk ? 1 : 0;
        state.UpdateSequence(session.Connection(), *command);
        // The command's own reported id drives the rules, so "xyzzy" is judged as kERROR; the mask
        // is widened to match the helper's int64_t return.
        EXPECT_EQ(int64_t{session.Data().allowedCommands},
                  AllowedAfterByTheRules(command->GetCommandId(), before, tls, chunking, lastChunk))
            << verb << " from " << std::hex << before << " tls " << tls << " chunking " << chunking << " last "
            << lastChunk;
        ++compared;
      }
    }
  }
  // 14 verbs × 8 starts × 8 flag sets = 896, so a loop cut short or a table shortened by mistake
  // fails here.
  EXPECT_EQ(compared, 14 * 8 * 8);
}

// A row whose id is not its class's, or shares a bit with another, would let one verb pass as another in the
// sequence check; a name that is not lower case could never be matched.
TEST(Verbs, EveryRowMakesItsOwnCommandUnderAnIdBitOfItsOwn) {
  // Collects every row's bit; a bit that is already set when a row is reached means two rows share
  // it.
  uint32_t ids = 0;
  std::set<std::string> names;
  for (const amSMTP_VerbTable::Verb& verb : amSMTP_VerbTable::Verbs()) {
    // A nameless row is printed as "(unknown)", since a std::string cannot be built from a null
    // pointer.
    const std::string name = verb.name ? verb.name : "(unknown)";
    std::unique_ptr<amSMTP_Command> command = verb.maker()->Create();
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->GetCommandId(), verb.id) << name;
    // x & (x - 1) clears the lowest set bit, so the result is zero only for a single bit (or
    // zero): 0b0100 & 0b0011 = 0, but 0b0110 & 0b0101 = 0b0100.
    EXPECT_EQ(verb.id & (verb.id - 1), 0u) << name << " has more than one bit";
    EXPECT_EQ(ids & verb.id, 0u) << name << " shares its bit";
    ids |= verb.id;
    EXPECT_NE(verb.acceptedIn, 0u) << name << " is never accepted";
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    // Stops at once on a null name, so the nameless row skips the case check.
    for (const char* at = verb.name; at != nullptr && *at != '\0'; ++at) {
      EXPECT_FALSE(isupper(static_cast<unsigned char>(*at))) << name;
    }
    if (verb.name != nullptr) {
      EXPECT_TRUE(amSMTP_CommandFactory::Instance().IsRegistered(verb.name)) << name;
    } else {
      EXPECT_EQ(&verb, &amSMTP_VerbTable::Unknown()) << "only the unknown command's row is nameless";
    }
    // Find must return the table's own row (same address), not an equal copy.
    EXPECT_EQ(amSMTP_VerbTable::Find(verb.id), &verb) << name;
  }
  // Every named row is registered with the factory and the nameless unknown row is not, hence one
  // fewer than the table holds.
  EXPECT_EQ(amSMTP_CommandFactory::Instance().GetVerbCount(), amSMTP_VerbTable::Verbs().size() - 1);
}

}  // namespace
