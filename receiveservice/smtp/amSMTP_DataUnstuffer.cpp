// The byte walk of a DATA body; see the header.
#include "receiveservice/smtp/amSMTP_DataUnstuffer.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kFieldName[] = "x-envelope-to";
constexpr size_t kFieldNameLength = sizeof(kFieldName) - 1;
constexpr size_t kMaxBlankRun = 998;

}  // namespace

size_t amSMTP_DataUnstuffer::EnvelopeFieldNameLength(const char* p, size_t available) {
  size_t i = 0;
  for (; i < kFieldNameLength; ++i) {
    if (i == available) return std::string::npos;
    if (std::tolower(static_cast<unsigned char>(p[i])) != kFieldName[i]) return 0;
  }
  // The name may be followed by blanks before its colon; anything else makes it another field. A run of
  // blanks longer than any header line is renamed without waiting for its end, so that held-back input
  // stays small.
  for (size_t j = i; j < available; ++j) {
    if (p[j] == ':' || j - i >= kMaxBlankRun) return kFieldNameLength;
    if (p[j] != ' ' && p[j] != '\t') return 0;
  }
  return std::string::npos;
}

size_t amSMTP_DataUnstuffer::Process(const char* input, size_t length, std::string& out, size_t& removed) {
  size_t i = 0;
  while (i < length && !m_bEndSeen) {
    const char c = input[i];
    if (m_bLineStart) {
      if (c == '.') {
        if (i + 1 == length) break;
        if (input[i + 1] == '.') {  // stuffed dot
          out += '.';
          ++removed;
          i += 2;
          m_bLineStart = false;
          continue;
        }
        if (input[i + 1] == '\r') {
          if (i + 2 == length) break;
          if (input[i + 2] == '\n') {  // the end-of-data line
            removed += 3;
            i += 3;
            m_bEndSeen = true;
            break;
          }
        }
        out += '.';
        ++i;
        m_bLineStart = false;
        continue;
      }
      if (!m_bHeaderEnded) {
        if (c == '\r') {
          if (i + 1 == length) break;
          if (input[i + 1] == '\n') m_bHeaderEnded = true;  // the empty line after the header section
        } else {
          const size_t name = EnvelopeFieldNameLength(input + i, length - i);
          if (name == std::string::npos) break;
          if (name != 0) {
            out.append(input + i, 2);
            out += "Old-";
            out.append(input + i + 2, name - 2);
            i += name;
            m_bLineStart = false;
            continue;
          }
        }
      }
      m_bLineStart = false;
    }
    if (c == '\r') {
      if (i + 1 == length) break;
      if (input[i + 1] == '\n') {
        out += "\r\n";
        i += 2;
        m_bLineStart = true;
        continue;
      }
      out += c;
      ++i;
      continue;
    }
    // Inside a line nothing changes up to the next CR: that run is taken whole.
    const void* cr = std::memchr(input + i, '\r', length - i);
    const size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - input) : length;
    out.append(input + i, end - i);
    i = end;
  }
  return i;
}
