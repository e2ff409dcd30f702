// The rows of the tag family and the behaviour they drive.
#include "htmldocreader/amHTMLTagFamily.h"

#include <cstring>

namespace {

using T = amHTMLTag;
// A short alias for the line-breaking flag used by most rows.
constexpr uint8_t kBreak = T::kLineBreak;

// URL attribute lists are null-ended, and their URLs are added in list order.
constexpr const char* kHref[] = {"href", nullptr};
constexpr const char* kSrc[] = {"src", nullptr};
// When both src and lowsrc are present, src is added first, then lowsrc.
constexpr const char* kImgSrc[] = {"src", "lowsrc", nullptr};
constexpr const char* kAction[] = {"action", nullptr};
constexpr const char* kData[] = {"data", nullptr};

// Pairs map {attribute, style property}. "link-color" is set here, although Merge only ever
// re-adds three other properties.
constexpr const char* kBodyColors[][2] = {
    {"bgcolor", "background-color"}, {"text", "color"}, {"link", "link-color"}, {nullptr, nullptr}};
constexpr const char* kFontColors[][2] = {{"color", "color"}, {nullptr, nullptr}};
constexpr const char* kMarqueeColors[][2] = {{"bgcolor", "background-color"}, {"text", "color"}, {nullptr, nullptr}};
constexpr const char* kBgColor[][2] = {{"bgcolor", "background-color"}, {nullptr, nullptr}};

// Closing a select also closes an open option.
constexpr const char* kSelectCloses[] = {"option", nullptr};
// Closing a table also closes open font, tr and td elements.
constexpr const char* kTableCloses[] = {"font", "tr", "td", nullptr};

// A null list holds nothing. The comparison is exact, so `name` must be lower-case like the lists.
bool InList(const char* const* list, const std::string& name) {
  if (list == nullptr) return false;
  for (; *list != nullptr; ++list)
    if (name == *list) return true;
  return false;
}

}  // namespace

// `m_traits` refers to a namespace-scope constexpr row, so the row outlives every tag.
amHTMLTagKnown::amHTMLTagKnown(const amHTMLTagTraits& traits, bool closing)
    : amHTMLTag(traits.name, closing, traits.flags), m_traits(traits) {}

// Tags whose row lists no URL attributes add nothing.
bool amHTMLTagKnown::ExtractUrls(IParserResults* results) {
  if (m_traits.urlAttributes != nullptr) UrlsFromAttributes(m_traits.urlAttributes, results);
  return true;
}

bool amHTMLTagKnown::ClosesImplicitly(const std::string& name) const { return InList(m_traits.closes, name); }

// Only rows with colour pairs put style properties in.
bool amHTMLTagKnown::ApplyAttributeStyle() {
  if (m_traits.colorAttributes != nullptr) StyleFromAttributes(m_traits.colorAttributes);
  return true;
}

// Defines a row k##Class in an anonymous namespace, plus the class's constructor. The row's fields
// are name, flags, URL list, colour pairs and closes list.
#define AM_HTML_TAG_ROW(Class, ...)                                     \
  namespace {                                                           \
  constexpr amHTMLTagTraits k##Class = {__VA_ARGS__};                   \
  }                                                                     \
  Class::Class(bool closing) : amHTMLTagKnown(k##Class, closing) {}

// One row per class. amHTMLTagH is named "h1" here, and amHTMLTagDummy is named "!".
AM_HTML_TAG_ROW(amHTMLTagA, "a", T::kCollects, kHref, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagAREA, "area", T::kCollects, kHref, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagB, "b", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagBase, "base", 0, kHref, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagBody, "body", 0, nullptr, kBodyColors, nullptr)
AM_HTML_TAG_ROW(amHTMLTagBR, "br", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagCenter, "center", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagDiv, "div", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagDummy, "!", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagFont, "font", 0, nullptr, kFontColors, nullptr)
AM_HTML_TAG_ROW(amHTMLTagForm, "form", kBreak, kAction, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagFrame, "frame", 0, kSrc, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagH, "h1", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagHead, "head", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagHR, "hr", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagHTML, "html", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagIFrame, "iframe", 0, kSrc, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagImg, "img", 0, kImgSrc, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagInput, "input", 0, kSrc, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagLI, "li", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagMarquee, "marquee", kBreak, nullptr, kMarqueeColors, nullptr)
AM_HTML_TAG_ROW(amHTMLTagMeta, "meta", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagOBJECT, "object", T::kCollects, kData, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagOL, "ol", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagOption, "option", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagP, "p", kBreak, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagScript, "script", T::kSuppress, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagSelect, "select", kBreak, nullptr, nullptr, kSelectCloses)
AM_HTML_TAG_ROW(amHTMLTagSpan, "span", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagStyle, "style", T::kSuppress, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagTable, "table", kBreak, nullptr, kBgColor, kTableCloses)
AM_HTML_TAG_ROW(amHTMLTagTD, "td", kBreak, nullptr, kBgColor, nullptr)
AM_HTML_TAG_ROW(amHTMLTagTitle, "title", kBreak | T::kCollects, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagTR, "tr", kBreak, nullptr, kBgColor, nullptr)
AM_HTML_TAG_ROW(amHTMLTagU, "u", 0, nullptr, nullptr, nullptr)
AM_HTML_TAG_ROW(amHTMLTagUL, "ul", kBreak, nullptr, nullptr, nullptr)

#undef AM_HTML_TAG_ROW

namespace {
// The comment row is self-closing and suppressing, with no URLs, colours or closes.
constexpr amHTMLTagTraits kComment = {"!--", T::kSelfClosing | T::kSuppress, nullptr, nullptr, nullptr};
}  // namespace

// A comment is never a closing tag.
amHTMLTagComment::amHTMLTagComment() : amHTMLTagKnown(kComment, false) {}

// The buffer start is unused. The search starts at `position`, just after "<!--".
bool amHTMLTagComment::ReadAttributes(const char*, const char* end, const char*& position) {
  const char* start = position;
  size_t left = static_cast<size_t>(end - start);
  // Uses the pass's shared memory of where "-->" lies when one is set, otherwise searches on its
  // own.
  const char* close = m_ends != nullptr ? m_ends->Next(start, end)
                                         : static_cast<const char*>(memmem(start, left, "-->", 3));
  if (close != nullptr) {
    position = close + 3;
    return true;
  }
  // Without "-->" the comment ends at the first '>' outside quotes. A quote inside the other kind
  // does not toggle, so in <!-- "it's" > the apostrophe is ignored.
  bool inSingle = false, inDouble = false;
  for (const char* p = start; p < end; ++p) {
    if (*p == '"' && !inSingle) {
      inDouble = !inDouble;
    } else if (*p == '\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (*p == '>' && !inSingle && !inDouble) {
      position = p + 1;
      return true;
    }
  }
  // With neither ending, the position returns to just after "<!--" so the rest is read as usual.
  SetError();
  position = start;
  return false;
}
