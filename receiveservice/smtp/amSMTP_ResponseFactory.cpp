// The reply factory: every reply of the receive service is made here.
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

#include <new>
#include <string>

#include "family/bytebuf/BufferEx.h"

namespace {

// An argument goes into a reply as one piece of one line: a CR or LF from the peer (a bare one survives the
// line assembly) would otherwise split the reply and let the peer write reply lines of its own.
std::string OneLine(const char* text) {
  std::string line(text);
  for (char& ch : line) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  return line;
}

}  // namespace

amSMTP_ResponseFactory& amSMTP_ResponseFactory::Instance() {
  static amSMTP_ResponseFactory factory;
  return factory;
}

amSMTP_ResponseFactory::~amSMTP_ResponseFactory() = default;

std::unique_ptr<amSMTP_Response> amSMTP_ResponseFactory::Create(int code, const char* format, const char* a1,
                                                                const char* a2, const char* a3) {
  const std::string args[3] = {a1 ? OneLine(a1) : std::string(), a2 ? OneLine(a2) : std::string(),
                               a3 ? OneLine(a3) : std::string()};
  return std::unique_ptr<amSMTP_Response>(new (std::nothrow) amSMTP_Response(
      format, code, a1 ? args[0].c_str() : nullptr, a2 ? args[1].c_str() : nullptr, a3 ? args[2].c_str() : nullptr));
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
  bool hangUp = false;
  int code = list.front() ? list.front()->GetCode() : 0;
  for (const std::unique_ptr<amSMTP_Response>& reply : list) {
    if (!reply) continue;
    wire.Append(reply->GetBuffer(), static_cast<int>(reply->GetLength()));
    // The reply that closes decides how the session ends (closed, or QUIT only), as it would had it been
    // written alone.
    if (reply->IsClose() && !close) {
      code = reply->GetCode();
      hangUp = reply->IsHangUp();
    }
    close = close || reply->IsClose();
  }
  std::unique_ptr<amSMTP_Response> combined(
      new (std::nothrow) amSMTP_Response(code, wire.GetData(), static_cast<unsigned>(wire.GetLength())));
  if (combined && hangUp) combined->SetHangUp();
  if (combined && close) combined->SetClose();
  if (deleteThem) list.clear();
  return combined;
}
