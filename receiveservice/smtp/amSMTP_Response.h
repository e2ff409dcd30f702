// One SMTP reply of the receive service: a code, a text that may span several lines, and a close mark that
// tells the send-response state to end the session (or enter quit-only mode) once the reply is written; a
// hang-up mark ends the connection after it whatever the code.
// The text is turned into wire form once, on first use: every line "code-text\r\n" but the last, which is
// "code text\r\n".
#pragma once

#include <list>
#include <memory>

#include "family/bytebuf/BufferEx.h"

class amSMTP_Response {
 public:
  // Ready wire bytes, taken as they are.
  amSMTP_Response(int code, const char* bytes, unsigned length);
  // printf-style 8-bit format with up to three text arguments (null ones are not read unless the format asks);
  // formatted on first use.
  amSMTP_Response(const char* format, int code, const char* a1, const char* a2, const char* a3);
  // A ready text; formatted at once. Trailing line feeds are dropped, "\n" separates lines.
  amSMTP_Response(const CBufferEx<char>& text, int code);
  // joinTexts: one multi-line reply of both texts (both must still be unformatted) with the first's code;
  // otherwise the two wire forms one after the other. The close and hang-up marks are kept when either has them.
  amSMTP_Response(amSMTP_Response& first, amSMTP_Response& second, bool joinTexts);
  virtual ~amSMTP_Response();
  amSMTP_Response(const amSMTP_Response&) = delete;
  amSMTP_Response& operator=(const amSMTP_Response&) = delete;

  int GetCode() const { return code; }
  bool IsClose() const { return close; }
  // There is no way to clear it.
  void SetClose() { close = true; }
  // The connection goes once the reply is written, even for a code that would leave only QUIT (implies the
  // close mark).
  bool IsHangUp() const { return hangUp; }
  void SetHangUp() { close = hangUp = true; }
  // The wire bytes (zero-terminated) and their count; both format first when needed.
  const char* GetBuffer();
  unsigned GetLength();
  // Turns `text` into wire form; runs once.
  void Format();
  bool IsFormatted() const { return m_bFormatted; }
  const CBufferEx<char>& GetText() const { return text; }

 private:
  friend class amSMTP_ResponseFactory;
  // A reply made of these wire bytes, with no text.
  void SetWire(const char* bytes, unsigned length);
  void WriteLines(const CBufferEx<char>& lines);

  int code;
  std::unique_ptr<char[]> wire;
  unsigned wireLength;
  bool close;
  bool hangUp = false;
  CBufferEx<char> text;
  bool m_bFormatted;
};

// Replies waiting to be sent, in order; the list owns them.
using amSMTP_ResponseList = std::list<std::unique_ptr<amSMTP_Response>>;
