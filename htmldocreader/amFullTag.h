// The record of a tag with its attributes and the text gathered inside its element: a window of the parse's
// shared inner-text log (see amInnerTextLog), or a text of its own. A record the parser makes keeps its raw text
// in its results' pool (see amTextPool), its attributes there too or only where they lie in the raw text, and
// builds the host's buffer and map on first request.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amTextPool;

class amFullTag : public CObject, public IFullTag {
 public:
  // Keeps copies of the texts.
  amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner);
  // Keeps the raw text and the attributes in `pool`, which must outlive the record.
  amFullTag(BYTE id, BYTE closing, std::string_view raw, const TagAttributeMap& attributes, amTextPool& pool);
  // Keeps the raw text in `pool`; the attributes are read again from it when first asked for: from
  // `attributesFrom` on, followed by the '>' that ended the tag when `closed` (see amHTMLTag::AttributeSource).
  amFullTag(BYTE id, BYTE closing, std::string_view raw, int32_t attributesFrom, bool closed, amTextPool& pool);
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }
  const CBufferEx<char>& GetRawText() const override { return Shown().raw; }
  CBufferEx<char> GetInnerText() const override { return CBufferEx<char>(InnerView()); }
  const TagAttributeMap& GetAttributes() const override { return Shown().attributes; }
  CBufferEx<char> GetAttribute(const char* name) const override;

  void SetAttributes(TagAttributeMap attributes) { Shown().attributes = std::move(attributes); }
  void SetInnerText(std::string_view text);
  void SetInnerText(std::shared_ptr<const std::string> log, size_t start, size_t length);
  std::string_view InnerView() const;

 private:
  struct Texts {
    CBufferEx<char> raw;
    TagAttributeMap attributes;
  };
  Texts& Shown() const;

  BYTE m_id;
  BYTE m_closing;
  bool m_attributesClosed = false;
  mutable std::once_flag m_shownOnce;
  int32_t m_attributesFrom = -1;  // -1: the attributes are m_pooledAttributes
  std::string_view m_pooledRaw;
  std::string_view m_pooledAttributes;
  mutable std::unique_ptr<Texts> m_shown;
  std::shared_ptr<const std::string> m_innerLog;
  // A document and so its log stay below 2 GiB: the window fits in 32 bits.
  uint32_t m_innerStart = 0;
  uint32_t m_innerLength = 0;
};
