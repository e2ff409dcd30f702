// The record of a tag whose raw text the host also reads. A record the parser makes keeps its raw text in its
// results' pool (see amTextPool) and builds the host's buffer on first request.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amTextPool;

class amRawTag : public CObject, public IRawTag {
 public:
  // Keeps a copy of the raw text.
  amRawTag(BYTE id, BYTE closing, std::string_view raw);
  // Keeps the raw text in `pool`, which must outlive the record.
  amRawTag(BYTE id, BYTE closing, std::string_view raw, amTextPool& pool);
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }
  const CBufferEx<char>& GetRawText() const override;

 private:
  BYTE m_id;
  BYTE m_closing;
  mutable std::once_flag m_shownOnce;
  std::string_view m_pooledRaw;
  mutable std::unique_ptr<CBufferEx<char>> m_shown;
};
