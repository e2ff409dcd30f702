// The verbs of the receive service, one row each.
#include "receiveservice/smtp/amSMTP_VerbTable.h"

#include "receiveservice/smtp/AbstractFactory.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_Command_AUTH.h"
#include "receiveservice/smtp/amSMTP_Command_BDAT.h"
#include "receiveservice/smtp/amSMTP_Command_DATA.h"
#include "receiveservice/smtp/amSMTP_Command_EHLO.h"
#include "receiveservice/smtp/amSMTP_Command_ERROR.h"
#include "receiveservice/smtp/amSMTP_Command_HELO.h"
#include "receiveservice/smtp/amSMTP_Command_HELP.h"
#include "receiveservice/smtp/amSMTP_Command_MAIL.h"
#include "receiveservice/smtp/amSMTP_Command_NOOP.h"
#include "receiveservice/smtp/amSMTP_Command_QUIT.h"
#include "receiveservice/smtp/amSMTP_Command_RCPT.h"
#include "receiveservice/smtp/amSMTP_Command_RSET.h"
#include "receiveservice/smtp/amSMTP_Command_STARTTLS.h"
#include "receiveservice/smtp/amSMTP_Command_VRFY.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

namespace {

using T = amSMTP_VerbTable;
using Shown = amSMTP_VerbTable::Shown;

// Each row's maker hands out a fresh factory that builds that row's command class, so a row can
// name it as a plain function pointer.
template <class Command>
std::unique_ptr<AbstractFactory<amSMTP_Command>> Maker() {
  return std::make_unique<factory<Command, amSMTP_Command>>();
}

// A leads-to for rows whose next stage never depends on the session: To<T::kGreeted> returns 0x2
// whatever the connection or parser data.
template <uint32_t stage>
uint32_t To(amReceiveSocketConnection&, const amSMTP_CommandParserData&) {
  return stage;
}

// EHLO on a connection already under TLS leads to kExtendedNoTls, where STARTTLS (accepted only in
// kExtended) is no longer accepted; without TLS it leads to kExtended.
uint32_t AfterEhlo(amReceiveSocketConnection&, const amSMTP_CommandParserData& data) {
  return data.tlsActive ? T::kExtendedNoTls : T::kExtended;
}

uint32_t AfterBdat(amReceiveSocketConnection& conn, const amSMTP_CommandParserData& data) {
  // The last chunk ends the transaction, so the session returns to kGreeted.
  if (data.lastChunk != 0) return T::kGreeted;
  // A connection with no configuration counts as chunking off; a non-last chunk then leaves the
  // accepted verbs as they were.
  const bool chunking = conn.GetConfig() && conn.GetConfig()->config.isChunkingEnabled();
  return chunking ? T::kChunks : T::kUnchanged;
}

// 0x2 | 0x4 | 0x8 | 0x20 = 0x2E. kSender is not in it, so MAIL is not accepted once a sender is in
// and no recipient has followed.
constexpr uint32_t kAfterHello = T::kGreeted | T::kExtended | T::kExtendedNoTls | T::kRecipients;

// name, id, command class, accepted in, leads to, pipelined, log name, trace text and what it shows of the
// arguments, in HELP's list, HELP text.
constexpr amSMTP_VerbTable::Verb kVerbs[] = {
    {"helo", amSMTP_Command::kHELO, Maker<amSMTP_Command_HELO>, T::kAnyStage, To<T::kGreeted>, false, L"HELO", "HELO",
     Shown::kIfAny, true, "HELO <hostname>\nIdentification of your server name - may be mandatory.\n"},
    {"ehlo", amSMTP_Command::kEHLO, Maker<amSMTP_Command_EHLO>, T::kAnyStage, AfterEhlo, false, L"EHLO", "EHLO",
     Shown::kIfAny, true, "EHLO <hostname>\nIdentifies yourself, and tells me to use the ESMTP extensions.\n"},
    {"mail", amSMTP_Command::kMAIL, Maker<amSMTP_Command_MAIL>, kAfterHello, To<T::kSender>, true, L"MAIL FROM",
     "MAIL FROM: ", Shown::kAlways, true, "MAIL FROM:<sender>\nSpecify sender. Only used once.\n"},
    {"rcpt", amSMTP_Command::kRCPT, Maker<amSMTP_Command_RCPT>, T::kSender | T::kRecipients, To<T::kRecipients>, true,
     L"RCPT TO", "RCPT TO: ", Shown::kAlways, true,
     "RCPT TO:<recipient>\nSpecify receiver. Can be used a number of times.\n"},
    {"data", amSMTP_Command::kDATA, Maker<amSMTP_Command_DATA>, T::kRecipients, To<T::kGreeted>, false, L"DATA",
     "DATA", Shown::kNothing, true,
     "DATA\nThe mail message follows, terminated by a .{CR/LF}.\n     DATA{CR/LF}\n     Message{CR/LF}\n     "
     ".{CR/LF}\n"},
    {"rset", amSMTP_Command::kRSET, Maker<amSMTP_Command_RSET>, T::kAnyStage, To<T::kGreeted>, true, L"RSET", "RSET",
     Shown::kNothing, true, "RSET\nResets the current State - current connection intact.\n"},
    {"vrfy", amSMTP_Command::kVRFY, Maker<amSMTP_Command_VRFY>, T::kAnyStage, To<T::kUnchanged>, false, L"VRFY",
     "VRFY ", Shown::kAlways, false, "VRFY\nThis command is not supported.\n"},
    {"help", amSMTP_Command::kHELP, Maker<amSMTP_Command_HELP>, T::kAnyStage, To<T::kUnchanged>, false, L"HELP",
     nullptr, Shown::kNothing, false, nullptr},
    {"noop", amSMTP_Command::kNOOP, Maker<amSMTP_Command_NOOP>, T::kAnyStage, To<T::kUnchanged>, false, L"NOOP",
     "NOOP", Shown::kNothing, true, "NOOP\nNo Action\n"},
    {"quit", amSMTP_Command::kQUIT, Maker<amSMTP_Command_QUIT>, T::kAnyStage, To<T::kStarted>, false, L"QUIT", "QUIT",
     Shown::kNothing, true, "QUIT\nSession Terminated.\n"},
    {"auth", amSMTP_Command::kAUTH, Maker<amSMTP_Command_AUTH>, T::kExtended | T::kExtendedNoTls,
     To<T::kExtendedNoTls>, false,
     L"AUTH", "AUTH", Shown::kNothing, false, "AUTH\nSupport LOGIN, PLAIN, and CRAM-MD5\n"},
    {"bdat", amSMTP_Command::kBDAT, Maker<amSMTP_Command_BDAT>, T::kRecipients | T::kChunks, AfterBdat, false,
     L"BDAT", "BDAT ", Shown::kAlways, false, nullptr},
    {"starttls", amSMTP_Command::kSTARTTLS, Maker<amSMTP_Command_STARTTLS>, T::kExtended, To<T::kUnchanged>, false,
     nullptr, nullptr, Shown::kNothing, false, nullptr},
    // Every other verb: answered 500 wherever it comes.
    {nullptr, amSMTP_Command::kERROR, Maker<amSMTP_Command_ERROR>, T::kAnyStage, To<T::kUnchanged>, false, L"ERROR",
     nullptr, Shown::kNothing, false, nullptr},
};

}  // namespace

std::span<const amSMTP_VerbTable::Verb> amSMTP_VerbTable::Verbs() { return kVerbs; }

// A linear scan returning the first row with the id; ids are separate bits, so at most one row
// matches, and the unknown row is found by kERROR like any other.
const amSMTP_VerbTable::Verb* amSMTP_VerbTable::Find(uint32_t id) {
  for (const Verb& verb : kVerbs) {
    if (verb.id == id) return &verb;
  }
  return nullptr;
}

// Relies on the catch-all row being the table's last; a row added after it would be returned here
// instead.
const amSMTP_VerbTable::Verb& amSMTP_VerbTable::Unknown() { return kVerbs[std::size(kVerbs) - 1]; }

// ORs together the id of each row whose acceptedIn shares a bit with `stages`. For kSender (0x10)
// that is RCPT plus every kAnyStage row; MAIL (0x2E), DATA (0x20), AUTH (0xC), BDAT (0x60) and
// STARTTLS (0x4) drop out. kUnchanged (0) yields 0.
uint32_t amSMTP_VerbTable::AcceptedIn(uint32_t stages) {
  uint32_t ids = 0;
  for (const Verb& verb : kVerbs) {
    if ((verb.acceptedIn & stages) != 0) ids |= verb.id;
  }
  return ids;
}
