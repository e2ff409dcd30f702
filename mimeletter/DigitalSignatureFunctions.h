// Tells, from a part's Content-Type value and, where that is not enough, from its body text, whether the content
// is signed or encrypted (S/MIME or PGP).
//   0 nothing found, 1 encrypted content or key material by type, 2 signed by type, 3 plain text (the body
//   decides), 4 PGP clear-signed body, 5 PGP encrypted body.
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"

class DigitalSignatureFunctions {
 public:
  virtual ~DigitalSignatureFunctions();
  // Lower-cases `contentType` in place.
  static int DoesContentTypeIndicateDigitallyManaged(CBufferEx<char>& contentType);
  static int DoesBodyTextIndicateDigitallyManaged(CBufferEx<char>& body);
  static int DoesBodyTextIndicateDigitallyManaged(std::string_view body);
  static int IsMimeLetterDigitallyManaged(CBufferEx<char>& contentType);
  static int IsAttachmentDigitallyManaged(CBufferEx<char>& contentType, CBufferEx<char>& body);
};
