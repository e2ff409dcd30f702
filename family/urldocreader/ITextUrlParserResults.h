// What a host reads from a URL finder: the absolute URLs found in the texts fed to it, each once (compared
// without regard to case), in order of first appearance. Freed through the virtual destructor by its owner.
#pragma once

#include "family/bytebuf/BufferEx.h"

class ITextUrlParserResults {
 public:
  virtual ~ITextUrlParserResults() = default;
  virtual int GetURLCount() const = 0;
  virtual CBufferEx<char> GetURL(int index) const = 0;  // empty for an index out of range
};
