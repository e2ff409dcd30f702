// Renaming the sender's X-Envelope-To fields in a BDAT body; see the header.
#include "receiveservice/smtp/amEnvelopeFieldRenamer.h"

#include <cctype>
#include <cstring>

namespace {

const char kFieldName[] = "x-envelope-to";
constexpr size_t kFieldNameLength = sizeof kFieldName - 1;

// Whether `held` (a line start) is still a case-blind beginning of the field name.
bool StillPrefix(const std::string& held) {
  if (held.size() > kFieldNameLength) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(held[i])) != kFieldName[i]) return false;
  }
  return true;
}

}  // namespace

void amEnvelopeFieldRenamer::Process(const char* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    if (m_bHeaderEnded) {
      out.append(data + i, length - i);
      return;
    }
    const char c = data[i];
    if (m_bLineStart) {
      Decide(c, out);
      continue;
    }
    out += c;
    if (c == '\n') m_bLineStart = true;
  }
}

void amEnvelopeFieldRenamer::Decide(char c, std::string& out) {
  m_Held += c;
  // An empty line (CR LF or a bare LF) ends the header section.
  if (m_Held == "\r") return;
  if (m_Held == "\r\n" || m_Held == "\n") {
    out += m_Held;
    m_Held.clear();
    m_bHeaderEnded = true;
    return;
  }
  if (StillPrefix(m_Held)) return;
  const bool named = m_Held.size() == kFieldNameLength + 1 && StillPrefix(m_Held.substr(0, kFieldNameLength)) &&
                     std::strchr(": \t", c) != nullptr;
  if (named) {
    out.append(m_Held, 0, 2);
    out += "Old-";
    out.append(m_Held, 2, std::string::npos);
  } else {
    out += m_Held;
  }
  m_Held.clear();
  m_bLineStart = c == '\n';
}

void amEnvelopeFieldRenamer::Flush(std::string& out) {
  out += m_Held;
  m_Held.clear();
}
