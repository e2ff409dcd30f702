// The categories and severities of service log records, named once for every writer. A log object keeps a record
// when its mask shares a bit with the record's category, so these values are what the console's log levels are
// made of and must not change. The severity is only printed in the record.
#pragma once

#include "platform/win/WinTypes.h"

namespace LogCategory {
inline constexpr UINT kIdle = 0x4;               // a session idle too long
inline constexpr UINT kRefusal = 0xC;            // refused connections, senders and logins, harvest attempts
inline constexpr UINT kService = 0xF;            // the service's own events, a session's failures, denied recipients
inline constexpr UINT kMessage = 0x10;           // a message received
inline constexpr UINT kCommand = 0x17;           // the session's commands as they come
inline constexpr UINT kReply = 0x22;             // the session's replies
inline constexpr UINT kSessionWarning = 0x24;    // incomplete sessions, and refusals only noted
inline constexpr UINT kCommandError = 0x27;      // commands out of place or unknown, and deny-list releases
inline constexpr UINT kMessageDetail = 0x40;     // a message received, at the most detailed level
inline constexpr UINT kProtectedDomain = 0x47;   // mail from the local host in a protected domain
inline constexpr UINT kSyntaxError = 0x127;      // a command's arguments that do not parse
inline constexpr UINT kHelp = 0x207;             // HELP
inline constexpr UINT kMimeLetterError = 0x200007;  // the message library's errors
inline constexpr UINT kMimeLetterInfo = 0x800007;   // and its other records
inline constexpr UINT kDeniedConnection = 0x04000000;  // the structured denied-connection records
inline constexpr UINT kReceiveLog = 0x10000000;        // the structured received-message records
}  // namespace LogCategory

namespace LogSeverity {
inline constexpr UINT kNormal = 2;
inline constexpr UINT kDetail = 3;  // the session's step-by-step records
}  // namespace LogSeverity
