// What the message model's tests share: the envelope lines the receive service writes in front of a stored
// message, and a UTF-8 path as the model's wide string.
#pragma once

#include <string>

#include "platform/afx/CString.h"
#include "platform/win/Utf8.h"

namespace lettertest {

// The sender and one recipient, as a stored message begins.
inline const std::string kEnvelope =
    "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "X-Envelope-To: <one@example.test>\r\n"
    "Return-Path: <sender@example.org>\r\n";

inline CStringW Wide(const std::string& path) { return CStringW(amwin::FromUtf8(path).c_str()); }

}  // namespace lettertest
