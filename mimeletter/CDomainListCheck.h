// Domain tests on mail addresses for the per-domain administrator lookup of placeholder expansion.
#pragma once

#include "family/bytebuf/BufferEx.h"

class CDomainListCheck {
 public:
  // The text after the last '@' of an address; the whole text when it has none (a bare domain).
  static CBufferEx<char> GetDomainPart(const CBufferEx<char>& address);
};
