// Domain tests on mail addresses for the per-domain administrator lookup of placeholder expansion.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "platform/win/WinTypes.h"

class CDomainListCheck {
 public:
  // The text after the last '@' of an address; the whole text when it has none (a bare domain).
  static CBufferEx<char> GetDomainPart(const CBufferEx<char>& address);
  // Whether `domain` (a domain or an address, whose domain part is taken) is `listed` or one of its
  // sub-domains, without regard to case: "mail.example.org" is under "example.org", "badexample.org" is not.
  static BOOL IsDomainPresent(const CBufferEx<char>& domain, const CBufferEx<char>& listed);
};
