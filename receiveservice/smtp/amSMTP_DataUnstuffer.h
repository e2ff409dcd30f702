// The byte walk of a DATA body: removes the SMTP dot-stuffing, finds the end-of-data line and renames every
// "X-Envelope-To" field of the sender's header section to "X-Old-Envelope-To", so that only the service's
// own envelope line carries that name. The body begins as if after CR LF: a "." line or a ".." line right
// after 354 is treated like any other line start. Sequences cut by the end of the input are left unconsumed
// and decided when more bytes arrive.
#pragma once

#include <cstddef>
#include <string>

class amSMTP_DataUnstuffer {
 public:
  // Walks `input` and appends the message bytes to `out`. Returns how many input bytes were consumed;
  // bytes after the end-of-data line are not consumed. `removed` counts the dropped stuffing dots and the
  // "." CR LF of the end.
  size_t Process(const char* input, size_t length, std::string& out, size_t& removed);

  // The "." CR LF line has been consumed; the message ends with the CR LF in front of it.
  bool IsEndSeen() const { return m_bEndSeen; }
  // The empty line that ends the message's own header section has been passed.
  bool IsHeaderEnded() const { return m_bHeaderEnded; }

 private:
  // At a line start inside the header: how many leading bytes name an X-Envelope-To field (0 when the line
  // is no such field), or npos when the input ends before that can be told.
  static size_t EnvelopeFieldNameLength(const char* p, size_t available);

  bool m_bLineStart = true;
  bool m_bHeaderEnded = false;
  bool m_bEndSeen = false;
};
