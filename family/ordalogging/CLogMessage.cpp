// Message-table records: formatting through the bundle's message table, and the line fields.
#include "family/ordalogging/CLogMessage.h"

#include <atomic>
#include <cstdio>

#include "family/ordalogging/LogLineFormat.h"
#include "platform/resources/LocalMemory.h"
#include "platform/resources/MessageApi.h"
#include "platform/resources/MessageSeverity.h"
#include "platform/win/WinError.h"

namespace {

// A tally of records built by any constructor. Relaxed order is enough because nothing else is
// published through it.
std::atomic<uint64_t> g_builtCount{0};

// The word comes from the severity bits of the message id itself, not from m_severity. The last
// return covers a value outside the four enumerators.
const char* SeverityWord(DWORD messageId) {
  switch (amres::SeverityOf(messageId)) {
    case amres::MessageSeverity::kSuccess: return "SUCCESS";
    case amres::MessageSeverity::kInformation: return "INFO";
    case amres::MessageSeverity::kWarning: return "WARNING";
    case amres::MessageSeverity::kError: return "ERROR";
  }
  return "INFO";
}

}  // namespace

CLogMessage::CLogMessage(UINT category, HMODULE module, UINT severity, DWORD messageId, ...)
    : m_category(category), m_module(module), m_severity(severity), m_messageId(messageId),
      m_time(std::time(nullptr)) {
  g_builtCount.fetch_add(1, std::memory_order_relaxed);
  va_list args;
  va_start(args, messageId);
  Format(args);
  va_end(args);
}

// The tag keeps this overload apart from the variadic one, which would otherwise take a va_list as
// an insert.
CLogMessage::CLogMessage(VaTag, UINT category, HMODULE module, UINT severity, DWORD messageId, va_list args)
    : m_category(category), m_module(module), m_severity(severity), m_messageId(messageId),
      m_time(std::time(nullptr)) {
  g_builtCount.fetch_add(1, std::memory_order_relaxed);
  Format(args);
}

// A structured record has no module or message id, so Format is not called and m_text stays empty.
CLogMessage::CLogMessage(UINT category) : m_category(category), m_time(std::time(nullptr)) {
  g_builtCount.fetch_add(1, std::memory_order_relaxed);
}

CLogMessage::~CLogMessage() = default;

CLogMessage* CLogMessage::CreateV(UINT category, HMODULE module, UINT severity, DWORD messageId, va_list args) {
  return new CLogMessage(VaTag{}, category, module, severity, messageId, args);
}

uint64_t CLogMessage::GetBuiltCount() { return g_builtCount.load(std::memory_order_relaxed); }

void CLogMessage::Format(va_list args) {
  // FormatMessageW advances the list it is handed. Formatting a copy leaves the caller's args as
  // they were.
  va_list copy;
  va_copy(copy, args);
  LPWSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer through &buffer, hence
  // the cast. The length excludes the terminator.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER, m_module,
                                      m_messageId, 0, reinterpret_cast<LPWSTR>(&buffer), 0, &copy);
  va_end(copy);
  if (length != 0 && buffer != nullptr) {
    m_text.assign(buffer, length);
  } else {
    // A missing entry or bundle must not cost the record: the administrator still sees which one it was.
    wchar_t fallback[96];
    // GetLastError is evaluated as an argument, before swprintf runs, so it still holds
    // FormatMessageW's error.
    std::swprintf(fallback, 96, L"(message 0x%08X is not in the message table, error %u)", m_messageId,
                  static_cast<unsigned>(GetLastError()));
    m_text = fallback;
  }
  // Reached on both paths, once m_text holds its own copy of the text.
  LocalFree(buffer);
}

std::string CLogMessage::FormatFields() const {
  char head[64];
  // 64 bytes hold the longest word (7), a 10-digit severity, the 10-character id, three tabs and
  // the terminator. Only the text is escaped.
  std::snprintf(head, sizeof head, "%s\t%u\t0x%08X\t", SeverityWord(m_messageId), m_severity, m_messageId);
  return head + ordalog::EscapeMessageText(m_text);
}
