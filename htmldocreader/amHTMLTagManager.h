// Finding and reading tags in a document buffer. The tag factory (one process-wide registry keyed by lower-case
// tag name, filled when first used and never changed) makes the tag objects.
#pragma once

#include <string>
#include <string_view>

#include "htmldocreader/FactoryManager.h"
#include "htmldocreader/amCommentEnds.h"
#include "htmldocreader/amHTMLTag.h"
#include "htmldocreader/amTagSpares.h"

class amHTMLTagManager {
 public:
  // Moves `position` to just after the next '<' that starts a tag; false at the end of the buffer. Inside an
  // open element that suppresses its text (`innermost`, may be null) only its own closing tag is a tag, and, in
  // "script", "<!".
  static bool FindNextTag(const char* end, const char*& position, const amHTMLTag* innermost);
  // Reads the tag whose '<' lies just before `position`; a new tag the caller owns (its raw text a view of the
  // buffer, which must outlive it), or null when none can be read. `position` moves past the tag, or to where reading stopped. With `keepDetails` given, only tags whose
  // name it accepts keep their attributes and raw text (the others are read the same, only faster).
  // With a budget, a long tag is read only while it lasts (a tag cut short is not read). `commentEnds`, the
  // pass's own, spares comments repeated searches. With `spares`, the tag is one of them renewed where one fits.
  static amHTMLTag* ReadNextTag(const char* buffer, const char* end, const char*& position,
                                bool (*keepDetails)(const std::string& name) = nullptr,
                                amParseBudget* budget = nullptr, amCommentEnds* commentEnds = nullptr,
                                amTagSpares* spares = nullptr);

  // What a pass that keeps no tag needs of one: the name and flags ReadNextTag would give it. Reads exactly as
  // ReadNextTag does (same end, same failures) without making a tag object. False when no tag can be read.
  struct Sketch {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    amHTMLTag passer{"", false};  // reads each tag's attributes without keeping them, made once per pass
  };
  static bool SkimNextTag(const char* buffer, const char* end, const char*& position, Sketch& sketch,
                          amParseBudget* budget = nullptr, amCommentEnds* commentEnds = nullptr);

  // Where the text of an open element that suppresses it ends, as FindNextTag ends it: at the first "</" and the
  // element's name (lower-case; any case in the text) at or after `from`, or `end`.
  static const char* RawTextEnd(const char* from, const char* end, std::string_view name);

  // Past the last place in [buffer, end) where a tag of this name (lower-case letters) could be read, or
  // `buffer` when there is none: a pass that only looks for such tags may stop there. A name may hold zero
  // bytes, which are passed over: in a buffer that has one, that place is `end`.
  static const char* AfterLastPossibleTag(const char* buffer, const char* end, std::string_view name);

  static const FactoryManager<AbstractFactory<amHTMLTag>>& Factories();
};
