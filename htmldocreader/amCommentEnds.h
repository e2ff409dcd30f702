// Where the next "-->" lies, for the comments of one pass over one document. A search that found the next one
// (or none) from some point answers every later search that starts no further than what it found, so a run of
// unclosed comments costs one scan of the document rather than one each. A comment inside a script must end
// before the script's text does: it asks with that limit, and the memory of the whole document still serves.
#pragma once

#include <cstring>

class amCommentEnds {
 public:
  explicit amCommentEnds(const char* documentEnd) : m_end(documentEnd) {}

  // The first "-->" at or after `from` that ends by `limit` (no further than the document's end), or null.
  const char* Next(const char* from, const char* limit) {
    const bool known = m_searched && from >= m_from && (m_found == nullptr || from <= m_found);
    if (!known) {
      m_searched = true;
      m_from = from;
      m_found = static_cast<const char*>(memmem(from, size_t(m_end - from), "-->", 3));
    }
    return m_found != nullptr && limit - m_found >= 3 ? m_found : nullptr;
  }

 private:
  const char* m_end;
  const char* m_from = nullptr;
  const char* m_found = nullptr;
  bool m_searched = false;
};
