// Where a tag read at `position` (just after its '<') must end: inside a script, a comment or declaration ends
// with the script's text at the latest, as browsers read it, so "<script><!--</script>-->" hides nothing after
// it. Positions only grow within a pass, so one answer serves every later tag up to it.
#pragma once

#include "htmldocreader/amHTMLTag.h"
#include "htmldocreader/amHTMLTagManager.h"

class amTagLimit {
 public:
  explicit amTagLimit(const char* end) : m_end(end) {}

  // The end for the tag at `position` inside `innermost` (the innermost open element, may be null).
  const char* For(const amHTMLTag* innermost, const char* position) {
    if (innermost == nullptr || !innermost->NameIs("script") || *position != '!') return m_end;
    if (m_scriptEnd == nullptr || position > m_scriptEnd)
      m_scriptEnd = amHTMLTagManager::RawTextEnd(position, m_end, "script");
    return m_scriptEnd;
  }

 private:
  const char* m_end;
  const char* m_scriptEnd = nullptr;
};
