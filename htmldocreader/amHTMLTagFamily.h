// The tag classes the parser knows by name. They differ only in data (flags, URL attributes, colour attributes,
// names their closing tag also closes), so one table-driven class carries the behaviour and each member is a
// named subclass that picks its row. amHTMLTagH serves "h1" to "h6" (the factory names it); amHTMLTagDummy
// stands for every "<!...>" and "<?...>"; amHTMLTagComment reads to "-->".
#pragma once

#include "htmldocreader/amCommentEnds.h"

#include "htmldocreader/amHTMLTag.h"

struct amHTMLTagTraits {
  const char* name;
  uint8_t flags;
  const char* const* urlAttributes;          // null-ended, or null
  const char* const (*colorAttributes)[2];   // {attribute, style property}, null-ended, or null
  const char* const* closes;                 // null-ended, or null
};

class amHTMLTagKnown : public amHTMLTag {
 public:
  amHTMLTagKnown(const amHTMLTagTraits& traits, bool closing);
  bool ExtractUrls(IParserResults* results) override;
  bool ClosesImplicitly(const std::string& name) const override;
  bool ApplyAttributeStyle() override;

 private:
  const amHTMLTagTraits& m_traits;
};

#define AM_HTML_TAG_CLASS(Class)                \
  class Class final : public amHTMLTagKnown {   \
   public:                                      \
    explicit Class(bool closing = false);       \
  };

AM_HTML_TAG_CLASS(amHTMLTagA)
AM_HTML_TAG_CLASS(amHTMLTagAREA)
AM_HTML_TAG_CLASS(amHTMLTagB)
AM_HTML_TAG_CLASS(amHTMLTagBase)
AM_HTML_TAG_CLASS(amHTMLTagBody)
AM_HTML_TAG_CLASS(amHTMLTagBR)
AM_HTML_TAG_CLASS(amHTMLTagCenter)
AM_HTML_TAG_CLASS(amHTMLTagDiv)
AM_HTML_TAG_CLASS(amHTMLTagDummy)
AM_HTML_TAG_CLASS(amHTMLTagFont)
AM_HTML_TAG_CLASS(amHTMLTagForm)
AM_HTML_TAG_CLASS(amHTMLTagFrame)
AM_HTML_TAG_CLASS(amHTMLTagH)
AM_HTML_TAG_CLASS(amHTMLTagHead)
AM_HTML_TAG_CLASS(amHTMLTagHR)
AM_HTML_TAG_CLASS(amHTMLTagHTML)
AM_HTML_TAG_CLASS(amHTMLTagIFrame)
AM_HTML_TAG_CLASS(amHTMLTagImg)
AM_HTML_TAG_CLASS(amHTMLTagInput)
AM_HTML_TAG_CLASS(amHTMLTagLI)
AM_HTML_TAG_CLASS(amHTMLTagMarquee)
AM_HTML_TAG_CLASS(amHTMLTagMeta)
AM_HTML_TAG_CLASS(amHTMLTagOBJECT)
AM_HTML_TAG_CLASS(amHTMLTagOL)
AM_HTML_TAG_CLASS(amHTMLTagOption)
AM_HTML_TAG_CLASS(amHTMLTagP)
AM_HTML_TAG_CLASS(amHTMLTagScript)
AM_HTML_TAG_CLASS(amHTMLTagSelect)
AM_HTML_TAG_CLASS(amHTMLTagSpan)
AM_HTML_TAG_CLASS(amHTMLTagStyle)
AM_HTML_TAG_CLASS(amHTMLTagTable)
AM_HTML_TAG_CLASS(amHTMLTagTD)
AM_HTML_TAG_CLASS(amHTMLTagTitle)
AM_HTML_TAG_CLASS(amHTMLTagTR)
AM_HTML_TAG_CLASS(amHTMLTagU)
AM_HTML_TAG_CLASS(amHTMLTagUL)

#undef AM_HTML_TAG_CLASS

// A comment: self-closing, suppressing. Reads to "-->", else to the first '>' outside quotes; with neither it is
// in error and the position returns to just after "<!--", so the rest of the document is read as usual.
class amHTMLTagComment final : public amHTMLTagKnown {
 public:
  amHTMLTagComment();
  bool ReadAttributes(const char* buffer, const char* end, const char*& position) override;
  // The pass's memory of where "-->" lies (may be null: each comment then searches on its own).
  void SetEnds(amCommentEnds* ends) { m_ends = ends; }

 private:
  amCommentEnds* m_ends = nullptr;
};
