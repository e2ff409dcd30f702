// The record of a tag with its attributes and the text gathered inside its element: a window of the parse's
// shared inner-text log (see amInnerTextLog), or a text of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amFullTag : public CObject, public IFullTag {
 public:
  amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner);
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }
  const CBufferEx<char>& GetRawText() const override { return m_raw; }
  CBufferEx<char> GetInnerText() const override { return CBufferEx<char>(InnerView()); }
  const TagAttributeMap& GetAttributes() const override { return m_attributes; }
  CBufferEx<char> GetAttribute(const char* name) const override;

  void SetAttributes(TagAttributeMap attributes) { m_attributes = std::move(attributes); }
  void SetInnerText(std::string_view text);
  void SetInnerText(std::shared_ptr<const std::string> log, size_t start, size_t length);
  std::string_view InnerView() const;

 private:
  BYTE m_id;
  BYTE m_closing;
  CBufferEx<char> m_raw;
  std::shared_ptr<const std::string> m_innerLog;
  size_t m_innerStart = 0;
  size_t m_innerLength = 0;
  TagAttributeMap m_attributes;
};
