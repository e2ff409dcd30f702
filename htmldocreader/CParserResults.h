// The results object of one parse (see IParserResults). The parser writes the texts through the inline appenders
// below, which behave as AddTextChar / AddHiddenChar without a virtual call per byte.
#pragma once

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "family/parsekit/CParserBase.h"
#include "family/urldocreader/CCaseBlindList.h"
#include "family/urldocreader/CTextUrlParserResults.h"
#include "htmldocreader/AsciiText.h"
#include "htmldocreader/IParserResults.h"
#include "htmldocreader/amFullTag.h"
#include "htmldocreader/amPoolAllocator.h"
#include "htmldocreader/amRawTag.h"
#include "htmldocreader/amTagBase.h"
#include "htmldocreader/amTextBuffer.h"
#include "htmldocreader/amTextPool.h"

class CParserResults : public virtual IParserResults, public virtual CParserBase {
 public:
  explicit CParserResults(int declaredSize);
  ~CParserResults() override;

  BOOL AddTextChar(char c) override { return Append(m_text, m_textLength, c); }
  int GetTextLength() const override { return m_textLength; }
  const char* GetText() const override { return m_text.get(); }
  BOOL AddHiddenChar(char c) override { return Append(m_hidden, m_hiddenLength, c); }
  int GetHiddenLength() const override { return m_hiddenLength; }
  const char* GetHiddenText() const override { return m_hidden.get(); }
  BOOL SetText(const CBufferEx<char>& text) override;

  BOOL AddURL(const CBufferEx<char>& url) override;
  int GetURLCount() const override;
  CBufferEx<char> GetURL(int index) const override;

  BOOL AddTag(ITagBase* tag) override;
  // The parser's records, kept in pools of this object: a large document has a six-figure count of them, and
  // one allocation each was most of its parse.
  void AddBaseRecord(BYTE id, BYTE closing);
  void AddRawRecord(BYTE id, BYTE closing, std::string_view raw);
  amFullTag* AddFullRecord(BYTE id, BYTE closing, std::string_view raw, const TagAttributeMap& attributes);
  // A record whose attributes are read again from its raw text when asked (see amFullTag).
  amFullTag* AddFullRecord(BYTE id, BYTE closing, std::string_view raw, int32_t attributesFrom, bool closed);
  int GetTagCount() const override;
  ITagBase* GetTag(int index) const override;

  void AddColor(const char* color) override;
  int GetColorCount() const override;
  CBufferEx<char> GetColor(int index) const override;

  int32_t GetTagCounter() const override { return m_tagCounter; }
  void IncrementTagCounter() override { ++m_tagCounter; }

  CBufferEx<char> GetTagName(int id) const override;
  int GetTagIndex(const char* name) const override;
  int GetTagKind(int id) const override;

  void ResizeBuffers(int n) override;

  void SetTimedOut(BYTE timedOut) override { m_timedOut = timedOut; }
  BYTE GetTimedOut() const override { return m_timedOut; }
  void SetTimeUsedInMS(int32_t ms) override { m_timeUsed = ms; }
  int32_t GetTimeUsedInMS() const override { return m_timeUsed; }

  ITextUrlParserResults* GetURLFinder() const override { return m_urlFinder.get(); }

  // Appends bytes to the visible text as AddTextChar would one by one; how many fitted.
  int AddTextRun(const char* bytes, int count) {
    const int room = m_declaredSize + 1 - m_textLength;
    const int fitted = count < room ? count : room;
    if (fitted <= 0) return 0;
    std::memcpy(m_text.get() + m_textLength, bytes, size_t(fitted));
    m_textLength += fitted;
    m_text[size_t(m_textLength)] = '\0';
    return fitted;
  }
  // Replaces the visible text from `from` on with a text no longer than what it replaces.
  void ReplaceTextTail(int from, std::string_view tail);
  // The last byte of the visible text, or -1 when it is empty.
  int LastTextByte() const { return m_textLength == 0 ? -1 : static_cast<unsigned char>(m_text[m_textLength - 1]); }

 private:
  BOOL Append(amTextBuffer& buffer, int& length, char c) {
    if (length > m_declaredSize) return FALSE;
    buffer[length++] = c;
    buffer[length] = '\0';
    return TRUE;
  }

  int32_t m_declaredSize;
  // Bytes of each text buffer, at least m_declaredSize + 1, and one more for the terminator kept after the text.
  // Only the bytes up to the terminator are ever written or read, so the rest is left as allocated: the pages of
  // a large document's buffers that no text reaches are never touched.
  int32_t m_capacity;
  amTextBuffer m_text;
  int m_textLength = 0;
  amTextBuffer m_hidden;
  int m_hiddenLength = 0;
  int32_t m_tagCounter = 0;
  BYTE m_timedOut = 0;
  int32_t m_timeUsed = 0;
  CCaseBlindList m_urls{&AsciiText::Lower};
  std::unique_ptr<CTextUrlParserResults> m_urlFinder;
  amTextPool m_recordTexts;  // before the records and the lists, which live in it
  // In the order added, from the record lists or m_ownTags. A deque: a vector's doublings would leave every
  // outgrown copy in the pool, and those past the pool's small-block size would come from the heap.
  std::deque<ITagBase*, amPoolAllocator<ITagBase*>> m_tags{amPoolAllocator<ITagBase*>(m_recordTexts)};
  std::vector<std::unique_ptr<ITagBase>> m_ownTags;
  std::deque<amTagBase, amPoolAllocator<amTagBase>> m_baseRecords{amPoolAllocator<amTagBase>(m_recordTexts)};
  // A base record is only its id and closing flag: the list refers to one record per pair (by id * 2 + closing),
  // made when first needed, instead of a record each (a large document has six figures of them).
  std::array<amTagBase*, 512> m_sharedBase{};
  std::deque<amRawTag, amPoolAllocator<amRawTag>> m_rawRecords{amPoolAllocator<amRawTag>(m_recordTexts)};
  std::deque<amFullTag, amPoolAllocator<amFullTag>> m_fullRecords{amPoolAllocator<amFullTag>(m_recordTexts)};
  CCaseBlindList m_colors{&AsciiText::Lower};
};
