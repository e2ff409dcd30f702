// FormatMessageW: find the message text, fill its inserts, hand the result out.
#include "platform/resources/MessageApi.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/resources/LocalMemory.h"
#include "platform/resources/ResourceApi.h"
#include "platform/resources/SystemMessages.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFormat.h"

namespace {

bool FindTemplate(DWORD flags, LPCVOID source, DWORD messageId, std::wstring& out) {
  // FROM_STRING takes source as the template itself and ignores the other source flags.
  if ((flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
    if (source == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    out = static_cast<const wchar_t*>(source);
    return true;
  }
  const bool fromSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0) {
    HMODULE module = const_cast<HMODULE>(source);
    if (amres::LoadMessageText(module, messageId, out)) return true;
    // With FROM_HMODULE and FROM_SYSTEM both set, an id missing from the module is looked up among
    // the system messages.
    if (!fromSystem) return false;
  }
  if (fromSystem) {
    const wchar_t* text = amres::SystemMessageText(messageId);
    if (text == nullptr) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return false;
    }
    out = text;
    return true;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// One array value formatted by its insert's printf conversion; false when the conversion needs what an array cannot give.
bool FormatArraySlot(const std::wstring& spec, DWORD_PTR value, std::wstring& out) {
  // '*' in the spec would need a width or precision argument that an array slot cannot supply.
  if (spec.empty() || spec.find(L'*') != std::wstring::npos) return false;
  const wchar_t conversion = spec.back();
  const std::wstring format = L"%" + spec;
  const std::wstring prefix = spec.substr(0, spec.size() - 1);
  // 64-bit when the size prefix says so: "I64d", "lld" and "Id" are 64-bit, while "I32d" and "d"
  // use the low 32 bits.
  const bool wide64 = prefix.find(L"I64") != std::wstring::npos || prefix.find(L"ll") != std::wstring::npos ||
                      (prefix.find(L'I') != std::wstring::npos && prefix.find(L"I32") == std::wstring::npos);
  switch (conversion) {
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'o':
      out = wide64 ? amwin::Format(format.c_str(), static_cast<long long>(value))
                   : amwin::Format(format.c_str(), static_cast<int>(static_cast<uint32_t>(value)));
      return true;
    case L'c':
    case L'C':
      out = amwin::Format(format.c_str(), static_cast<int>(value));
      return true;
    case L's':
      // "%hs" is narrow whatever the width of the format.
      if (prefix.find(L'h') != std::wstring::npos) {
        out = amwin::Format(format.c_str(), reinterpret_cast<const char*>(value));
      } else {
        out = amwin::Format(format.c_str(), reinterpret_cast<const wchar_t*>(value));
      }
      return true;
    // %S takes the opposite width from %s; an 'l' or 'w' prefix makes it wide.
    case L'S':
      if (prefix.find(L'l') != std::wstring::npos || prefix.find(L'w') != std::wstring::npos) {
        out = amwin::Format(format.c_str(), reinterpret_cast<const wchar_t*>(value));
      } else {
        out = amwin::Format(format.c_str(), reinterpret_cast<const char*>(value));
      }
      return true;
    case L'p':
      out = amwin::Format(format.c_str(), reinterpret_cast<void*>(value));
      return true;
    default:
      return false;
  }
}

// Array inserts: each distinct insert ("%2!5d!") is formatted here and the template rewritten to refer to the
// formatted texts, so that the escapes (%n, %%, %0, ...) keep the one meaning the platform formatter gives them.
std::wstring FormatFromArray(const std::wstring& text, const DWORD_PTR* args) {
  std::wstring rewritten;
  std::vector<std::wstring> inserts;
  std::map<std::wstring, size_t> seen;
  size_t i = 0;
  while (i < text.size()) {
    // A '%' as the last character is copied as is.
    if (text[i] != L'%' || i + 1 >= text.size()) {
      rewritten += text[i++];
      continue;
    }
    // A '%' followed by anything but 1-9, such as %n, %% or %0, is copied whole for the formatter.
    if (text[i + 1] < L'1' || text[i + 1] > L'9') {
      rewritten.append(text, i, 2);  // an escape, left to the formatter
      i += 2;
      continue;
    }
    size_t end = i + 2;
    // At most two digits: "%12" is insert 12, "%123" is insert 12 followed by the text "3".
    if (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
    const int number = std::stoi(text.substr(i + 1, end - i - 1));
    std::wstring spec = L"s";
    if (end < text.size() && text[end] == L'!') {
      const size_t close = text.find(L'!', end + 1);
      // Without a closing '!' the "%N" is copied as written and scanning resumes at the '!'.
      if (close == std::wstring::npos) {
        rewritten.append(text, i, end - i);
        i = end;
        continue;
      }
      spec = text.substr(end + 1, close - end - 1);
      end = close + 1;
    }
    const std::wstring written = text.substr(i, end - i);
    i = end;
    std::wstring value;
    // Insert numbers are 1-based, so %1 reads args[0].
    if (args == nullptr || !FormatArraySlot(spec, args[number - 1], value)) {
      rewritten += written;
      continue;
    }
    // Keyed on the insert's whole written form, so "%1!d!" used twice is formatted once, while
    // "%1" and "%1!s!" get separate slots.
    auto [it, fresh] = seen.emplace(written, inserts.size());
    if (fresh) {
      // Past 99 slots, a new insert's text goes straight into the template with each '%' doubled,
      // so the formatter prints it literally.
      if (inserts.size() >= 99) {  // the formatter counts inserts up to %99: put the text in directly
        seen.erase(it);
        for (wchar_t c : value) rewritten += (c == L'%') ? std::wstring(L"%%") : std::wstring(1, c);
        continue;
      }
      inserts.push_back(value);
    }
    rewritten += L"%" + std::to_wstring(it->second + 1);
  }
  return amwin::FormatMessageStrings(rewritten.c_str(), inserts);
}

std::wstring FillInserts(DWORD flags, const std::wstring& text, va_list* arguments) {
  // With inserts ignored or no arguments, the template still goes through the formatter, with no
  // insert strings.
  if ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0 || arguments == nullptr) {
    return amwin::FormatMessageStrings(text.c_str(), {});
  }
  if ((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0) {
    return FormatFromArray(text, reinterpret_cast<const DWORD_PTR*>(arguments));
  }
  va_list copy;
  // A copy is consumed so the caller's va_list is left untouched.
  va_copy(copy, *arguments);
  std::wstring result = amwin::FormatMessageV(text.c_str(), copy);
  va_end(copy);
  return result;
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  // A null buffer is refused even with FORMAT_MESSAGE_ALLOCATE_BUFFER, since the new block's
  // address is written through it.
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text;
  if (!FindTemplate(flags, source, messageId, text)) return 0;
  const std::wstring result = FillInserts(flags, text, arguments);
  // Keeps the length and the returned count within a DWORD.
  if (result.size() >= 0xFFFFFFFFu) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(result.size());
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    // size acts as a minimum here: size 100 and length 10 allocate 100 characters.
    const SIZE_T chars = std::max<SIZE_T>(size, SIZE_T{length} + 1);
    auto* block = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
    if (block == nullptr) return 0;
    std::copy_n(result.c_str(), length + 1, block);
    *reinterpret_cast<wchar_t**>(buffer) = block;
    return length;
  }
  // size counts the terminating null, so a 10-character result needs size of at least 11.
  if (SIZE_T{length} + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy_n(result.c_str(), length + 1, buffer);
  return length;
}
