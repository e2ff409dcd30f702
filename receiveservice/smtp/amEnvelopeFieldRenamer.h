// Renames every "X-Envelope-To" field of a message's own header section to "X-Old-Envelope-To" in a body
// that arrives in pieces without dot-stuffing (BDAT chunks), so that only the service's own envelope line
// carries that name. A line start that may still become such a field name is held back until the next piece
// decides it; Flush gives it up at the end of the message.
#pragma once

#include <string>

class amEnvelopeFieldRenamer {
 public:
  // Appends the bytes of `length` from `data`, renamed, to `out`.
  void Process(const char* data, size_t length, std::string& out);
  // Appends what is held back.
  void Flush(std::string& out);
  bool IsHeaderEnded() const { return m_bHeaderEnded; }

 private:
  void Decide(char c, std::string& out);

  bool m_bLineStart = true;
  bool m_bHeaderEnded = false;
  std::string m_Held;
};
