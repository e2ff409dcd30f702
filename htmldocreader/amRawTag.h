// The record of a tag whose raw text the host also reads.
#pragma once

#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amRawTag : public CObject, public IRawTag {
 public:
  amRawTag(BYTE id, BYTE closing, std::string_view raw) : m_id(id), m_closing(closing), m_raw(raw) {}
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }
  const CBufferEx<char>& GetRawText() const override { return m_raw; }

 private:
  BYTE m_id;
  BYTE m_closing;
  CBufferEx<char> m_raw;
};
