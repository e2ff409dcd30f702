// The base of the SMTP command parser: the session's input buffer (bytes received and not yet consumed), its
// transcript number, and the session transcript written to the trace log at its most detailed level.
#pragma once

#include <string>

#include "family/bytebuf/BufferEx.h"

class amSMTP_ParserBase {
 public:
  amSMTP_ParserBase();
  virtual ~amSMTP_ParserBase();
  amSMTP_ParserBase(const amSMTP_ParserBase&) = delete;
  amSMTP_ParserBase& operator=(const amSMTP_ParserBase&) = delete;

  // Appends the bytes (when count is not 0) and then always runs ParseInput.
  virtual void AddReceivedData(const char* bytes, unsigned count);
  virtual void ParseInput() = 0;

  void ClearInput() { input.SetLength(0); }
  unsigned GetPendingLength() const { return static_cast<unsigned>(input.GetLength()); }
  CBufferEx<char>& GetInput() { return input; }
  int GetSessionNumber() const { return sessionNumber; }

  // "SMTP SESSION <n> <- line" (incoming) or " -> " (a reply), only at trace level 5.
  void TraceSessionLine(const char* bytes, unsigned length, bool incoming) const;
  // "SMTP SESSION ERROR <n> <- text", only at trace level 5.
  void TraceSessionError(const std::wstring& text) const;

 protected:
  CBufferEx<char> input;

 private:
  int sessionNumber;
};
