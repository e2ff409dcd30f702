// What the message model's tests share: the envelope lines the receive service writes in front of a stored
// message, and a UTF-8 path as the model's wide string.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "family/qelplatform/RegistryKey.h"
#include "family/textcodec/Base64.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "platform/afx/CString.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace lettertest {

// The sender and one recipient, as a stored message begins.
inline const std::string kEnvelope =
    "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "X-Envelope-To: <one@example.test>\r\n"
    "Return-Path: <sender@example.org>\r\n";

// How often `what` stands in `text`, overlaps counted.
inline int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

inline CStringW Wide(const std::string& path) { return CStringW(amwin::FromUtf8(path).c_str()); }

// `bytes` in base64 as the model writes it (lines of 76 characters), and back.
inline std::string Base64(const std::string& bytes) {
  CBase64 codec;
  CBufferEx<char> in(bytes.data(), static_cast<int>(bytes.size()));
  CBufferEx<char> out;
  LONG state = 0;
  codec.TransferEncode(in, out, state, 1);
  return std::string(out.GetData(), out.GetLength());
}
inline std::string DecodeBase64(const std::string& text) {
  CBase64 codec;
  CBufferEx<char> in(text.data(), static_cast<int>(text.size()));
  CBufferEx<char> out;
  LONG state = 0;
  codec.TransferDecode(in, out, state, 0);
  return std::string(out.GetData(), out.GetLength());
}

// The registry switch that keeps the writer's processed mark off; false when it cannot be set.
inline bool SetDoNotMark(bool on) {
  RegistryKey key(std::wstring(qelreg::kRoot) + L"\\Server", HKEY_LOCAL_MACHINE);
  return key.open(KEY_ALL_ACCESS, true) && key.setDWORDValue(L"DoNotMarkAsProcessed", on ? 1 : 0);
}

// A message made of `bytes` as "message<number>.eml" in `folder`, with the work folder "work<number>" beside it.
inline std::unique_ptr<CMimeLetter2> OpenMessage(const std::string& folder, int number, const std::string& bytes) {
  const std::string path = folder + "/message" + std::to_string(number) + ".eml";
  harness::WriteTextFile(path, bytes);
  return std::make_unique<CMimeLetter2>(Wide(path), Wide(folder + "/work" + std::to_string(number)), nullptr, 0, 0);
}

// The first part of the message's tree, in pre-order, whose simple content type is `type`; null when none.
inline CAttachment* FindType(CMimeLetter2& message, const char* type) {
  for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    CBufferEx<char> simple;
    static_cast<CAttachment*>(part)->GetContentField().GetSimpleContentType(simple);
    if (simple == type) return static_cast<CAttachment*>(part);
  }
  return nullptr;
}

// The table slot a pointer to a virtual member function names (the compiler's layout: 1 + the slot's byte
// offset, then an adjustment). A virtual destructor takes two slots there, so compare slots counted from a later
// operation.
template <typename Member>
int VirtualSlot(Member member) {
  struct VirtualPointer {
    ptrdiff_t entry;
    ptrdiff_t adjust;
  };
  VirtualPointer pointer{};
  static_assert(sizeof member == sizeof pointer);
  std::memcpy(&pointer, &member, sizeof pointer);
  return static_cast<int>((pointer.entry - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

}  // namespace lettertest
