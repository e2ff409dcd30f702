// Makes new MIME boundaries for parts the writer has to delimit anew.
#pragma once

#include "family/bytebuf/BufferEx.h"

class BoundaryGenerator {
 public:
  virtual ~BoundaryGenerator();
  // CR LF "----=_NextPart_KYR_", the local time "%Y_%m_%d_%H_%M_%S_" and a random number: the delimiter as the
  // model keeps it; the parameter value is the text after its CR LF and two hyphens.
  static CBufferEx<char> CreateBoundary();
  // The local time now in strftime's `format`.
  static CBufferEx<char> LocalTimeText(const char* format);
};
