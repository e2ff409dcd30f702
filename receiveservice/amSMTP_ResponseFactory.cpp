// The reply factory: every reply of the receive service is made here.
#include "receiveservice/amSMTP_ResponseFactory.h"

#include <new>

#include "family/bytebuf/BufferEx.h"

amSMTP_ResponseFactory& amSMTP_ResponseFactory::Instance() {
  // A function-local static, built on first use; C++11 makes that first construction thread-safe.
  static amSMTP_ResponseFactory factory;
  return factory;
}

amSMTP_ResponseFactory::~amSMTP_ResponseFactory() = default;

std::unique_ptr<amSMTP_Response> amSMTP_ResponseFactory::Create(int code, const char* format, const char* a1,
                                                                const char* a2, const char* a3) {
  // With nothrow new, a failed allocation yields a null pointer, so every factory method can
  // return null.
  return std::unique_ptr<amSMTP_Response>(new (std::nothrow) amSMTP_Response(format, code, a1, a2, a3));
}

std::unique_ptr<amSMTP_Response> amSMTP_ResponseFactory::CreateText(int code, const CBufferEx<char>& text) {
  return std::unique_ptr<amSMTP_Response>(new (std::nothrow) amSMTP_Response(text, code));
}

std::unique_ptr<amSMTP_Response> amSMTP_ResponseFactory::Combine(amSMTP_Response& first, amSMTP_Response& second,
                                                                 bool joinTexts) {
  return std::unique_ptr<amSMTP_Response>(new (std::nothrow) amSMTP_Response(first, second, joinTexts));
}

std::unique_ptr<amSMTP_Response> amSMTP_ResponseFactory::Combine(amSMTP_ResponseList& list, bool deleteThem) {
  if (list.empty()) return nullptr;
  CBufferEx<char> wire;
  bool close = false;
  // Null entries are skipped. The wire text is each reply's bytes in list order, and close is set
  // if any reply asked for it.
  for (const std::unique_ptr<amSMTP_Response>& reply : list) {
    if (!reply) continue;
    wire.Append(reply->GetBuffer(), static_cast<int>(reply->GetLength()));
    close = close || reply->IsClose();
  }
  // The code comes from the first entry, or is 0 when that entry is null. For example, 250
  // followed by a closing 221 gives code 250 with close set.
  const int code = list.front() ? list.front()->GetCode() : 0;
  std::unique_ptr<amSMTP_Response> combined(
      new (std::nothrow) amSMTP_Response(code, wire.GetData(), static_cast<unsigned>(wire.GetLength())));
  if (combined && close) combined->SetClose();
  // Clearing destroys the original replies. Without `deleteThem`, the list keeps them alongside
  // the combined copy.
  if (deleteThem) list.clear();
  return combined;
}
