// The one table of the SMTP verbs the receive service knows. Each row says what the verb is (its name, its
// command class, its id), where in a session it is accepted and where it leads, and how pipelining, logs,
// traces and HELP treat it. The command registry, the sequence check, the command names and HELP read it, so
// a new verb is its command class and one row in the table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

template <class Base>
class AbstractFactory;
class amReceiveSocketConnection;
class amSMTP_Command;
class amSMTP_CommandParserData;

class amSMTP_VerbTable {
 public:
  // The points of a session that decide which verbs it accepts next: bits, so that a row names all of its own.
  enum Stage : uint32_t {
    kUnchanged = 0,        // as where a verb leads: the verbs accepted stay as they were
    kStarted = 0x1,        // nothing said yet, or after QUIT or STARTTLS
    kGreeted = 0x2,        // after HELO, or once a transaction ended
    kExtended = 0x4,       // after EHLO, with STARTTLS on offer
    kExtendedNoTls = 0x8,  // after EHLO, STARTTLS no longer on offer
    kSender = 0x10,        // a sender accepted
    kRecipients = 0x20,    // a recipient accepted
    kChunks = 0x40,        // a BDAT chunk short of the last
    kAnyStage = 0x7F,
  };
  // What of a command's arguments its trace text shows.
  enum class Shown { kNothing, kIfAny, kAlways };

  struct Verb {
    const char* name;  // lower case, as matched after lower-casing; null for the unknown command
    uint32_t id;       // the command class's GetCommandId: a bit of its own
    std::unique_ptr<AbstractFactory<amSMTP_Command>> (*maker)();
    uint32_t acceptedIn;  // the stages
    // The stage once the verb ran (with the session's sequence updates on).
    uint32_t (*leadsTo)(amReceiveSocketConnection& conn, const amSMTP_CommandParserData& data);
    bool pipelined;          // the line assembly goes on with the next buffered line
    const wchar_t* logName;  // in the bad-sequence log; null: "INVALID"
    const char* traceText;   // null: none (and an assertion trace)
    Shown traceArguments;    // appended to traceText; kIfAny puts a blank between
    bool listedInHelp;       // in HELP's list of commands
    const char* helpText;    // HELP's text for the verb as topic; null: the general text
  };

  // Every row, the unknown command's last.
  static std::span<const Verb> Verbs();
  // The row of the command id; null for an id no row has.
  static const Verb* Find(uint32_t id);
  // The row of every verb no other row names.
  static const Verb& Unknown();
  // The ids of the verbs accepted in any of the stages.
  static uint32_t AcceptedIn(uint32_t stages);
};
