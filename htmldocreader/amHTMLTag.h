// A tag read from a document: its name, raw text, attributes and computed style, the flags that steer the text
// walk (self-closing, line-breaking, suppressing the text inside, gathering it), and the behaviours that differ
// by tag (URL attributes, colour attributes, which open elements its closing tag also closes: see
// amHTMLTagFamily). A plain amHTMLTag stands for any name the family does not know.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "htmldocreader/StyleTypes.h"
#include "htmldocreader/amInnerTextLog.h"
#include "htmldocreader/amShortName.h"

class IParserResults;
class amFullTag;
class amParseBudget;

class amHTMLTag {
 public:
  enum Flag : uint8_t { kSelfClosing = 1, kLineBreak = 2, kSuppress = 4, kCollects = 8 };
  // The most inner text a tag (and its record) keeps.
  static constexpr size_t kMaxInnerText = 4096;

  amHTMLTag(std::string_view name, bool closing, uint8_t flags = 0);
  virtual ~amHTMLTag();
  amHTMLTag(const amHTMLTag&) = delete;
  amHTMLTag& operator=(const amHTMLTag&) = delete;

  // Reads the attributes from `position` (just past the name) to the tag's '>' outside quotes or `end`, and
  // moves `position` past them. False when the tag cannot be read (its error flag is set).
  virtual bool ReadAttributes(const char* buffer, const char* end, const char*& position);
  // Puts the tag's URLs into the results. The plain tag has none.
  virtual bool ExtractUrls(IParserResults* results);
  virtual void SetName(std::string_view name);
  virtual const std::string& GetName() const;
  // Keeps a copy of the raw text.
  virtual void SetRawText(std::string_view raw);
  virtual std::string_view GetRawText() const;
  // The raw text as a view of the bytes read, which must outlive the tag (a parse's tags end with it): a large
  // document's tags then copy no raw text of their own.
  void ViewRawText(std::string_view raw) {
    m_rawText.clear();
    m_rawView = raw;
    m_attributesFrom = {};
  }
  // Where the raw text holds every byte the attributes were read from: from `from` on, followed by the '>' that
  // ended the tag when `closed`. A record then reads them again when asked instead of keeping a copy.
  struct AttributeSource {
    int32_t from = -1;  // none: the attributes are known only as read
    bool closed = false;
  };
  void SetAttributeSource(AttributeSource source) { m_attributesFrom = source; }
  AttributeSource GetAttributeSource() const { return m_attributesFrom; }
  // The attributes of a tag whose bytes after the name are `text` (read to its end or to a '>' ending the tag).
  static TagAttributeMap ReadAttributeText(std::string_view text);
  // Inner text, at most kMaxInnerText bytes; also set on the linked record.
  virtual void SetInnerText(std::string_view text);
  virtual std::string_view GetInnerText() const;
  // Whether this closing tag also closes an open element of that name.
  virtual bool ClosesImplicitly(const std::string& name) const;
  // Style properties from the tag's colour attributes.
  virtual bool ApplyAttributeStyle();

  // Gathering through the parse's log: from now on the inner text is what the log receives, up to
  // kMaxInnerText bytes, until CloseInnerText fixes it (and hands it to the linked record).
  void OpenInnerText(const amInnerTextLog& log);
  void CloseInnerText();
  bool IsInnerTextFull() const;
  // The record that shows this tag's inner text; owned by the results.
  void LinkRecord(amFullTag* record) { m_record = record; }

  // The style of an opening tag: colour attributes, then the store's rule for the name, then the rule for the
  // name with the class (or the class alone), then the "style" attribute; each replaces what came before.
  // With a budget, a long "style" attribute is read only while the budget lasts.
  void ComputeStyle(const StyleRules& store, amParseBudget* budget = nullptr);
  static bool IsStyleProperty(std::string_view name);
  // Lower-cases a URL text, undoes its references and percent escapes (repeated while anything decodes, at most
  // 16 passes, fewer once the budget is spent) and adds it to the results.
  static void DecodeUrl(std::string_view text, IParserResults* results, amParseBudget* budget = nullptr);

  // Back to the state of a new tag of its name, for reuse (see amTagSpares).
  void Renew(bool closing);
  // Where the parse keeps this tag for reuse (see amTagSpares); kNoSpareSlot: not kept.
  static constexpr uint16_t kNoSpareSlot = UINT16_MAX;
  void SetSpareSlot(size_t slot) { m_spareSlot = slot < kNoSpareSlot ? uint16_t(slot) : kNoSpareSlot; }
  size_t GetSpareSlot() const { return m_spareSlot; }

  // A tag read only to be passed over keeps no attributes (its reading is the same otherwise).
  void SetKeepAttributes(bool keep) { m_keepAttributes = keep; }
  // With a budget, reading the attributes stops (as a failed read) when the budget is spent.
  void SetBudget(amParseBudget* budget) { m_budget = budget; }

  // Whether the tag has this (lower-case) name: a number compared for short names, as every tag asks a few times.
  bool NameIs(std::string_view name) const {
    return m_nameKey != 0 ? m_nameKey == amShortName::Key(name) : m_name == name;
  }
  bool SameNameAs(const amHTMLTag& other) const {
    return m_nameKey != 0 || other.m_nameKey != 0 ? m_nameKey == other.m_nameKey : m_name == other.m_name;
  }
  // amShortName::Key of the name.
  uint64_t GetNameKey() const { return m_nameKey; }
  bool IsClosing() const { return m_closing; }
  bool Has(Flag flag) const { return (m_flags & flag) != 0; }
  bool HasError() const { return m_error; }
  const TagAttributeMap& GetAttributes() const { return m_attributes; }
  const StyleProperties& GetStyle() const { return m_style; }

 protected:
  // The value of a present attribute, or null.
  const std::string* FindAttribute(const char* name) const;
  void SetError() { m_error = true; }
  // Copies present, non-empty attributes into style properties ({attribute, property} pairs, null-ended).
  void StyleFromAttributes(const char* const (*pairs)[2]);
  // Hands present, non-empty attributes to DecodeUrl, in the order given (null-ended).
  void UrlsFromAttributes(const char* const* names, IParserResults* results) const;
  StyleProperties& Style() { return m_style; }

 private:
  void Merge(const StyleProperties& rule);
  // The store's rules for the name and the class (a document without style texts has none to look up).
  void MergeRules(const StyleRules& store);

  std::string m_name;
  uint64_t m_nameKey = 0;  // of m_name
  std::string m_rawText;    // when set by copy
  std::string_view m_rawView;  // m_rawText or the bytes read
  AttributeSource m_attributesFrom;
  std::string m_innerText;
  TagAttributeMap m_attributes;
  StyleProperties m_style;
  amFullTag* m_record = nullptr;
  const amInnerTextLog* m_log = nullptr;  // while gathering
  amParseBudget* m_budget = nullptr;
  size_t m_logStart = 0;
  bool m_closing;
  bool m_error = false;
  bool m_keepAttributes = true;
  uint8_t m_flags;
  uint16_t m_spareSlot = kNoSpareSlot;
};
