// The process's one maker of SMTP replies. Every reply leaves here as an owned pointer; a null result means
// memory ran out.
#pragma once

#include <memory>

#include "family/bytebuf/BufferExFwd.h"
#include "receiveservice/smtp/amSMTP_Response.h"

class amSMTP_ResponseFactory {
 public:
  // Process-wide by nature: replies are made on every worker thread; the factory holds no state.
  static amSMTP_ResponseFactory& Instance();

  virtual ~amSMTP_ResponseFactory();

  // The arguments are put in as single-line text: CR and LF in them become blanks (a NUL ends them).
  std::unique_ptr<amSMTP_Response> Create(int code, const char* format, const char* a1 = nullptr,
                                          const char* a2 = nullptr, const char* a3 = nullptr);
  std::unique_ptr<amSMTP_Response> CreateText(int code, const CBufferEx<char>& text);
  std::unique_ptr<amSMTP_Response> Combine(amSMTP_Response& first, amSMTP_Response& second, bool joinTexts);
  // One reply of every listed reply's wire bytes in order, the first's code, closing when any closes. With
  // deleteThem the list is emptied (its replies deleted); otherwise it is left as it was.
  std::unique_ptr<amSMTP_Response> Combine(amSMTP_ResponseList& list, bool deleteThem);
};
