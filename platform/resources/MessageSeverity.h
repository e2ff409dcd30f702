// The parts of a message-table id: severity in the top two bits (0x4... information, 0x8... warning,
// 0xC... error, 0x0... success), the customer bit, the facility and the code.
#pragma once

#include "platform/win/WinTypes.h"

namespace amres {

enum class MessageSeverity { kSuccess = 0, kInformation = 1, kWarning = 2, kError = 3 };

inline MessageSeverity SeverityOf(DWORD messageId) { return static_cast<MessageSeverity>(messageId >> 30); }
inline bool IsInformation(DWORD messageId) { return SeverityOf(messageId) == MessageSeverity::kInformation; }
inline bool IsWarning(DWORD messageId) { return SeverityOf(messageId) == MessageSeverity::kWarning; }
inline bool IsError(DWORD messageId) { return SeverityOf(messageId) == MessageSeverity::kError; }
inline bool IsCustomerCode(DWORD messageId) { return (messageId & 0x20000000u) != 0; }
inline WORD FacilityOf(DWORD messageId) { return static_cast<WORD>((messageId >> 16) & 0x0FFFu); }
inline WORD CodeOf(DWORD messageId) { return static_cast<WORD>(messageId & 0xFFFFu); }

}  // namespace amres
