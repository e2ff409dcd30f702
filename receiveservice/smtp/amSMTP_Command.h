// The base of every SMTP command object: one command line's arguments and the command's bit id. A command
// object lives for one line; what it reads and changes lives in the connection, its guards, the parser data
// and the session's configuration snapshot. Also the helpers that the parser and several commands share.
#pragma once

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>

#include "family/bytebuf/BufferEx.h"
#include "receiveservice/smtp/amSMTP_Response.h"

class EmailAddress;
class amReceiveSocketConnection;
class amSMTP_CommandParserData;

class amSMTP_Command {
 public:
  // Command ids: bit flags used by the parser's sequence check.
  static constexpr uint32_t kHELO = 0x1;
  static constexpr uint32_t kEHLO = 0x2;
  static constexpr uint32_t kMAIL = 0x4;
  static constexpr uint32_t kRCPT = 0x8;
  static constexpr uint32_t kDATA = 0x10;
  static constexpr uint32_t kRSET = 0x20;
  static constexpr uint32_t kVRFY = 0x200;
  static constexpr uint32_t kHELP = 0x800;
  static constexpr uint32_t kNOOP = 0x1000;
  static constexpr uint32_t kQUIT = 0x2000;
  static constexpr uint32_t kERROR = 0x400000;
  static constexpr uint32_t kAUTH = 0x800000;
  static constexpr uint32_t kBDAT = 0x1000000;
  static constexpr uint32_t kSTARTTLS = 0x2000000;

  amSMTP_Command();
  virtual ~amSMTP_Command();
  amSMTP_Command(const amSMTP_Command&) = delete;
  amSMTP_Command& operator=(const amSMTP_Command&) = delete;

  virtual uint32_t GetCommandId() = 0;
  // Runs the command; the reply is the caller's; null means no reply now.
  virtual std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) = 0;

  // Takes the source's content over and leaves it empty.
  void SetArguments(CBufferEx<char>& source);
  CBufferEx<char>& GetArguments() { return arguments; }
  // MAIL, RCPT and RSET: the line assembly goes on with the next buffered line.
  bool IsPipelineCommand();
  // The text of the command for traces; empty (and an assertion trace) for HELP, ERROR and STARTTLS.
  void GetCommandText(CBufferEx<char>& out);

  // The verbs accepted anywhere: HELO, EHLO, RSET, VRFY, HELP, NOOP, QUIT and the unknown command.
  static uint32_t BaseCommandMask();
  // "HELO", "MAIL FROM", ...; empty for 0, "INVALID" for an id without a name in the logs (STARTTLS included).
  static std::wstring GetCommandName(uint32_t id);
  // "<keyword>:<value>" of MAIL and RCPT: on success null and `text` holds the value; else 501 "Syntax error".
  static std::unique_ptr<amSMTP_Response> ParseKeywordArgument(CBufferEx<char>& text, const char* keyword,
                                                               amSMTP_CommandParserData& parserData);
  // The value of MAIL or RCPT with a byte above 127: 553 "Address must be ASCII" (SMTPUTF8 is not offered,
  // and nothing 8-bit may reach the envelope lines); null otherwise.
  static std::unique_ptr<amSMTP_Response> CheckAscii(const CBufferEx<char>& value);
  // 555 "Unsupported parameter" when `address` carries an ESMTP parameter whose keyword (in any case) is not
  // one of `known`; null otherwise.
  static std::unique_ptr<amSMTP_Response> CheckParameters(const EmailAddress& address,
                                                          std::initializer_list<const wchar_t*> known);

 protected:
  CBufferEx<char> arguments;
};
