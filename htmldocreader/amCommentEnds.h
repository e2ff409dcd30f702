// Where the next "-->" lies, for the comments of one pass over one document. A search that found the next one
// (or none) from some point answers every later search that starts no further than what it found, so a run of
// unclosed comments costs one scan of the document rather than one each.
#pragma once

#include <cstring>

class amCommentEnds {
 public:
  // The first "-->" at or after `from`, or null; `end` is the document's end, the same for every call.
  const char* Next(const char* from, const char* end) {
    const bool known = m_end == end && from >= m_from && (m_found == nullptr || from <= m_found);
    if (!known) {
      m_from = from;
      m_end = end;
      m_found = static_cast<const char*>(memmem(from, size_t(end - from), "-->", 3));
    }
    return m_found;
  }

 private:
  const char* m_from = nullptr;
  const char* m_end = nullptr;
  const char* m_found = nullptr;
};
