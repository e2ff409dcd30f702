// What one parse of an HTML document hands to the host: visible text, hidden text, URLs, tag records, colour
// names, the tag counter, the time used and the time-out flag. The parse returns it as a CParserBase; the host
// reaches this interface with dynamic_cast and frees the object through its virtual destructor. Every text and
// record handed out stays valid until the object is freed (the text pointers until the text next changes).
#pragma once

#include <cstdint>

#include "family/bytebuf/BufferEx.h"
#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class ITextUrlParserResults;

class IParserResults : public CObject {
 public:
  // Visible text: bytes, UTF-8 when the document was. Appending refuses (FALSE) once the text is longer than
  // the document's declared size, so it never exceeds that size plus one byte.
  virtual BOOL AddTextChar(char c) = 0;
  virtual int GetTextLength() const = 0;
  virtual const char* GetText() const = 0;
  // Hidden text: the raw bytes of runs a reader would not see. Bounded as the visible text.
  virtual BOOL AddHiddenChar(char c) = 0;
  virtual int GetHiddenLength() const = 0;
  virtual const char* GetHiddenText() const = 0;
  // Replaces the visible text; FALSE (unchanged) when it is longer than the declared size.
  virtual BOOL SetText(const CBufferEx<char>& text) = 0;

  // URLs, each once without regard to case, in order of first appearance; every URL is also fed to the URL
  // finder. A URL is handed out without its CR and LF bytes.
  virtual BOOL AddURL(const CBufferEx<char>& url) = 0;
  virtual int GetURLCount() const = 0;
  virtual CBufferEx<char> GetURL(int index) const = 0;  // empty out of range

  // Tag records, owned by this object (null is ignored).
  virtual BOOL AddTag(ITagBase* tag) = 0;
  virtual int GetTagCount() const = 0;
  virtual ITagBase* GetTag(int index) const = 0;  // null out of range

  // Colour names met, each once without regard to case, as written.
  virtual void AddColor(const char* color) = 0;
  virtual int GetColorCount() const = 0;
  virtual CBufferEx<char> GetColor(int index) const = 0;  // empty out of range

  // Every tag read, recognised or not.
  virtual int32_t GetTagCounter() const = 0;
  virtual void IncrementTagCounter() = 0;

  // The tag table (see amTagTable): "" / -1 outside it or for an unknown or null name.
  virtual CBufferEx<char> GetTagName(int id) const = 0;
  virtual int GetTagIndex(const char* name) const = 0;
  virtual int GetTagKind(int id) const = 0;

  // The declared size becomes n; both text buffers grow (keeping their content) when they cannot hold n + 1 bytes.
  virtual void ResizeBuffers(int n) = 0;

  virtual void SetTimedOut(BYTE timedOut) = 0;
  virtual BYTE GetTimedOut() const = 0;
  virtual void SetTimeUsedInMS(int32_t ms) = 0;
  virtual int32_t GetTimeUsedInMS() const = 0;

  // The URL finder fed with every URL, or null when no URL was added.
  virtual ITextUrlParserResults* GetURLFinder() const = 0;
};
