// The record of a tag with its attributes and, while its element is open, the text gathered inside it. The
// parser appends to the inner text in place as text arrives (see amHTMLTag::AppendInnerText).
#pragma once

#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amFullTag : public CObject, public IFullTag {
 public:
  amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner);
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }
  const CBufferEx<char>& GetRawText() const override { return m_raw; }
  const CBufferEx<char>& GetInnerText() const override { return m_inner; }
  const TagAttributeMap& GetAttributes() const override { return m_attributes; }
  CBufferEx<char> GetAttribute(const char* name) const override;

  void SetAttributes(const TagAttributeMap& attributes) { m_attributes = attributes; }
  void SetInnerText(std::string_view text) { m_inner = text; }
  void AppendInnerText(const char* data, int length) { m_inner.Append(data, length); }

 private:
  BYTE m_id;
  BYTE m_closing;
  CBufferEx<char> m_raw;
  CBufferEx<char> m_inner;
  TagAttributeMap m_attributes;
};
